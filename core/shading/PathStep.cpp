// The path step of the shading core: traceNext and the estimators it recurses through.

#include "base/common/Exception.h"
#include "base/geometry/RandomMath.h"
#include "core/api/ExcludedList.h"
#include "core/directLighting/DirectLightingCore.h"
#include "core/randomSamplers/PixelSampler.h"
#include "core/scene/geometry/Primitive.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/lights/EnviroLight.h"
#include "core/scene/materials/Material.h"
#include "core/scene/materials/MediumProperties.h"
#include "core/scene/materials/bsdf/BsdfValue.h"
#include "core/shading/FramePool.h"
#include "core/shading/GiSolver.h"
#include "core/shading/MediumCandidate.h"
#include "core/shading/PrimaryGiSolver.h"
#include "core/shading/SceneTracer.h"
#include "core/shading/SecondaryGiSolver.h"
#include "core/scene/ShadeContext.h"
#include "core/shading/ShadingCore.h"
#include "core/scene/ShadingMath.h"
#include "core/shading/ShadingResult.h"
#include "core/shading/VolumeShading.h"
#include "core/structs/FrameContext.h"
#include "core/structs/LightSampleBatch.h"
#include "core/structs/PortalTriangle.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Velmix {

using namespace ShadingMath;

namespace {

constexpr int HITS = HIT_LIST_CAPACITY;
constexpr int MAX_CANDIDATES = HIT_LIST_CAPACITY + 1;
constexpr int BATCH = Abstract::DirectLightingSolver::MAX_BATCH;
constexpr float INF = std::numeric_limits<float>::infinity();

/// Sample flags of the direct-lighting solvers.
constexpr std::uint8_t SAMPLE_SHADOWCATCHER_ILLUMINATOR = 0x04;
constexpr std::uint8_t SAMPLE_DISTANT = 0x08;
constexpr std::uint8_t SAMPLE_PORTAL_PDF_MISSING = 0x10;
constexpr std::uint8_t SAMPLE_NO_REFLECT = 0x40;
constexpr std::uint8_t SAMPLE_NO_REFRACT = 0x80;

/// Working data of one traceNext level.
struct TraceFrame {
    HitRecord hits[HITS];
    MediumState media[HITS];
    Float4 surfaceWeight[HITS];
    MediumCandidate candidates[MAX_CANDIDATES];
    float table[HITS + MAX_CANDIDATES];
};

/// The child context of one continuation.
struct ChildFrame {
    ShadeContext child;
};

/// The shadow catcher's estimates of one non-specular estimator.
struct CatcherSums {
    Float4 unshadowedDiffuse, shadowedDiffuse, unshadowedReflect, shadowedReflect;
    Float4 totalDiffuse, totalReflect, blockedDiffuse, blockedReflect;
};

/// The sample arrays of one non-specular estimator.
struct SampleFrame {
    Vector2 pairs[BATCH];
    float numbers[BATCH];
    Dir directions[BATCH];
    BsdfValue values[BATCH];
    float pdfs[BATCH];
    Pos points[BATCH];
    Rgb radiance[BATCH];
    std::uint8_t flags[BATCH];
    /// Distance to each light sample's point.
    float distances[BATCH];
    /// Cleared and used only at shadow catchers.
    CatcherSums catcher;
};

float rayDistance(const HitRecord& hit) {
    return hit.distance();
}

/// The component whose light decides the ray type of a non-specular continuation or shadow
/// ray: diffuse and translucency give 0, reflection 1, refraction 2; ties go to the later type.
std::uint32_t rayTypeOf(const BsdfValue& f) {
    const float base = mean3((f.diffuse + f.translucency).asFloat4());
    const float reflect = mean3(f.reflection.asFloat4());
    const float refract = mean3(f.refraction.asFloat4());
    std::uint32_t type = 0;
    float best = base;
    if (reflect >= best) {
        type = 1;
        best = reflect;
    }
    if (refract >= best) {
        type = 2;
    }
    return type;
}

/// b' of the sample counts: 1 from 1 on, 0.8 b + 0.2 down to 1e-5, 20000 b below.
float countWeight(float b) {
    if (b >= 1.f) {
        return 1.f;
    }
    return b >= 1e-5f ? 0.8f * b + 0.2f : 20000.f * b;
}

/// Refills ctx with a hit and its media for shading.
void refill(ShadeContext& ctx, const HitRecord& hit, const MediumState& media) {
    ctx.resetHit();
    ctx.hit() = hit;
    ctx.media = media;
}

/// Makes ctx a point of the candidate's medium.
void makeMediumPoint(ShadeContext& ctx, const MediumCandidate& candidate, const MediumState& media) {
    const MediumRecord& medium = candidate.useBehind ? media.behind : media.current;
    ctx.resetHit();
    ctx.material = const_cast<Abstract::Material*>(medium.material);
    ctx.instance = const_cast<SceneInstance*>(medium.instance);
    ctx.primitive = nullptr;
    ctx.shadingNormal = Dir(select(xyzMask(), Float4(0.f), ctx.shadingNormal.asFloat4()));
    ctx.geometricNormal = Dir(select(xyzMask(), Float4(0.f), ctx.geometricNormal.asFloat4()));
    ctx.media = media;
    // The point lies inside the scattering medium: shadow rays and continuations from it start
    // in that medium.
    ctx.media.current = medium;
    ctx.mediumSide = candidate.useBehind;
}

void applyAlphaMode(const Abstract::Material* material, ShadingResult& result) {
    if (material == nullptr) {
        return;
    }
    if (material->properties.alphaMode == int(AlphaMode::Solid)) {
        result.transparency = 0.f;
    } else if (material->properties.alphaMode == int(AlphaMode::Transparent)) {
        result.transparency = 1.f;
    }
}

/// sum / count; with one sample (the common case past the first bounces) the division, which
/// would give sum exactly, is skipped.
Float4 averaged(const Float4& sum, float count) {
    return count == 1.f ? sum : sum / count;
}

Float4 componentSum(const BsdfValue& f) {
    return rgb(f.total().asFloat4());
}

const Float4& component(const BsdfValue& f, int j) {
    switch (j) {
    case 0: return f.diffuse.asFloat4();
    case 1: return f.translucency.asFloat4();
    case 2: return f.reflection.asFloat4();
    default: return f.refraction.asFloat4();
    }
}

} // namespace

