#pragma once
// The pixel source that saveImage consumes; frame buffers, render elements and hosts implement it
// so that pictures are saved without first being copied into one layout.

#include "base/common/Memory.h"
#include "base/geometry/Pixel.h"
#include "base/geometry/Rgb.h"

namespace Velmix::Abstract {

class BitmapIterator : public Polymorphic {
public:
    /// x = width, y = height of the picture.
    virtual Pixel getSize() const = 0;
    /// The colour (first three lanes) of the pixel at position, y = 0 the top row; sets alpha.
    virtual Rgb getPixel(const Pixel& position, float& alpha) = 0;
};

} // namespace Velmix::Abstract
