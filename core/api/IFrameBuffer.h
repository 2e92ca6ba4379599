#pragma once
// The frame buffer a host hands to a render session: the target of all samples. Made and
// destroyed through the core.

#include "base/common/Memory.h"
#include "base/geometry/Pixel.h"

namespace Velmix {

class IFrameBuffer : public Polymorphic {
public:
    /// The frame's width and height in pixels.
    virtual Pixel getSize() const = 0;
};

} // namespace Velmix
