#pragma once
// What one task's camera samples share: the session, the pixel's sampler for the current sample,
// the motion-blur time, the worker's index (its statistics block) and the task's ray tally.

#include <cstdint>

namespace Velmix {

class FrameContext;

namespace Abstract {
class PixelSampler;
}

struct CameraSampleInfo {
    FrameContext* session = nullptr;
    Abstract::PixelSampler* sampler = nullptr;
    /// In [0, 1) over the shutter.
    float time = 0.f;
    std::int32_t threadIndex = 0;
    /// Rays of the task's paths not yet added to the statistics (ShadeContext::rayTally); null:
    /// each ray is added at once.
    std::uint64_t* rayTally = nullptr;
};

} // namespace Velmix
