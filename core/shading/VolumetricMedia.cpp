// The medium estimator of the shading core: light scattered towards a ray from inside a medium
// stretch, from light samples and Henyey-Greenstein samples combined by multiple importance
// sampling, continued paths and the host light shaders.

#include "base/geometry/RandomMath.h"
#include "core/api/LightShader.h"
#include "core/directLighting/DirectLightingCore.h"
#include "core/randomSamplers/PixelSampler.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/lights/EnviroLight.h"
#include "core/shading/FramePool.h"
#include "core/shading/HenyeyGreensteinPhaseFunc.h"
#include "core/shading/MediumCandidate.h"
#include "core/shading/SceneTracer.h"
#include "core/scene/ShadeContext.h"
#include "core/shading/ShadingCore.h"
#include "core/scene/ShadingMath.h"
#include "core/shading/ShadingResult.h"
#include "core/structs/LightSampleBatch.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Velmix {

using namespace ShadingMath;

namespace {

constexpr int BATCH = Abstract::DirectLightingSolver::MAX_BATCH;
constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float GOLDEN_STEP = 0.381966025f;
constexpr std::uint8_t SAMPLE_DISTANT = 0x08;
constexpr std::uint8_t SAMPLE_PORTAL_PDF_MISSING = 0x10;

/// The medium estimator's contexts and sample arrays.
struct MediumFrame {
    ShadeContext child;
    ShadeContext host;
    Vector2 pairs[BATCH];
    float numbers[BATCH];
    float distances[BATCH];
    Dir directions[BATCH];
    Float4 values[BATCH];
    float pdfs[BATCH];
    Pos point;
    Rgb radiance;
    std::uint8_t flags = 0;
};

/// Free-flight distance sampling over the three channels of one medium stretch.
struct DistanceSampler {
    Float4 extinction;
    Float4 interaction; // A = 1 - exp(-L s)
    Float4 normalizer;  // N = s / A where A > 0
    Float4 probability; // channel choice
    float length = 0.f;

    struct Sample {
        float distance = 0.f;
        Float4 transmittance;
        float pdf = 0.f;
    };

    /// False when the sample falls outside the stretch or its density is below 1e-6.
    bool place(float u, int stratum, int strata, Sample& out) const {
        // Channel 2 is the default, so a u that rounding leaves at or above the sum of the
        // probabilities still gets a channel; the checks below drop it if that channel has no
        // probability.
        int channel = 2;
        float lower = probability[0] + probability[1];
        if (u < probability[0]) {
            channel = 0;
            lower = 0.f;
        } else if (u < probability[0] + probability[1]) {
            channel = 1;
            lower = probability[0];
        }
        const float p = probability[channel];
        const float s = extinction[channel];
        const float a = interaction[channel];
        // Such a channel cannot place a point and would divide by zero below. The negated
        // comparisons reject NaN as well.
        if (!(p > 0.f) || !(s > 0.f) || !(a > 0.f)) {
            return false;
        }
        // The position of u inside its channel's interval serves as a fresh random number, which
        // is then squeezed into the sample's stratum. With probabilities 0.2, 0.3, 0.5 and u =
        // 0.35, channel 1 gives 0.15 / 0.3 = 0.5; stratum 1 of 4 then gives v = 0.125 + 0.25 =
        // 0.375.
        const float scaled = std::min((u - lower) / p, RandomMath::ONE_MINUS_EPSILON);
        const float v = std::min(std::max(scaled, 0.f) / float(strata) + float(stratum) / float(strata),
                                 RandomMath::ONE_MINUS_EPSILON);
        // Inverts the free-flight distribution cut off at the end of the stretch: v = 0 gives
        // distance 0, v near 1 gives nearly length. For s = 1, length 1 and v = 0.375, a is 0.632
        // and the distance 0.27.
        out.distance = -std::log(1.f - v * a) / s;
        out.transmittance = transmittance(extinction, out.distance);
        // The density is that of the whole mixture, not of the chosen channel alone, since another
        // channel could have produced the same distance.
        out.pdf = sum3(probability * normalizer * out.transmittance);
        return out.distance < length && out.pdf >= 1e-6f;
    }
};

} // namespace

