#pragma once
// The path and particle tracing kernel: walks one path through the scene vertex after vertex for
// every algorithm that needs whole paths (cache precomputations, photon and VPL shooting, light
// tracing, path tracing, VCM). Camera paths and light paths take the same steps; what differs is
// the configuration, the root the owner's worker sets up, and the owner's vertex policy:
//
//   struct Policy {
//       void onVertex(PathState& path, ShadeContext& top, const Float4& throughput);
//       // or: bool onVertex(...), where false ends the path after this vertex
//       void onContinuation(PathState& path, bool delta);
//       // or: void onContinuation(PathState& path, const Detail::Continuation& sampled)
//       void onPathEnd(PathState& path);
//   };
//
// Surfaces-only mode finds the next accepted surface (stochastic pass-through of transparent
// hits), samples the delta or the non-delta part of its BSDF and plays Russian roulette. The full
// mode (surfaceOnly clear) also attenuates by the media and volume shaders along each segment and
// samples scattering inside media, continuing by the Henyey-Greenstein phase function or by a
// subsurface random walk biased towards the surface the path entered through.
//
// Thread rules: one path per thread at a time on the worker's own PathState; the configuration,
// scene and materials are only read. Nothing is allocated per path: the stack of the PathState
// holds every vertex of the longest path.

#include "base/common/Exception.h"
#include "base/geometry/Float4.h"
#include "core/shading/PathState.h"
#include "core/structs/TracerConfig.h"

#include <cstdint>
#include <type_traits>