std::uint64_t ShadingCore::traceNext(bool shade, ShadeContext& ctx, ShadingResult& result,
                                     const ExcludedList* includeSet) {
    FrameLease<TraceFrame> frame;
    HitRecord* hits = frame->hits;
    MediumState* media = frame->media;
    MediumCandidate* candidates = frame->candidates;
    Float4* surfaceWeight = frame->surfaceWeight;

    // The walk below stops at the first surface nothing passes: the surfaces behind the first
    // are completed when the walk reaches them (the include set reads them all first).
    const int n = tracer->intersectFiltered(ctx, frame->hits, includeSet != nullptr ? HITS : 1);

    if (includeSet != nullptr) {
        for (int k = 0; k < n; ++k) {
            const Abstract::Material* m = hits[k].material;
            if (m != nullptr && m->properties.visibleInMasks) {
                const std::uint64_t value = hits[k].instance != nullptr ? hits[k].instance->getValue() : 0;
                if (!includeSet->passes(reinterpret_cast<const void*>(std::uintptr_t(value)))) {
                    return 0;
                }
                break;
            }
        }
    }

    Float4 visibility(1.f, 1.f, 1.f, 1.f);
    Float4 transmitted(1.f, 1.f, 1.f, 1.f);
    float portalDensity = 0.f;
    int candidateCount = 0;
    const bool canContinue = shade && ctx.depth < std::uint32_t(std::max(maxRayDepth, 0));
    const DirectLightingCore& lighting = *directLighting;
    const Dir direction = xyzDir(ctx.rayDirection.asFloat4());

    if (n == 0) {
        ctx.resetHit();
    } else {
        ctx.resetHit();
        ctx.hit() = hits[0];
    }
    ShadeContext* parent = ctx.parent;
    const bool entered = parent != nullptr && parent->primitive != nullptr && parent->material != nullptr &&
                         parent->material->properties.mediumBoundary &&
                         dot(direction, xyzDir(parent->geometricNormal.asFloat4())) < 0.f;
    evalMediumProperties(media[0], ctx, nullptr, parent != nullptr ? &parent->media : nullptr,
                         parent != nullptr ? parent->material : nullptr, entered);

    const Float4 throughput = rgb(ctx.throughput);
    const float pathWeight = ctx.pathWeight;
    const float largest = max3(throughput);
    // The squared normalized throughput weighs events against each other; most rays reach a
    // single event, so it is computed when first needed.
    Float4 importanceValue;
    bool importanceReady = false;
    const auto importance = [&]() -> const Float4& {
        if (!importanceReady) {
            const Float4 normalized = largest > 0.f ? throughput / largest : Float4(0.f);
            importanceValue = normalized * normalized;
            importanceReady = true;
        }
        return importanceValue;
    };

    // Attenuation g and emission v of a medium segment, with the scene's volume shaders.
    const auto segment = [&](const MediumRecord& medium, const Pos& from, float length, Float4& g) {
        const Float4 s = rgb(medium.attenuation.asFloat4());
        const Float4 e = rgb(medium.emission.asFloat4());
        Float4 v;
        g = Float4(1.f, 1.f, 1.f, 1.f);
        if (anyPositive(s) || anyPositive(e)) {
            g = transmittance(s, length);
            for (int c = 0; c < 3; ++c) {
                if (e[c] > 0.f) {
                    v.set(c, s[c] > 1e-6f ? (1.f - g[c]) * e[c] / s[c] : length * e[c]);
                }
            }
        }
        if (!lighting.volumeShaders.isEmpty()) {
            shadeVolumeSegment(lighting.volumeShaders, ctx, from, from + direction * length, g, &v);
        }
        return v;
    };
    const auto scatters = [&](const MediumRecord& medium, const Float4& t) {
        return anyPositive(rgb(medium.albedo.asFloat4()) * t);
    };

    int seen = n;
    for (int k = 0; k < n; ++k) {
        if (k > 0) {
            if (hits[k].material == DEFERRED_HIT) {
                // Completed from a clean point, and what its maps left is cleared again.
                ctx.resetHit();
                tracer->completeEntry(ctx, hits[k]);
            }
            ctx.resetHit();
            ctx.hit() = hits[k];
            const Abstract::Material* crossed = hits[k - 1].material;
            evalMediumProperties(media[k], ctx, nullptr, &media[k - 1], crossed,
                                 crossed != nullptr && crossed->properties.mediumBoundary);
        }
        const float start = k > 0 ? rayDistance(hits[k - 1]) : 0.f;
        const float length = rayDistance(hits[k]) - start;
        const Pos from = k > 0 ? Pos(hits[k - 1].position.asFloat4() & xyzMask()) : ctx.rayOrigin;
        Float4 g;
        const Float4 v = segment(media[k].current, from, length, g);
        result.otherEmission += Rgb(visibility * v & xyzMask());

        const Abstract::Material* material = hits[k].material;
        Abstract::Primitive* primitive = hits[k].primitive;
        SceneInstance* instance = hits[k].instance;
        if (material != nullptr && material->properties.portal && primitive->portalIndex >= 0 && instance != nullptr &&
            primitive->portalIndex < int(instance->portals.size()) &&
            instance->portals[std::size_t(primitive->portalIndex)] != nullptr) {
            const PortalTriangle& portal = *instance->portals[std::size_t(primitive->portalIndex)];
            portalDensity +=
                portal.selectionProbability * portal.density(ctx.rayOrigin, direction, rayDistance(hits[k]));
        }
        if (primitive->lightIndex >= 0) {
            const Float4 light = evalHitLightEmission(ctx);
            const float density = result.lightEmission[3] + light[3];
            result.lightEmission += rgb(g * visibility * light);
            result.lightEmission.set(3, density);
        }
        if (!shade && material != nullptr) {
            result.otherEmission += Rgb(g * transmitted * rgb(material->evalEmission(ctx).asFloat4()));
        }
        if (canContinue && scatters(media[k].current, transmitted)) {
            const float p = max3((Float4(1.f) - g) * transmitted * importance());
            if (p > 0.f) {
                candidates[candidateCount++] = MediumCandidate{transmitted, p, start, length, k, 0};
            }
        }
        const Float4 passing = rgb(hits[k].transparency.asFloat4());
        transmitted *= g;
        surfaceWeight[k] = rgb(transmitted * (Float4(1.f) - passing));
        transmitted *= passing;
        if ((material != nullptr && material->properties.castsShadows) || ctx.rayType == ShadeContext::RAY_DIRECT) {
            visibility *= g * passing;
        }
        if (!anyPositive(visibility)) {
            seen = k + 1;
            break;
        }
    }
    result.transparency = mean3(transmitted);

    if (anyPositive(visibility) && seen < HITS) {
        // The ray leaves the scene: its last segment runs enviroDistance through the medium
        // behind the last surface.
        const bool last = seen > 0;
        const Abstract::Material* lastMaterial = last ? hits[seen - 1].material : nullptr;
        const bool behind = lastMaterial != nullptr && lastMaterial->properties.mediumBoundary;
        const int index = last ? seen - 1 : 0;
        const MediumRecord& medium = behind ? media[index].behind : media[index].current;
        const float start = last ? rayDistance(hits[seen - 1]) : 0.f;
        const Pos from = last ? Pos(hits[seen - 1].position.asFloat4() & xyzMask()) : ctx.rayOrigin;
        Float4 g;
        const Float4 v = segment(medium, from, enviroDistance, g);
        result.otherEmission += Rgb(visibility * v & xyzMask());
        const Float4 environment = evalEnvironment(ctx, portalDensity, true);
        const float density = result.lightEmission[3] + environment[3];
        result.lightEmission += rgb(g * visibility * environment);
        result.lightEmission.set(3, density);
        if (canContinue && scatters(medium, transmitted)) {
            const float p = max3((Float4(1.f) - g) * transmitted * importance());
            if (p > 0.f) {
                candidates[candidateCount++] =
                    MediumCandidate{transmitted, p, start, enviroDistance, index, std::uint8_t(behind ? 1 : 0)};
            }
        }
    }

    const int events = seen + candidateCount;
    if (events == 0 || !shade) {
        return 1;
    }
    if (ctx.depth >= std::uint32_t(std::max(maxRayDepth, 0))) {
        result.otherEmission += Rgb(exitColor);
        return 1;
    }

    ScratchResult scratch;
    if (secondaryThreshold >= pathWeight && largest <= 1.f) {
        // One event per ray, chosen by its weight.
        int chosen = 0;
        float pdf = 1.f;
        if (events > 1) {
            float* table = frame->table;
            float total = 0.f;
            for (int k = 0; k < seen; ++k) {
                total += max3(surfaceWeight[k] * importance());
                table[k] = total;
            }
            for (int i = 0; i < candidateCount; ++i) {
                total += candidates[i].importance;
                table[seen + i] = total;
            }
            if (total < 1e-6f) {
                return 1;
            }
            float u = 0.f;
            ctx.sampler->get1D(SINGLE_DIMENSION, 1, &u);
            const float d = u * total;
            chosen = events - 1;
            for (int i = 0; i < events - 1; ++i) {
                if (d < table[i]) {
                    chosen = i;
                    break;
                }
            }
            pdf = (table[chosen] - (chosen > 0 ? table[chosen - 1] : 0.f)) / total;
            if (!(pdf > 0.f)) {
                return 1;
            }
        }
        if (chosen < seen) {
            const Float4 m = surfaceWeight[chosen] / pdf;
            if (anyPositive(m * throughput)) {
                ShadingResult& local = scratch.cleared();
                refill(ctx, hits[chosen], media[chosen]);
                ctx.pathWeight = pathWeight;
                ctx.throughput = rgb(m * throughput);
                shadeSurface(ctx, local);
                result.merge(local, Rgb(m));
                applyAlphaMode(ctx.material, result);
            }
        } else {
            const MediumCandidate& candidate = candidates[chosen - seen];
            const Float4 m = rgb(candidate.pathTransmittance) / pdf;
            if (anyPositive(m * throughput)) {
                ShadingResult& local = scratch.cleared();
                makeMediumPoint(ctx, candidate, media[candidate.mediaIndex]);
                ctx.pathWeight = pathWeight;
                ctx.throughput = rgb(m * throughput);
                if (max3(rgb(ctx.media.current.albedo.asFloat4())) * pathWeight >= 1e-9f) {
                    scatterInMedium(pathSettings, true, candidate, ctx, local, *directLighting);
                }
                local.transparency = 0.f;
                result.merge(local, Rgb(m));
            }
        }
        ctx.pathWeight = pathWeight;
        return 1;
    }

    // Every event, weighted by its share.
    for (int i = 0; i < candidateCount; ++i) {
        const MediumCandidate& candidate = candidates[i];
        const Float4 t = rgb(candidate.pathTransmittance);
        if (!(candidate.importance > 1e-9f) || !anyPositive(t * throughput)) {
            continue;
        }
        makeMediumPoint(ctx, candidate, media[candidate.mediaIndex]);
        ctx.pathWeight = candidate.importance * pathWeight;
        ctx.throughput = rgb(t * throughput);
        ShadingResult& local = scratch.cleared();
        if (max3(rgb(ctx.media.current.albedo.asFloat4())) * ctx.pathWeight >= 1e-9f) {
            scatterInMedium(pathSettings, true, candidate, ctx, local, *directLighting);
        }
        result.merge(local, Rgb(t));
    }
    for (int k = seen - 1; k >= 0; --k) {
        const float w = max3(surfaceWeight[k] * importance());
        if (!(w > 1e-9f) || !anyPositive(surfaceWeight[k] * throughput)) {
            continue;
        }
        refill(ctx, hits[k], media[k]);
        ctx.pathWeight = w * pathWeight;
        ctx.throughput = rgb(surfaceWeight[k] * throughput);
        result.specularEmission = Rgb(rgb(result.lightEmission) + result.otherEmission.asFloat4());
        ShadingResult& local = scratch.cleared();
        shadeSurface(ctx, local);
        result.merge(local, Rgb(surfaceWeight[k]));
        applyAlphaMode(ctx.material, result);
    }
    ctx.pathWeight = pathWeight;
    return 1;
}

