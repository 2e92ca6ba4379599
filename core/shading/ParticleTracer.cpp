#include "core/shading/ParticleTracer.h"

#include "base/geometry/FourLaneMath.h"
#include "base/geometry/RandomMath.h"
#include "core/directLighting/DirectLightingCore.h"
#include "core/randomSamplers/PixelSampler.h"
#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/materials/Material.h"
#include "core/scene/materials/MediumProperties.h"
#include "core/scene/materials/bsdf/BsdfValue.h"
#include "core/shading/HenyeyGreensteinPhaseFunc.h"
#include "core/shading/SceneTracer.h"
#include "core/scene/ShadeContext.h"
#include "core/shading/ShadingCore.h"
#include "core/scene/ShadingMath.h"
#include "core/shading/VolumeShading.h"
#include "core/structs/FrameContext.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Velmix::Detail {

using namespace ShadingMath;

namespace {

constexpr int SINGLE_DIMENSION = ShadingCore::SINGLE_DIMENSION;
constexpr float DELTA_PDF = ShadingCore::DELTA_PDF;
constexpr float INF = std::numeric_limits<float>::infinity();
/// Non-delta samples denser than this (1/pi + 0.01) keep a reflect or refract ray type.
constexpr float GLOSSY_PDF = 0.32830986f;
constexpr float TWO_PI = 6.2831855f;

/// Bits of MediumRecord::volumeFlags.
constexpr std::int32_t RANDOM_WALK = 1;
constexpr std::int32_t SINGLE_SCATTER = 2;

float draw1D(ShadeContext& c, int dimension) {
    float u = 0.f;
    c.sampler->get1D(dimension, 1, &u);
    return u;
}

Vector2 draw2D(ShadeContext& c, int dimension) {
    Vector2 u;
    c.sampler->get2D(dimension, 1, &u);
    return u;
}

/// Mean transparencies below which a hit is always kept, and from which it is always ignored.
constexpr float ALWAYS_KEPT = 1e-5f;
constexpr float ALWAYS_IGNORED = 0.9999f;

/// The pass-through choice on a hit: true accepts it. The surface is ignored with probability
/// mean(transparency); hits that are (almost) surely kept or ignored draw nothing.
bool acceptHit(ShadeContext& c) {
    if (c.material == nullptr || c.material == DEFERRED_HIT) {
        return false;
    }
    const float p = mean3(rgb(c.transparency.asFloat4()));
    if (p < ALWAYS_KEPT) {
        return true;
    }
    if (p >= ALWAYS_IGNORED) {
        return false;
    }
    return p < draw1D(c, SINGLE_DIMENSION);
}

/// Moves the searched interval past c's hit (the ray origin stays) and clears the hit.
void skipHit(const SceneTracer& tracer, ShadeContext& c) {
    const float length = xyzDir(c.position.asFloat4()).length();
    const float extent = c.group != nullptr ? c.group->epsilonFloor : 0.f;
    c.rayStart = c.distance() + tracer.epsilonScale() * std::max(length, extent);
    c.resetHit();
}

/// The normals the scene tracer completes face the arriving ray, so a continuation crosses the
/// surface of its parent when it leaves against the parent's geometric normal.
bool crossesParent(const ShadeContext& c, const ShadeContext* parent) {
    return parent != nullptr && parent->primitive != nullptr && parent->material != nullptr &&
           parent->material->properties.mediumBoundary &&
           dot(xyzDir(c.rayDirection.asFloat4()), xyzDir(parent->geometricNormal.asFloat4())) < 0.f;
}

/// Probabilities of the three channels from the throughput; channels without albedo get none
/// when the throughput is (almost) zero.
Float4 channelWeights(const Float4& throughput, const Float4& albedo) {
    Float4 w = rgb(throughput);
    if (sum3(w) < 1e-12f) {
        w = rgb(select(greaterThan(albedo, Float4(0.f)), Float4(1.f), Float4(0.f)));
    }
    const float sum = sum3(w);
    return sum > 0.f ? w / sum : Float4(1.f / 3.f, 1.f / 3.f, 1.f / 3.f, 0.f);
}

/// Picks a channel with u and rescales u into [0, 1) inside the channel's interval.
int pickChannel(const Float4& weights, float& u) {
    int channel = 2;
    float lower = weights[0] + weights[1];
    if (u < weights[0]) {
        channel = 0;
        lower = 0.f;
    } else if (u < weights[0] + weights[1]) {
        channel = 1;
        lower = weights[0];
    }
    const float width = weights[channel];
    u = width > 0.f ? std::clamp((u - lower) / width, 0.f, RandomMath::ONE_MINUS_EPSILON) : 0.f;
    return channel;
}

} // namespace

