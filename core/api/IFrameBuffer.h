#pragma once
// The frame buffer a host hands to a render session: the target of all samples. Made and
// destroyed through the core.

#include "base/common/Memory.h"
#include "base/geometry/Pixel.h"

#include <cstdint>

namespace Velmix {

class IFrameBuffer : public Polymorphic {
public:
    /// Statistics that travel in EXR dumps of distributed rendering.
    struct ExrStats {
        std::uint64_t rays = 0;
        std::uint64_t samples = 0;
        std::uint64_t passes = 0;
        /// Time spent rendering passes, milliseconds.
        std::uint32_t renderingTime = 0;
        bool flag = false;
    };

    /// The frame's width and height in pixels.
    virtual Pixel getSize() const = 0;
};

} // namespace Velmix