void ShadingCore::shadeSurface(ShadeContext& ctx, ShadingResult& result) {
    const Abstract::Material* material = ctx.material;
    if (material == nullptr) {
        return;
    }
    const Abstract::Bsdf* bsdf = material->getBsdf();
    if (bsdf != nullptr && !ctx.bsdfState.isSetUp) {
        bsdf->setup(ctx, nullptr);
        ctx.bsdfState.geometricNormal = xyzDir(ctx.geometricNormal.asFloat4());
        ctx.bsdfState.shadingNormal = xyzDir(ctx.shadingNormal.asFloat4());
        ctx.bsdfState.isSetUp = true;
    }
    result.otherEmission += Rgb(rgb(material->evalEmission(ctx).asFloat4()));
    if (bsdf != nullptr && !bsdf->skipDirectEstimators) {
        bool answered = false;
        if (!(ctx.flags & ShadeContext::FLAG_NO_GI) && material->properties.shadowCatcherMode == 0) {
            const Abstract::GiSolver* solver = solverFor(ctx);
            answered = solver != nullptr && solver->evalGi(ctx, result);
        }
        if (!answered) {
            continuePath(3, true, ctx, result);
            addLightShaderContributions(ctx, result);
        }
    }
    applyAlphaMode(material, result);
}

