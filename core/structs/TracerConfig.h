#pragma once
// The configuration of one batch of paths for the path and particle tracing kernel: depth range,
// path count, time limit and the switches that tell camera paths from light paths and select the
// transport mode. Shared read-only by every worker of the batch; workers create their PathState
// while holding lock.

#include "base/common/Memory.h"
#include "core/structs/TracerParameters.h"

#include <cstdint>
#include <mutex>

namespace Velmix {

class FrameContext;

struct TracerConfig : Noncopyable, TracerParameters {
    /// The constructor's parameter block.
    using Parameters = TracerParameters;

    /// Takes the parameters; a pathCount of 0 becomes the largest 64-bit count. Also reads lights.enviroDistance as the length of the medium
    /// segment of a ray that leaves the scene.
    TracerConfig(const Parameters& parameters, FrameContext& session, void* owner);

    FrameContext* session = nullptr;
    /// The solver or engine whose vertex policy runs.
    void* owner = nullptr;
    /// Length of the medium segment of a ray that leaves the scene.
    float infiniteSegmentLength = 0.f;
    std::mutex lock;
};

} // namespace Velmix