namespace Velmix {

class ShadeContext;
class SceneTracer;
struct MediumRecord;

namespace Detail {

/// What the kernel keeps for one path besides the contexts.
struct KernelPathState {
    /// Depth of the current vertex.
    int depth = 0;
    /// arrivalPdf of the next context; 1000 for directions no BSDF or phase function sampled.
    float pendingPdf = 1000.f;
    /// Set after scattering in a single-scattering medium: the path ends after the next vertex.
    bool stopAfterNextVertex = false;
    /// Geometric normal of the surface through which the path last crossed into a volume; zero
    /// until then.
    Float4 entryNormal;
    /// Random-walk constants per channel (lane 3 repeats the third): kappa = 1 / nu0, nu0,
    /// r = (nu0 + 1) / (nu0 - 1), Z = nu0 ln r.
    Float4 kappa, nu0, ratio, normalizer;
    bool walkConstantsReady = false;
    /// Scattering coefficient of the segment that scattered, and its medium.
    Float4 scattering;
    const MediumRecord* medium = nullptr;
};

/// What a continuation sampled at the top vertex, for policies that weigh whole paths (the
/// bidirectional engine): the direction, the BSDF's value for it (f x |cos| summed over the
/// lobes for a non-delta sample; the delta lobe's weight for a delta one), the BSDF's density of
/// the direction (1 for a delta sample), the probability of the branch (delta or not) that made
/// it, the roulette's survival probability and its floor.
struct Continuation {
    Float4 direction;
    Float4 value;
    float pdf = 1.f;
    float branch = 1.f;
    float survival = 1.f;
    float floor = 0.f;
    bool delta = false;
    bool medium = false;
};

/// Kinds of vertex a step finds.
enum class VertexKind { None = 0, Surface = 1, Medium = 2, EarlyEnd = 3 };

struct StepResult {
    VertexKind kind = VertexKind::None;
    /// EarlyEnd: whether the segment's intersection found a surface, and the throughput before
    /// the segment.
    bool hit = false;
    Float4 throughputBefore;
};

/// The probability with which the pass-through choice kept c's hit: a surface that light passes
/// is a vertex of only that share of the paths reaching it.
float acceptanceProbability(const ShadeContext& c);

/// Surfaces-only vertex search of the top context c (parent may be null).
StepResult findSurface(const TracerConfig& config, ShadeContext& c, Float4& throughput);
/// Full-mode segment step: media, volume shaders, pass-through, scattering.
StepResult segmentStep(const TracerConfig& config, ShadeContext& c, Float4& throughput, KernelPathState& state);

/// A continuation direction from a surface vertex: false ends the path. Writes the direction,
/// the new ray type and whether the delta part was chosen, and multiplies throughput by the
/// sampling weight (after roulette).
bool continueFromSurface(const TracerConfig& config, ShadeContext& c, Float4& throughput, KernelPathState& state,
                         Float4& direction, std::uint32_t& rayType, Continuation& sampled);
/// A continuation direction from a medium vertex: false ends the path.
bool continueFromMedium(const TracerConfig& config, ShadeContext& c, Float4& throughput, KernelPathState& state,
                        Float4& direction);

/// Appends a fresh child of the top context with the ray (origin at the top's position).
void pushChild(PathState& path, const Float4& direction, std::uint32_t rayType);

/// The random-walk constants of an albedo (per channel).
void randomWalkConstants(const Float4& albedo, Float4& kappa, Float4& nu0, Float4& ratio, Float4& normalizer);

} // namespace Detail

template <typename Policy>
class ParticleTracer {
public:
    /// Traces one path. Before the call the worker has reset the stack to its root, set the
    /// root's ray and time and called nextSample on the sampler. throughput (the path weight) is
    /// updated in place. Results leave through the policy.
    static void tracePath(const TracerConfig& config, PathState& path, Float4& throughput, Policy& policy);
};

template <typename Policy>
void ParticleTracer<Policy>::tracePath(const TracerConfig& config, PathState& path, Float4& throughput,
                                       Policy& policy) {
    using namespace Detail;
    KernelPathState state;
    const auto alive = [&] { return throughput[0] != 0.f || throughput[1] != 0.f || throughput[2] != 0.f; };
    while (alive()) {
        ShadeContext& c = path.stack.top();
        c.directionPdf = state.pendingPdf;
        c.throughput = throughput;

        StepResult step = config.surfaceOnly ? findSurface(config, c, throughput) : segmentStep(config, c, throughput, state);

        // A policy whose onVertex returns false ends the path there (the UHD precomputation).
        const auto visit = [&](const Float4& weight) {
            if constexpr (std::is_same_v<decltype(policy.onVertex(path, c, weight)), bool>) {
                return policy.onVertex(path, c, weight);
            } else {
                policy.onVertex(path, c, weight);
                return true;
            }
        };
        bool goOn = true;
        if (state.depth >= config.minDepth) {
            if (step.kind == VertexKind::EarlyEnd) {
                if (step.hit || config.actOnMisses) {
                    goOn = visit(step.throughputBefore);
                }
            } else if (step.kind == VertexKind::Surface || (step.kind == VertexKind::None && config.actOnMisses)) {
                goOn = visit(throughput);
            }
        }
        if (!goOn) {
            break;
        }
        if (step.kind == VertexKind::None || step.kind == VertexKind::EarlyEnd || state.stopAfterNextVertex) {
            break;
        }

        Float4 direction;
        std::uint32_t rayType = 0;
        // Policies take either the whole continuation or whether it was a delta one.
        const auto continued = [&](const Continuation& sampled) {
            if constexpr (requires { policy.onContinuation(path, sampled); }) {
                policy.onContinuation(path, sampled);
            } else {
                policy.onContinuation(path, sampled.delta);
            }
        };
        if (step.kind == VertexKind::Surface) {
            Continuation sampled;
            if (!continueFromSurface(config, c, throughput, state, direction, rayType, sampled)) {
                break;
            }
            if (state.depth >= config.minDepth) {
                continued(sampled);
            }
        } else if (step.kind == VertexKind::Medium) {
            if (!continueFromMedium(config, c, throughput, state, direction)) {
                break;
            }
            if (state.depth >= config.minDepth) {
                Continuation sampled;
                sampled.direction = direction;
                sampled.medium = true;
                continued(sampled);
            }
        } else {
            VELMIX_STOP();
        }
        pushChild(path, direction, rayType);
        ++state.depth;
    }
    policy.onPathEnd(path);
}

} // namespace Velmix