void ShadingCore::continuePath(int mask, bool shade, ShadeContext& ctx, ShadingResult& result) {
    FrameLease<ChildFrame> frame;
    ShadeContext& child = frame->child;
    child.initChild(ctx);
    child.rayType = ctx.rayType;
    child.pathWeight = ctx.pathWeight;
    child.throughput = ctx.throughput;
    child.mediumSide = 0;
    const BsdfState& state = ctx.bsdfState;
    if ((mask & 1) && state.specularMax * ctx.pathWeight > 1e-9f) {
        traceSpecular(pathSettings, shade, child, result);
    }
    if ((mask & 2) && state.nonSpecularMax * ctx.pathWeight > 1e-9f) {
        traceNonSpecular(pathSettings, shade, child, result);
    }
}

int ShadingCore::evalVolumetricGi(int parts, bool gather, ShadeContext& ctx, ShadingResult& result) {
    const BsdfState& state = ctx.bsdfState;
    int last = int(ctx.flags);
    if ((parts & 1) && state.specularMax * ctx.pathWeight > 1e-9f) {
        last = 1;
    }
    if ((parts & 2) && state.nonSpecularMax * ctx.pathWeight > 1e-9f) {
        last = 2;
    }
    continuePath(parts, gather, ctx, result);
    return last;
}

