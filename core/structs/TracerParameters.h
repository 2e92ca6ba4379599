#pragma once
// What a caller chooses for one batch of paths of the tracing kernel, each engine's and
// solver's batch made in one place (TracerParameters::of); TracerConfig takes it over and
// resolves the count left to its default.

#include <cstdint>

namespace Velmix {

struct FrameSettings;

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

    /// The batches of paths the engines and solvers trace.
    enum class Batch {
        /// The path-tracing engine's camera paths: media and misses included.
        PATH_TRACER,
        /// The light tracer's light paths.
        LIGHT_TRACER,
        /// VCM's light and camera walks (the camera walk acts on misses).
        VCM_LIGHT,
        VCM_CAMERA,
        /// The virtual point lights' light paths.
        VPL,
        /// The photon map's photons; for the progressive photon-mapping engine, its photons.
        PHOTONS,
        PPM_PHOTONS,
        /// The UHD cache's precomputation paths from the camera, from the first bounce on.
        UHD_PRECOMPUTATION,
        /// The irradiance cache's precomputation: first hits of camera rays only.
        IC_PRECOMPUTATION,
    };
    /// The parameters of a batch of the frame: where paths start, the depth range (the limits of
    /// FrameSettings::PathDepth), misses, media; path count, time limit and progress stay at
    /// their defaults for the caller.
    static TracerParameters of(Batch batch, const FrameSettings& settings);
};

} // namespace Velmix