void ShadingCore::scatterInMedium(const PathSettings& settings, bool shade, const MediumCandidate& candidate,
                                  ShadeContext& ctx, ShadingResult& result, DirectLightingCore& lighting) {
    FrameLease<MediumFrame> frame;
    const MediumRecord& medium = candidate.useBehind ? ctx.media.behind : ctx.media.current;
    const Float4 s = rgb(medium.attenuation.asFloat4());
    const Float4 albedo = rgb(medium.albedo.asFloat4());
    const Float4 scattering = albedo * s;
    const bool singleOnly = (medium.volumeFlags & 2) != 0;
    // Steers the sample counts, channel choice, roulette and child throughput, but is not
    // multiplied into what is added to result: those sums stay relative to this ray.
    const Float4 throughput = rgb(ctx.throughput);
    const std::uint32_t depth = ctx.depth;
    const Dir rayDirection = xyzDir(ctx.rayDirection.asFloat4());
    const Dir wo = -rayDirection;

    ShadeContext& child = frame->child;
    child.initChild(ctx);
    child.media.clear();

    // Sample counts.
    const float o = std::min(max3(albedo), 1.f);
    // Weak scatterers get fewer samples. Below an albedo of 1e-5 the weight falls to zero on a
    // straight line that meets the other branch at about 0.2 (20000 * 1e-5), so there is no jump.
    const float oWeight = o >= 1e-5f ? 0.8f * o + 0.2f : 20000.f * o;
    const float t = std::max(settings.giToAaRatio * ctx.pathWeight, max3(throughput));
    // At least one continued path is kept even with bsdfSamplesOn off, because the indirect light
    // needs it. An albedo of 0.5 gives a weight of 0.6; with t = 16 that makes 10 paths, and with
    // samplesMult 2 it makes 19 light samples. lightSamplesOn turns the latter into zero when off.
    const int nS = std::max(int(oWeight * t + 0.5f), 1);
    const int nL = std::max(int(oWeight * t * settings.samplesMult + 0.5f), 1) * settings.lightSamplesOn;
    const float nSf = float(nS * settings.bsdfSamplesOn);
    const float nLf = float(nL);
    const bool roulette = nS == 1 && max3(throughput) < 0.95f;

    // Channel choice by the throughput-weighted interaction.
    DistanceSampler distances;
    distances.extinction = s;
    distances.length = candidate.length;
    const Float4 remaining = transmittance(s, candidate.length);
    distances.interaction = rgb(Float4(1.f) - remaining);
    Float4 b = throughput * albedo * distances.interaction;
    // Without usable weights the channels with a positive albedo share the choice equally: albedo
    // 0.9, 0, 0.9 gives probabilities 0.5, 0, 0.5.
    if (sum3(b) < 1e-12f) {
        b = select(greaterThan(albedo, Float4(0.f)), Float4(1.f), Float4(0.f)) & xyzMask();
    }
    // No channel scatters, so there is nothing to add and result stays untouched. A NaN sum ends
    // here too.
    if (!(sum3(b) > 0.f)) {
        return;
    }
    distances.probability = b / sum3(b);
    // A channel without extinction gives 0 / 0 here. The select puts 0 in that lane; otherwise its
    // NaN would spread into the density, which sums all three channels.
    distances.normalizer = select(greaterThan(distances.interaction, Float4(0.f)), s / distances.interaction, Float4(0.f)) &
                           xyzMask();

    // Moves ctx itself to the sampled point and stores the distance along the ray in w, which is
    // why later uses mask w off. The light cache and index count belong to the previous point and
    // must be reset with each move. ctx is not moved back, so it keeps the last placed point on
    // return.
    const auto placePoint = [&](const DistanceSampler::Sample& sample) {
        const float along = sample.distance + candidate.start;
        ctx.position = Pos(select(xyzMask(), (ctx.rayOrigin + rayDirection * along).asFloat4(), Float4(along)));
        ctx.lightCache.invalidate();
        ctx.indexCount = 0;
    };

    const HenyeyGreensteinPhaseFunc phase;
    Float4 directLight;
    Float4 directPhase;
    Float4 indirect;

    const Abstract::DirectLightingSolver* solver = lighting.solver.get();
    if (settings.lightSamplesOn && lighting.totalPower > 1e-6f && solver != nullptr) {
        LightSampleBatch batch;
        batch.time = ctx.time;
        batch.hemisphereMode = LightSampleBatch::NO_SURFACE;
        batch.receiverInstanceValue = ctx.getInstance() != nullptr ? ctx.getInstance()->getValue() : 0;
        batch.threadIndex = ctx.threadIndex;
        batch.points = &frame->point;
        batch.radianceAndPdf = &frame->radiance;
        batch.flags = &frame->flags;
        // The distance strata are counted over all nL samples (done + j), so working in rounds of
        // BATCH does not disturb the stratification.
        for (int done = 0; done < nL; done += BATCH) {
            const int nb = std::min(BATCH, nL - done);
            ctx.sampler->get2D(lightDimension(depth), nb, frame->pairs);
            ctx.sampler->get1D(SINGLE_DIMENSION, nb, frame->distances);
            for (int j = 0; j < nb; ++j) {
                DistanceSampler::Sample sample;
                if (!distances.place(frame->distances[j], done + j, nL, sample)) {
                    continue;
                }
                placePoint(sample);
                const Pos point(ctx.position.asFloat4() & xyzMask());
                batch.position = point;
                batch.normal = Dir();
                batch.randoms = &frame->pairs[j];
                ctx.lightCacheValid = 1;
                if (solver->sampleLights(batch, 1, ctx.lightCache) < 1) {
                    continue;
                }
                Dir toLight = frame->point - point;
                float distance = toLight.length();
                if (!(distance > 0.f) || !std::isfinite(distance)) {
                    continue;
                }
                toLight = toLight / distance;
                if (frame->flags & SAMPLE_DISTANT) {
                    distance = INF;
                }
                Float4 value;
                float pv = 0.f;
                phase.eval(medium, &wo, &toLight, 1, &value, &pv);
                float lp = frame->radiance[3];
                const Float4 c = value * rgb(frame->radiance.asFloat4()) * sample.transmittance * scattering;
                // Tested before the shadow ray to save the tracing; a NaN fails the comparison and
                // is dropped as well.
                if (!(max3(c) > 1e-9f)) {
                    continue;
                }
                float portal = 0.f;
                const Float4 shadow = rgb(tracer->traceShadow(ctx, toLight, 0, distance, portal).asFloat4());
                // The portal value comes out of traceShadow, so for these samples the light
                // density is complete only from here on and must not enter a weight earlier.
                if ((frame->flags & SAMPLE_PORTAL_PDF_MISSING) && lighting.environmentLight != nullptr) {
                    lp = lighting.environmentLight->applyPortalPdf(ctx.time, point, -toLight, lp, portal);
                }
                if (!anyPositive(shadow)) {
                    continue;
                }
                // Densities over direction and distance together. bpx already holds its sample
                // count, while lpx gets nLf inside the heuristic. With lp 0.5, pv 1, a distance
                // density of 1, nL 2 and nS 1, both sides are 1, the weight is 0.5 and the factor
                // 0.5 / 0.5 = 1; the division by nL follows at the end.
                const float lpx = lp * sample.pdf;
                const float bpx = pv * sample.pdf * nSf;
                if (!(lpx > 0.f) || !std::isfinite(lpx)) {
                    continue;
                }
                directLight += shadow * c * (powerHeuristic(lpx * nLf, bpx) / lpx);
            }
        }
    }

    const float childWeightBase = ctx.pathWeight / float(nS);
    for (int done = 0; done < nS; done += BATCH) {
        const int n = std::min(BATCH, nS - done);
        if (n == 1) {
            ctx.sampler->get2D(continuationDimension(depth), 1, frame->pairs);
        } else {
            // One seed is spread over the round: x is stratified by k, y advances by the golden
            // step and wraps. Seed (0.5, 0.9) with n = 4 gives x = 0.625 and y = 1.664 - 1 = 0.664
            // for k = 2.
            Vector2 seed;
            ctx.sampler->get2D(continuationDimension(depth), 1, &seed);
            for (int k = 0; k < n; ++k) {
                float y = seed.y + GOLDEN_STEP * float(k);
                y -= std::floor(y);
                frame->pairs[k] = Vector2(std::min((seed.x + float(k)) / float(n), RandomMath::ONE_MINUS_EPSILON),
                                          std::min(y, RandomMath::ONE_MINUS_EPSILON));
            }
            ctx.sampler->get1D(SINGLE_DIMENSION, n, frame->numbers);
            // The distances below are stratified by the same index. Without the shuffle, small x
            // would go with short distances, and direction and distance would be correlated.
            shufflePointers(frame->pairs, n, frame->numbers);
        }
        phase.sample(medium, &wo, frame->pairs, n, frame->directions, frame->values, frame->pdfs);
        ctx.sampler->get1D(SINGLE_DIMENSION, n, frame->distances);
        for (int j = 0; j < n; ++j) {
            const float pv = frame->pdfs[j];
            if (!(pv >= 1e-6f)) {
                continue;
            }
            DistanceSampler::Sample sample;
            if (!distances.place(frame->distances[j], done + j, nS, sample)) {
                continue;
            }
            placePoint(sample);
            const Float4 h = rgb(frame->values[j]) * scattering * sample.transmittance;
            // The division by nS is already in this weight, so indirect needs none at the end,
            // unlike directPhase, which is built from h.
            const Float4 weight = h / (float(nS) * sample.pdf * pv);
            Float4 thr = throughput * weight;
            float childWeight = childWeightBase;
            float rr = 1.f;
            bool shadeJ = shade;
            if (shade && roulette) {
                // The roulette decides about the shading, not the ray: a losing path is still
                // traced with shading off, so its light emission counts. For q = 0.25 one path in
                // four is shaded and its total counts four times. A q of 0 leaves rr at 1 and
                // avoids the division.
                const float q = std::min(std::max(max3(distances.interaction * sample.transmittance) / sample.pdf, max3(albedo)) *
                                             settings.giToAaRatio * ctx.pathWeight,
                                         100.f * max3(thr));
                if (q < 1.f) {
                    float u = 0.f;
                    ctx.sampler->get1D(SINGLE_DIMENSION, 1, &u);
                    shadeJ = q > u;
                    if (q > 0.f) {
                        rr = 1.f / q;
                        childWeight *= rr * max3(albedo);
                    }
                }
            }
            thr *= rr;
            if (!(max3(thr) > 1e-9f)) {
                continue;
            }
            child.rayOrigin = Pos(ctx.position.asFloat4() & xyzMask());
            child.rayDirection = frame->directions[j];
            child.rayStart = 0.f;
            child.rayEnd = INF;
            child.directionPdf = pv;
            child.pathWeight = childWeight;
            child.throughput = thr;
            child.rayType = ShadeContext::RAY_BASE;
            // The child context is reused by each sample of the loop, so the previous hit must go
            // before tracing.
            child.resetHit();
            ctx.indexCount = 0;
            ShadingResult local;
            traceNext(shadeJ && !singleOnly, child, local, nullptr);

            const Float4 total = clampMean(rgb(local.gathered().asFloat4()), settings.clampLimit);
            const Float4 other = clampMean(rgb(local.otherEmission.asFloat4()), settings.clampLimit);
            // The roulette applied to the shading alone, so total is scaled by rr and other is
            // not. Both are clamped before the weight; lightEmission is not clamped.
            indirect += (other + rr * total) * weight;
            if (settings.bsdfSamplesOn) {
                // The w lane of lightEmission serves as the density with which light sampling
                // would have picked this direction. The weight here is the counterpart of the one
                // in the light loop, so light found by both strategies is not counted twice.
                const float lpe = local.lightEmission[3] * sample.pdf;
                const float bpx = sample.pdf * pv;
                directPhase += rgb(local.lightEmission) * h * (powerHeuristic(bpx * nSf, lpe * nLf) / bpx);
            }
        }
    }

    if (!lighting.lightShaders.isEmpty()) {
        ShadeContext& host = frame->host;
        host = ShadeContext();
        host.copySampleFields(ctx);
        host.depth = ctx.depth;
        host.parent = ctx.parent;
        host.material = ctx.material;
        host.instance = ctx.instance;
        host.media = ctx.media;
        // The shader sees a neutral weight and throughput; the path's own throughput serves below
        // just to skip negligible samples.
        host.pathWeight = 1.f;
        host.throughput = Float4(1.f, 1.f, 1.f, 1.f);
        host.rayOrigin = ctx.rayOrigin;
        host.rayDirection = ctx.rayDirection;
        host.mediumSide = candidate.useBehind;
        const std::uint64_t value = ctx.getInstance() != nullptr ? ctx.getInstance()->getValue() : 0;
        for (int done = 0; done < lighting.lightShaders.size(); done += BATCH) {
            const int nb = std::min(BATCH, lighting.lightShaders.size() - done);
            ctx.sampler->get1D(SINGLE_DIMENSION, nb, frame->distances);
            for (int j = 0; j < nb; ++j) {
                const DirectLightingCore::LightShaderEntry& entry = lighting.lightShaders[done + j];
                if (entry.shader == nullptr || !entry.lights(value)) {
                    continue;
                }
                DistanceSampler::Sample sample;
                // Each shader gets a single distance, hence stratum 0 of 1 and no sample count to
                // divide by. The point goes to host.position, and ctx stays where it was.
                if (!distances.place(frame->distances[j], 0, 1, sample)) {
                    continue;
                }
                const Float4 weight = scattering * sample.transmittance / sample.pdf;
                if (!(max3(throughput * weight) > 1e-9f)) {
                    continue;
                }
                const float along = sample.distance + candidate.start;
                host.position = Pos(select(xyzMask(), (ctx.rayOrigin + rayDirection * along).asFloat4(), Float4(along)));
                Rgb light[4];
                Rgb transmission(1.f, 1.f, 1.f, 1.f);
                entry.shader->illuminate(host, light, transmission);
                const Float4 tr = rgb(transmission.asFloat4());
                Float4 sum;
                for (const Rgb& c : light) {
                    sum += rgb(c.asFloat4());
                }
                result.volumetricDirect += Rgb(rgb(light[0].asFloat4()) * weight * tr);
                result.shadows += Rgb(sum * weight * (Float4(1.f) - tr) & xyzMask());
            }
        }
    }

    // A strategy that is switched off has a count and a sum of zero; the max keeps it from giving
    // 0 / 0.
    result.volumetricDirect += Rgb(directLight / std::max(nLf, 1.f) + directPhase / std::max(nSf, 1.f));
    result.volumetricIndirect += Rgb(indirect);
}

} // namespace Velmix
