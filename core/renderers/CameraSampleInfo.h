#pragma once
// What one task's camera samples share: the session, the pixel's sampler for the current sample,
// the motion-blur time, the worker's index (its statistics block) and the task's counts.

#include <cstdint>

namespace Velmix {

class FrameContext;
struct StatsTally;

namespace Abstract {
class PixelSampler;
}

struct CameraSampleInfo {
    FrameContext* session = nullptr;
    Abstract::PixelSampler* sampler = nullptr;
    /// In [0, 1) over the shutter.
    float time = 0.f;
    std::int32_t threadIndex = 0;
    /// The task's statistics counts not yet added (ShadeContext::tally); null: each event is
    /// added at once.
    StatsTally* tally = nullptr;
};

} // namespace Velmix