float acceptanceProbability(const ShadeContext& c) {
    const float p = mean3(rgb(c.transparency.asFloat4()));
    return p < ALWAYS_KEPT ? 1.f : 1.f - p;
}

void randomWalkConstants(const Float4& albedo, Float4& kappa, Float4& nu0, Float4& ratio, Float4& normalizer) {
    float k[4];
    for (int c = 0; c < 3; ++c) {
        const float a = albedo[c];
        if (a >= 0.999999f) {
            k[c] = 0.0005980199f;
        } else if (a > 0.56f) {
            const float l = 1.f - a;
            k[c] = 1.7320508f * (1.f - 0.4f * l - 0.068571426f * l * l - 0.016f * l * l * l + 0.0024638218f * l * l * l * l) *
                   std::sqrt(l);
        } else if (a <= 0.1f) {
            k[c] = 0.999999f;
        } else {
            const float e = std::exp(2.f / a);
            const float a2 = a * a;
            const float a3 = a2 * a;
            k[c] = std::min(0.999999f, 1.f - 2.f *
                                                 (1.f + (512.f - 384.f * a + 72.f * a2 - 3.f * a3) / (3.f * a3 * e * e * e) +
                                                  (24.f - 12.f * a + a2) / (a2 * e * e) + (4.f - a) / (a * e)) /
                                                 e);
        }
    }
    k[3] = k[2];
    kappa = Float4(k[0], k[1], k[2], k[3]);
    nu0 = Float4(1.f) / kappa;
    ratio = (nu0 + Float4(1.f)) / (nu0 - Float4(1.f));
    normalizer = nu0 * log(ratio);
}

StepResult findSurface(const TracerConfig& config, ShadeContext& c, Float4& throughput) {
    const SceneTracer& tracer = config.session->tracer();
    StepResult result;
    c.resetHit();
    while (tracer.intersect(c)) {
        if (acceptHit(c)) {
            evalMediumProperties(c.media, c, nullptr, c.parent != nullptr ? &c.parent->media : nullptr,
                                 c.parent != nullptr ? c.parent->material : nullptr, crossesParent(c, c.parent));
            ShadingCore::prepareBsdf(c);
            result.kind = VertexKind::Surface;
            return result;
        }
        skipHit(tracer, c);
    }
    c.resetHit();
    return result;
}

