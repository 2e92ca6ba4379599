#pragma once
// What a caller chooses for one batch of paths of the tracing kernel; TracerConfig takes it over
// and resolves the count left to its default.

#include <cstdint>

namespace Velmix {

struct TracerParameters {
    /// Smallest vertex depth at which the vertex policy acts.
    std::int32_t minDepth = 0;
    /// The path-depth limit: a continuation is sampled only from a vertex whose depth is below
    /// it (FrameSettings::PathDepth gives each engine's and solver's).
    std::int32_t maxDepth = 0;
    /// 0: unlimited.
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
};

} // namespace Velmix
