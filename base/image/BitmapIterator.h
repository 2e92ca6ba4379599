#pragma once
// The pixel source that saveImage consumes; frame buffers, render elements and hosts implement it
// so that pictures are saved without first being copied into one layout.

#include "base/common/Memory.h"
#include "base/geometry/Pixel.h"
#include "base/geometry/Rgb.h"

namespace Velmix::Abstract {

class BitmapIterator : public Polymorphic {
public:
    /// How a picture's colour relates to its alpha.
    enum class Alpha {
        /// Colour independent of alpha, as pictures read from 8-bit files hold it.
        STRAIGHT,
        /// Colour already weighted by alpha, as a renderer's pixels (the mean of every sample,
        /// background included) and OpenEXR files hold it.
        PREMULTIPLIED,
        /// No alpha: the picture is opaque and its files get no alpha channel.
        NONE,
    };

    /// x = width, y = height of the picture.
    virtual Pixel getSize() const = 0;
    /// The colour (first three lanes) of the pixel at position, y = 0 the top row; sets alpha
    /// (ignored for Alpha::NONE).
    virtual Rgb getPixel(const Pixel& position, float& alpha) = 0;
    virtual Alpha alphaKind() const { return Alpha::STRAIGHT; }
};

} // namespace Velmix::Abstract