StepResult segmentStep(const TracerConfig& config, ShadeContext& c, Float4& throughput, KernelPathState& state) {
    const SceneTracer& tracer = config.session->tracer();
    const DirectLightingCore& lighting = config.session->directLighting();
    const Dir direction = xyzDir(c.rayDirection.asFloat4());
    ShadeContext* parent = c.parent;

    int crossings = 0;
    float t0 = 0.f;
    MediumState saved;
    const Abstract::Material* lastCrossed = nullptr;
    Float4 lastNormal;
    StepResult result;
    c.resetHit();
    for (;;) {
        const bool hit = tracer.intersect(c);
        if (!hit) {
            c.resetHit();
        }

        // Medium bookkeeping across the previous surface.
        const MediumState* previous = nullptr;
        const Abstract::Material* crossed = nullptr;
        bool crossing = false;
        if (crossings > 0) {
            previous = &saved;
            crossed = lastCrossed;
            crossing = lastCrossed != nullptr && lastCrossed->properties.mediumBoundary;
        } else if (parent != nullptr) {
            previous = &parent->media;
            crossed = parent->material;
            crossing = crossesParent(c, parent);
        }
        evalMediumProperties(c.media, c, nullptr, previous, crossed, crossing);
        if (crossing) {
            state.walkConstantsReady = false;
            state.entryNormal = crossings > 0 ? lastNormal : rgb(parent->geometricNormal.asFloat4());
        }

        const Pos start = c.rayOrigin + direction * t0;
        const bool inside = !hit && crossings > 0 && lastCrossed != nullptr && lastCrossed->properties.mediumBoundary;
        const MediumRecord& medium = inside ? saved.behind : c.media.current;
        const float length = hit ? c.distance() - t0 : config.infiniteSegmentLength;

        Float4 shaders(1.f, 1.f, 1.f, 1.f);
        if (!lighting.volumeShaders.isEmpty()) {
            shadeVolumeSegment(lighting.volumeShaders, c, start, start + direction * length, shaders);
        }

        const Float4 extinction = rgb(medium.attenuation.asFloat4());
        const Float4 albedo = rgb(medium.albedo.asFloat4());
        if (anyPositive(albedo) && config.volumeScattering) {
            const Float4 weights = channelWeights(throughput, albedo);
            float x = draw1D(c, SINGLE_DIMENSION);
            const int channel = pickChannel(weights, x);
            const float clamped = std::min(x, RandomMath::ONE_MINUS_EPSILON);
            const bool plain = (medium.volumeFlags & SINGLE_SCATTER) || !(medium.volumeFlags & RANDOM_WALK) ||
                               !anyNonZero3(state.entryNormal);
            float t = INF;
            Float4 tr;
            Float4 q;
            bool scattered = false;
            if (plain) {
                const float s = extinction[channel];
                if (s > 0.f) {
                    t = -std::log(1.f - clamped) / s;
                }
                if (length <= t) {
                    tr = transmittance(extinction, length);
                    q = tr;
                } else {
                    tr = transmittance(extinction, t);
                    q = extinction * tr;
                    scattered = true;
                }
            } else {
                const float mu = std::clamp(-direction.y(), -1.f, 0.999999f);
                if (!state.walkConstantsReady) {
                    randomWalkConstants(albedo, state.kappa, state.nu0, state.ratio, state.normalizer);
                    state.walkConstantsReady = true;
                }
                const Float4 stretched = rgb(extinction * (Float4(1.f) - state.kappa * mu));
                if (stretched[channel] > 0.f) {
                    t = -std::log(1.f - clamped) / stretched[channel];
                }
                if (length <= t) {
                    tr = transmittance(extinction, length);
                    q = transmittance(stretched, length);
                } else {
                    tr = transmittance(extinction, t);
                    q = stretched * transmittance(stretched, t);
                    scattered = true;
                }
            }
            state.scattering = rgb(albedo * extinction);
            state.medium = &medium;
            const float p = sum3(weights * q);
            if (!(p >= 1e-6f) || !std::isfinite(p)) {
                result.kind = VertexKind::EarlyEnd;
                result.hit = hit;
                result.throughputBefore = throughput;
                return result;
            }
            throughput = throughput * rgb(tr * shaders) / p + Float4(0.f, 0.f, 0.f, throughput[3]);
            if (scattered) {
                // The point inside the medium becomes the vertex.
                c.resetHit();
                c.material = const_cast<Abstract::Material*>(medium.material);
                c.instance = const_cast<SceneInstance*>(medium.instance);
                c.primitive = nullptr;
                c.shadingNormal = Dir(select(xyzMask(), Float4(0.f), c.shadingNormal.asFloat4()));
                c.geometricNormal = Dir(select(xyzMask(), Float4(0.f), c.geometricNormal.asFloat4()));
                const float along = t + t0;
                c.position = Pos(select(xyzMask(), (c.rayOrigin + direction * along).asFloat4(), Float4(along)));
                // Keep the scattering medium as the point's medium for its continuation.
                c.media.current = medium;
                c.mediumSide = 0;
                result.kind = VertexKind::Medium;
                return result;
            }
        } else {
            Float4 factor = shaders;
            if (anyPositive(extinction)) {
                factor *= transmittance(extinction, length);
            }
            throughput = throughput * rgb(factor) + Float4(0.f, 0.f, 0.f, throughput[3]);
        }

        if (!hit) {
            result.kind = VertexKind::None;
            return result;
        }
        if (acceptHit(c)) {
            ShadingCore::prepareBsdf(c);
            result.kind = VertexKind::Surface;
            return result;
        }
        saved = c.media;
        lastCrossed = c.material == DEFERRED_HIT ? nullptr : c.material;
        t0 = c.distance();
        lastNormal = rgb(c.geometricNormal.asFloat4());
        skipHit(tracer, c);
        ++crossings;
    }
}