void ShadingCore::traceSpecular(const PathSettings& settings, bool shade, ShadeContext& child, ShadingResult& result) {
    ShadeContext& parent = *child.parent;
    const Abstract::Bsdf* bsdf = parent.material != nullptr ? parent.material->getBsdf() : nullptr;
    if (bsdf == nullptr) {
        return;
    }
    const BsdfState& state = parent.bsdfState;
    const float d = countWeight(state.specularMax) * settings.giToAaRatio * parent.pathWeight;
    const int count = std::min(int(d) + 1, 2);
    float u[2] = {0.f, 0.f};
    parent.sampler->get1D(continuationDimension(parent.depth), count, u);
    float rr = 1.f;
    if (count == 1) {
        if (u[0] < d) {
            rr = 1.f / d;
            u[0] = std::min(u[0] / d, RandomMath::ONE_MINUS_EPSILON);
        } else {
            u[0] = std::min((u[0] - d) / (1.f - d), RandomMath::ONE_MINUS_EPSILON);
            shade = false;
        }
    }
    Dir directions[2];
    Rgb weights[2];
    const Dir wo = -xyzDir(parent.rayDirection.asFloat4());
    const int made = bsdf->sampleSpecular(state, wo, u, count, directions, weights);
    child.directionPdf = DELTA_PDF;
    const Float4 parentThroughput = rgb(parent.throughput);
    const Dir shadingNormal = xyzDir(parent.shadingNormal.asFloat4());
    ScratchResult scratch;
    for (int i = 0; i < made; ++i) {
        const Float4 w = rgb(weights[i].asFloat4());
        const Float4 thr = rr * w * parentThroughput;
        if (!(max3(thr) > 1e-9f)) {
            continue;
        }
        child.throughput = thr;
        child.pathWeight = std::clamp(max3(w), 0.2f, 1.f) * parent.pathWeight * rr;
        const bool reflect = dot(shadingNormal, directions[i]) > 0.f;
        child.rayType = parent.rayType == ShadeContext::RAY_BASE
                            ? ShadeContext::RAY_BASE
                            : (reflect ? ShadeContext::RAY_REFLECT : ShadeContext::RAY_REFRACT);
        child.rayDirection = directions[i];
        child.resetHit();
        ShadingResult& local = scratch.cleared();
        traceNext(shade, child, local, nullptr);

        const int j = reflect ? ShadingResult::REFLECT : ShadingResult::REFRACT;
        const Float4 e = rgb(local.lightEmission) + local.otherEmission.asFloat4();
        result.direct[j] += Rgb(e * w);
        result.specularEmission += Rgb(e * w);
        Float4 colour;
        if (child.rayType == ShadeContext::RAY_REFRACT) {
            colour = rgb(state.refraction.asFloat4());
        } else if (child.rayType == ShadeContext::RAY_REFLECT) {
            colour = rgb(state.reflection.asFloat4());
        }
        result.visibleDiffuse += Rgb(local.visibleDiffuse.asFloat4() * w);
        result.specularDistance += local.specularDistance * 0.25f * mean3(w);
        if (child.primitive != nullptr) {
            result.specularDistance += (Pos(child.position.asFloat4() & xyzMask()) - child.rayOrigin).length() * mean3(colour);
            if (parent.rayType == ShadeContext::RAY_REFLECT) {
                result.specularNormals += rgb(child.shadingNormal.asFloat4());
            }
            if (child.bsdfState.isSetUp) {
                result.visibleDiffuse += Rgb(rgb(child.bsdfState.diffuse.asFloat4()) * colour);
            }
        }
        if (shade) {
            result.indirect[j] += Rgb(rr * w * rgb(local.gathered().asFloat4()));
            if (child.rayType == ShadeContext::RAY_REFRACT) {
                result.transparency += mean3(w) * local.transparency * rr;
            }
        }
    }
}

