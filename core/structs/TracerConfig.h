#pragma once
// The configuration of one batch of paths for the path and particle tracing kernel: depth range,
// path count, time limit and the switches that tell camera paths from light paths and select the
// transport mode. Shared read-only by every worker of the batch; workers create their PathState
// while holding lock.

#include "base/common/Memory.h"

#include <cstdint>
#include <mutex>

namespace Velmix {

class RenderSession;

struct TracerConfig : Noncopyable {
    /// The constructor's parameter block.
    struct Parameters {
        std::int32_t minDepth = 0;
        /// Below 1: shading.maxRayDepth.
        std::int32_t maxDepth = 0;
        /// 0: unlimited.
        std::int64_t pathCount = 0;
        std::int32_t timeLimit = 0;
        bool cameraPaths = true;
        bool actOnMisses = false;
        bool reportProgress = false;
        bool surfaceOnly = true;
        bool volumeScattering = true;
    };

    /// Takes the parameters; a maxDepth below 1 becomes shading.maxRayDepth and a pathCount of 0
    /// the largest 64-bit count. Also reads lights.enviroDistance as the length of the medium
    /// segment of a ray that leaves the scene.
    TracerConfig(const Parameters& parameters, RenderSession& session, void* owner);

    RenderSession* session = nullptr;
    /// Smallest vertex depth at which the vertex policy acts.
    std::int32_t minDepth = 0;
    /// A continuation is sampled only from a vertex whose depth is below maxDepth - 1.
    std::int32_t maxDepth = 1;
    std::int64_t pathCount = 0;
    /// 0: none; else clock ticks after which the main worker requests a stop.
    std::int32_t timeLimit = 0;
    /// Paths start at the camera; otherwise roots get the light-path flag.
    bool cameraPaths = true;
    /// The vertex policy also runs when a ray leaves the scene.
    bool actOnMisses = false;
    bool reportProgress = false;
    /// Surfaces only; false adds media, volume shaders and subsurface random walks.
    bool surfaceOnly = true;
    /// Full mode: scattering inside media is sampled; otherwise media only absorb.
    bool volumeScattering = true;
    /// The solver or engine whose vertex policy runs.
    void* owner = nullptr;
    /// Length of the medium segment of a ray that leaves the scene.
    float infiniteSegmentLength = 0.f;
    std::mutex lock;
};

} // namespace Velmix