bool continueFromSurface(const TracerConfig& config, ShadeContext& c, Float4& throughput, KernelPathState& state,
                         Float4& direction, std::uint32_t& rayType, Continuation& sampled) {
    const BsdfState& bsdf = c.bsdfState;
    const Abstract::Bsdf* model = c.material != nullptr ? c.material->getBsdf() : nullptr;
    const float wD = bsdf.specularAverage;
    const float wN = bsdf.nonSpecularAverage;
    if (model == nullptr || !(wD + wN >= 2e-6f)) {
        return false;
    }
    const int d = state.depth;
    Vector2 u = draw2D(c, d < 10 ? 51 + 2 * d : SINGLE_DIMENSION);
    const float pD = wD / (wD + wN);
    const bool delta = u.x < pD;
    sampled.delta = delta;
    u.x = delta ? u.x / pD : (u.x - pD) / (1.f - pD);
    u.x = std::min(u.x, RandomMath::ONE_MINUS_EPSILON);
    if (d >= config.maxDepth) {
        return false;
    }
    const Dir wo = -xyzDir(c.rayDirection.asFloat4());
    const bool surface = c.getHitKind() == IShadeContext::HIT_KIND_SURFACE;
    Dir w;
    Float4 f;
    if (delta) {
        Rgb weight;
        const float numbers[1] = {u.y};
        if (model->sampleSpecular(bsdf, wo, numbers, 1, &w, &weight) < 1) {
            return false;
        }
        f = withLane3(weight.asFloat4() / pD, 1.f);
        sampled.value = weight.asFloat4();
        sampled.pdf = 1.f;
        sampled.branch = pD;
        state.pendingPdf = DELTA_PDF;
        rayType = c.rayType == ShadeContext::RAY_BASE || !surface
                      ? ShadeContext::RAY_BASE
                      : (dot(w, xyzDir(c.shadingNormal.asFloat4())) >= 0.f ? ShadeContext::RAY_REFLECT : ShadeContext::RAY_REFRACT);
    } else {
        BsdfValue value;
        float pdf = 0.f;
        if (model->sample(bsdf, wo, &u, 1, &w, &value, &pdf) < 1 || !(pdf >= 1e-6f)) {
            return false;
        }
        f = withLane3(value.total().asFloat4() / (1.f - pD), pdf);
        if (!(mean3(f) > 0.f)) {
            return false;
        }
        sampled.value = value.total().asFloat4() & xyzMask();
        sampled.pdf = pdf;
        sampled.branch = 1.f - pD;
        state.pendingPdf = pdf;
        f = f / pdf;
        rayType = ShadeContext::RAY_BASE;
        if (c.rayType != ShadeContext::RAY_BASE && surface && pdf > GLOSSY_PDF) {
            rayType = dot(w, xyzDir(c.shadingNormal.asFloat4())) >= 0.f ? ShadeContext::RAY_REFLECT : ShadeContext::RAY_REFRACT;
        }
    }
    // Russian roulette; its number is drawn even when the path surely survives.
    const float floor = std::max({wD + wN, bsdf.specularMax, bsdf.nonSpecularMax});
    const float q = std::min(1.f, std::max(max3(f), floor));
    const float x = draw1D(c, SINGLE_DIMENSION);
    if (q < 1.f && x >= q) {
        return false;
    }
    f = f / q;
    throughput *= f;
    direction = w.asFloat4();
    sampled.direction = direction;
    sampled.survival = q;
    sampled.floor = floor;
    return true;
}