void ShadingCore::traceNonSpecular(const PathSettings& settings, bool shade, ShadeContext& child,
                                   ShadingResult& result) {
    ShadeContext& parent = *child.parent;
    const Abstract::Material* parentMaterial = parent.material;
    const Abstract::Bsdf* bsdf = parentMaterial != nullptr ? parentMaterial->getBsdf() : nullptr;
    if (bsdf == nullptr) {
        return;
    }
    FrameLease<SampleFrame> frame;
    const BsdfState& state = parent.bsdfState;
    const std::uint32_t depth = parent.depth;

    // The roughness-weighted albedo sets the sample counts: rough surfaces split more.
    const float x = settings.giToAaRatio * parent.pathWeight * countWeight(state.roughAlbedo);
    const int nB = int(x) + 1;
    const int nL = std::max(int(x * settings.samplesMult), 1) * settings.lightSamplesOn;
    const float nBf = float(nB * settings.bsdfSamplesOn);
    const float nLf = float(nL);
    const float depthFactor =
        1.f - float(std::max(int(depth) - 10, 0)) / float(std::max(settings.maxRayDepth, 1));
    const Float4 parentThroughput = rgb(parent.throughput);
    const bool roulette = nB == 1 && max3(parentThroughput) < 0.95f;
    const int catcher = parentMaterial->properties.shadowCatcherMode;
    const Dir wo = -xyzDir(parent.rayDirection.asFloat4());
    const Pos origin(parent.position.asFloat4() & xyzMask());
    const DirectLightingCore& lighting = *directLighting;

    Float4 directLight[4];
    Float4 directBsdf[4];
    Float4 indirect[4];
    // Shadow-catcher estimates, cleared only for a catcher.
    CatcherSums& sums = frame->catcher;
    if (catcher != 0) {
        sums = CatcherSums();
    }

    const Abstract::DirectLightingSolver* solver = lighting.solver.get();
    if (settings.lightSamplesOn && lighting.totalPower > 1e-6f && solver != nullptr) {
        LightSampleBatch batch;
        batch.position = origin;
        batch.normal = xyzDir(parent.geometricNormal.asFloat4());
        batch.time = parent.time;
        batch.hemisphereMode = hemisphereModeOf(parent);
        const SceneInstance* receiver = parent.getInstance();
        batch.receiverInstanceValue = receiver != nullptr ? receiver->getValue() : 0;
        batch.threadIndex = parent.threadIndex;
        batch.faceLimit = tracer->normalLimitCos();
        batch.faceBendSin = tracer->normalLimitSin();
        batch.faceBendCos = tracer->normalLimitCos();
        batch.viewLimit = 0.00785386f;
        batch.viewBendSin = 0.99996918f;
        batch.viewBendCos = 0.00785386f;
        batch.randoms = frame->pairs;
        batch.points = frame->points;
        batch.radianceAndPdf = frame->radiance;
        batch.flags = frame->flags;
        for (int done = 0; done < nL; done += BATCH) {
            const int nb = std::min(BATCH, nL - done);
            parent.sampler->get2D(lightDimension(depth), nb, frame->pairs);
            parent.lightCacheValid = 1;
            const int k = solver->sampleLights(batch, nb, parent.lightCache);
            for (int i = 0; i < k; ++i) {
                const Dir toLight = frame->points[i] - origin;
                const float distance = toLight.length();
                frame->distances[i] = distance;
                if (distance > 0.f && std::isfinite(distance)) {
                    frame->directions[i] = toLight / distance;
                } else {
                    // No direction to the sample: it contributes nothing.
                    frame->directions[i] = xyzDir(parent.geometricNormal.asFloat4());
                    frame->radiance[i] = Rgb();
                }
            }
            bsdf->evaluate(state, wo, frame->directions, k, frame->values, frame->pdfs);
            for (int i = 0; i < k; ++i) {
                const Float4 radiance = rgb(frame->radiance[i].asFloat4());
                float lp = frame->radiance[i][3];
                const std::uint8_t flags = frame->flags[i];
                Float4 c[4];
                for (int j = 0; j < 4; ++j) {
                    c[j] = radiance * rgb(component(frame->values[i], j));
                }
                if (flags & SAMPLE_NO_REFLECT) {
                    c[2] = Float4();
                }
                if (flags & SAMPLE_NO_REFRACT) {
                    c[3] = Float4();
                }
                const Float4 sum = c[0] + c[1] + c[2] + c[3];
                if (!(mean3(sum) > 1e-9f)) {
                    continue;
                }
                const Dir toLight = frame->directions[i];
                float distance = frame->distances[i];
                if (flags & SAMPLE_DISTANT) {
                    distance = INF;
                }
                const int shadowType =
                    parent.rayType == ShadeContext::RAY_BASE ? 0 : int(rayTypeOf(frame->values[i]));
                float portal = 0.f;
                const Float4 s = rgb(tracer->traceShadow(parent, toLight, shadowType, distance, portal).asFloat4());
                if ((flags & SAMPLE_PORTAL_PDF_MISSING) && lighting.environmentLight != nullptr) {
                    lp = lighting.environmentLight->applyPortalPdf(parent.time, origin, -toLight, lp, portal);
                }
                if (!(lp > 0.f) || !std::isfinite(lp)) {
                    continue;
                }
                const float bp = frame->pdfs[i];
                if (catcher != 0 && !(flags & SAMPLE_SHADOWCATCHER_ILLUMINATOR)) {
                    const float w = 1.f / (float(nL) * lp + float(nB * settings.bsdfSamplesOn) * bp);
                    sums.unshadowedDiffuse += w * c[0];
                    sums.shadowedDiffuse += s * w * c[0];
                    sums.unshadowedReflect += w * c[2];
                    sums.shadowedReflect += s * w * c[2];
                } else if (anyPositive(s)) {
                    const float w = powerHeuristic(nLf * lp, nBf * bp) / lp;
                    for (int j = 0; j < 4; ++j) {
                        directLight[j] += s * c[j] * w;
                    }
                }
                if (!(s[0] >= 0.999999f && s[1] >= 0.999999f && s[2] >= 0.999999f)) {
                    result.shadows += Rgb(rgb((Float4(1.f) - s) * sum / (lp * nLf)));
                }
            }
        }
    }

    ShadeContext& next = child;
    const float childWeight = state.nonSpecularAverage * parent.pathWeight * depthFactor / float(nB);
    ScratchResult scratch;
    for (int done = 0; done < nB; done += BATCH) {
        const int nb = std::min(BATCH, nB - done);
        parent.sampler->get2D(continuationDimension(depth), nb, frame->pairs);
        const int made = bsdf->sample(state, wo, frame->pairs, nb, frame->directions, frame->values, frame->pdfs);
        for (int i = 0; i < made; ++i) {
            const float bp = frame->pdfs[i];
            if (!(bp >= 1e-7f)) {
                continue;
            }
            const BsdfValue& f = frame->values[i];
            const Float4 fSum = componentSum(f);
            float q = 1.f;
            bool shadeJ = shade;
            if (roulette) {
                q = std::min(std::max(state.nonSpecularMax, max3(fSum / bp)) * settings.giToAaRatio * parent.pathWeight, 1.f);
                float u = 0.f;
                parent.sampler->get1D(SINGLE_DIMENSION, 1, &u);
                shadeJ = shade && q > u;
                if (!(q > 0.f)) {
                    q = 1.f; // nothing survives: the continuation only gathers what it sees
                }
            }
            const float scale = 1.f / (float(nB) * bp);
            const Float4 thr = parentThroughput * fSum * (scale / q);
            if (!(max3(thr) > 1e-9f)) {
                continue;
            }
            next.throughput = thr;
            next.rayType = parent.rayType == ShadeContext::RAY_BASE ? ShadeContext::RAY_BASE : rayTypeOf(f);
            next.rayDirection = frame->directions[i];
            next.directionPdf = bp;
            next.pathWeight = childWeight / q;
            next.resetHit();
            ShadingResult& local = scratch.cleared();
            traceNext(shadeJ, next, local, nullptr);

            const Float4 total = clampMean(rgb(local.gathered().asFloat4()), settings.clampLimit);
            if (next.rayType == ShadeContext::RAY_REFRACT && shadeJ) {
                result.transparency += local.transparency * mean3(fSum) * scale / q;
            }
            if (next.primitive != nullptr && next.bsdfState.isSetUp && state.roughAlbedo < 0.1f) {
                result.visibleDiffuse = Rgb(next.pathWeight * local.visibleDiffuse.asFloat4());
                const Float4 seenDiffuse = rgb(next.bsdfState.diffuse.asFloat4());
                if (next.rayType == ShadeContext::RAY_REFRACT) {
                    result.visibleDiffuse += Rgb(rgb(state.refraction.asFloat4()) * seenDiffuse);
                } else if (next.rayType == ShadeContext::RAY_REFLECT) {
                    result.visibleDiffuse += Rgb(rgb(state.reflection.asFloat4()) * seenDiffuse);
                }
            }
            const bool lit = catcher == 0 || (next.primitive != nullptr && next.material != nullptr &&
                                              next.material->properties.shadowCatcherMode == 0);
            if (lit) {
                const Float4 other = clampMean(rgb(local.otherEmission.asFloat4()), settings.clampLimit);
                const Float4 carried = other + total / q;
                for (int j = 0; j < 4; ++j) {
                    indirect[j] += carried * rgb(component(f, j)) * scale;
                }
            }
            const Float4 seenLight = rgb(local.lightEmission);
            const float lp = local.lightEmission[3];
            const bool illuminator = next.primitive != nullptr && next.material != nullptr &&
                                     next.material->properties.emission.shadowcatcherIlluminator;
            if (settings.bsdfSamplesOn && (catcher == 0 || illuminator)) {
                const float w = powerHeuristic(nBf * bp, nLf * lp) / bp;
                for (int j = 0; j < 4; ++j) {
                    directBsdf[j] += seenLight * rgb(component(f, j)) * w;
                }
            } else if (catcher != 0) {
                const float w = 1.f / (nLf * lp + float(nB) * bp);
                const Float4 f0 = rgb(f.diffuse.asFloat4());
                const Float4 f2 = rgb(f.reflection.asFloat4());
                sums.shadowedDiffuse += w * seenLight * f0;
                sums.unshadowedDiffuse += w * seenLight * f0;
                sums.shadowedReflect += w * seenLight * f2;
                sums.unshadowedReflect += w * seenLight * f2;
                sums.totalDiffuse += f0;
                sums.totalReflect += f2;
                if (lit) {
                    sums.blockedDiffuse += f0;
                    sums.blockedReflect += f2;
                    const Float4 environment = evalEnvironment(next, 0.f, true);
                    const float denominator = environment[3] * nLf + float(nB) * bp;
                    sums.unshadowedDiffuse += rgb(environment) * f0 / denominator;
                    sums.unshadowedReflect += rgb(environment) * f2 / denominator;
                }
            }
        }
    }

    const float lightCount = std::max(nLf, 1.f);
    const float bsdfCount = std::max(nBf, 1.f);
    if (catcher == 0) {
        for (int j = 0; j < 4; ++j) {
            result.direct[j] += Rgb(averaged(directLight[j], lightCount) + averaged(directBsdf[j], bsdfCount));
            result.indirect[j] += Rgb(indirect[j]);
        }
        return;
    }

    // Shadow catcher: the share of the light that reaches it, diffuse and reflect blended by
    // its colours (equally for a black catcher).
    const float diffuseMean = mean3(rgb(state.diffuse.asFloat4()));
    const float reflectMean = mean3(rgb(state.reflection.asFloat4()));
    const float share = diffuseMean + reflectMean > 0.f ? diffuseMean / (diffuseMean + reflectMean) : 0.5f;
    const auto ratio = [](const Float4& shadowed, const Float4& unshadowed, const Float4& blocked, const Float4& total) {
        if (anyPositive(unshadowed)) {
            return rgb(shadowed / max(Float4(1e-9f), unshadowed));
        }
        return rgb(Float4(1.f) - blocked / max(total, Float4(1e-9f)));
    };
    const Float4 rD = ratio(sums.shadowedDiffuse, sums.unshadowedDiffuse, sums.blockedDiffuse, sums.totalDiffuse);
    const Float4 rR = ratio(sums.shadowedReflect, sums.unshadowedReflect, sums.blockedReflect, sums.totalReflect);
    const Float4 s = rD * share + rR * (1.f - share);
    if (catcher == 2 && parent.rayType == ShadeContext::RAY_DIRECT) {
        result.transparency += mean3(s);
        result.otherEmission = Rgb();
    } else {
        for (int j = 0; j < 4; ++j) {
            result.direct[j] += Rgb(averaged(directLight[j], lightCount) + averaged(directBsdf[j], bsdfCount));
        }
        result.otherEmission = Rgb(rgb(result.otherEmission.asFloat4()) * s);
    }
    for (int j = 0; j < 4; ++j) {
        result.indirect[j] += Rgb(indirect[j]);
    }
}

} // namespace Velmix