bool continueFromMedium(const TracerConfig& config, ShadeContext& c, Float4& throughput, KernelPathState& state,
                        Float4& direction) {
    const int d = state.depth;
    if (d >= config.maxDepth || state.medium == nullptr) {
        return false;
    }
    const MediumRecord& medium = *state.medium;
    Vector2 u = draw2D(c, SINGLE_DIMENSION);
    const HenyeyGreensteinPhaseFunc phase;
    const Dir wo = -xyzDir(c.rayDirection.asFloat4());
    const bool plain = (medium.volumeFlags & SINGLE_SCATTER) || !(medium.volumeFlags & RANDOM_WALK) ||
                       !anyNonZero3(state.entryNormal);
    Dir w;
    Float4 value;
    float pdf = 0.f;
    float threshold = 0.9f;
    if (plain) {
        phase.sample(medium, &wo, &u, 1, &w, &value, &pdf);
    } else {
        threshold = 0.5f;
        if (!state.walkConstantsReady) {
            randomWalkConstants(rgb(medium.albedo.asFloat4()), state.kappa, state.nu0, state.ratio, state.normalizer);
            state.walkConstantsReady = true;
        }
        const Float4 weights = channelWeights(throughput, rgb(medium.albedo.asFloat4()));
        float x = u.x;
        const int channel = pickChannel(weights, x);
        const float nu = state.nu0[channel];
        const float mu = std::clamp(nu - (nu + 1.f) * std::pow((nu - 1.f) / (nu + 1.f), x), -1.f, 1.f);
        const float sine = std::sqrt(std::max(0.f, 1.f - mu * mu));
        const float phi = TWO_PI * u.y;
        const Dir n = xyzDir(state.entryNormal);
        const Dir auxiliary = std::fabs(n.z()) > 0.999f ? Dir(1.f, 0.f, 0.f) : Dir(0.f, 0.f, 1.f);
        const Dir first = normalize(cross(n, auxiliary));
        const Dir second = cross(n, first);
        w = Dir((sine * std::cos(phi)) * first.asFloat4() + (sine * std::sin(phi)) * second.asFloat4() + mu * n.asFloat4());
        for (int k = 0; k < 3; ++k) {
            pdf += weights[k] / (state.normalizer[k] * TWO_PI * (1.f - state.kappa[k] * mu));
        }
        float unused = 0.f;
        phase.eval(medium, &wo, &w, 1, &value, &unused);
    }
    // A phase function without spread (|g| = 1) samples nothing usable.
    if (!(pdf > 0.f) || !std::isfinite(pdf)) {
        return false;
    }
    state.pendingPdf = pdf;
    throughput = throughput * rgb(state.scattering * value) / pdf + Float4(0.f, 0.f, 0.f, throughput[3]);
    const float m = max3(throughput);
    if (d >= 1 && m < threshold) {
        const float x = draw1D(c, SINGLE_DIMENSION);
        if (m / threshold < x) {
            return false;
        }
        throughput = throughput / (m / threshold);
    }
    if (medium.volumeFlags & SINGLE_SCATTER) {
        state.stopAfterNextVertex = true;
    }
    direction = w.asFloat4();
    return true;
}

void pushChild(PathState& path, const Float4& direction, std::uint32_t rayType) {
    const int parentIndex = path.stack.size() - 1;
    ShadeContext& child = path.stack.push();
    const ShadeContext& parent = path.stack[parentIndex];
    child.initChild(parent);
    child.threadIndex = parent.threadIndex;
    child.rayDirection = Dir(direction & xyzMask());
    child.rayType = rayType;
    child.pathWeight = parent.pathWeight;
}

} // namespace Velmix::Detail
