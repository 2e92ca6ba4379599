#include "core/directLighting/LightPicking.h"

#include "core/directLighting/DirectLightingSolver.h"
#include "core/scene/lights/Light.h"
#include "core/scene/lights/LightMath.h"
#include "core/structs/Tracing.h"
#include "core/structs/FrameContext.h"
#include "core/structs/FrameSettings.h"
#include "core/structs/LightSampleBatch.h"

#include <algorithm>
#include <cmath>

namespace Velmix::Detail {

StrategyFractions StrategyFractions::read(const FrameSettings& settings, std::int64_t listLength) {
    StrategyFractions f;
    f.local = settings.lights.solverFracLocal;
    f.global = std::min(1.f - f.local, settings.lights.solverFractGlobal);
    f.uniform = 1.f - f.local - f.global;
    if (f.local > 0.f && f.local <= LOCAL_PICKING_THRESHOLD) {
        // Too small a share to compute estimates for: the solvers would pick from estimates they
        // never made. Uniform picking takes it over.
        f.uniform += f.local;
        f.local = 0.f;
    }
    if (listLength > LOCAL_PICKING_LIMIT) {
        const float rest = f.global + f.uniform;
        if (rest >= 1e-6f) {
            f.global /= rest;
            f.uniform /= rest;
        } else {
            f.global = 0.5f;
            f.uniform = 0.5f;
        }
        f.local = 0.f;
    }
    f.cdf[0] = f.local;
    f.cdf[1] = f.local + f.global;
    f.cdf[2] = f.local + f.global + f.uniform;
    return f;
}

int StrategyFractions::choose(float& u) const {
    const float v = u * cdf[2];
    const int k = v < cdf[0] ? 0 : v < cdf[1] ? 1 : 2;
    const float previous = k == 0 ? 0.f : cdf[k - 1];
    const float step = cdf[k] - previous;
    u = step > 0.f ? std::min((v - previous) / step, ONE_MINUS_EPSILON) : 0.f;
    return k;
}

int sampleByLight(const LightSampleBatch& batch, LightPick* picks, int count) {
    // A single pick (one light sample per shading point, the usual case past the first bounce)
    // needs no ordering.
    if (count > 1) {
        std::sort(picks, picks + count, [](const LightPick& a, const LightPick& b) { return a.order < b.order; });
    }
    // Filled before use: storage without the zeroing of 64 Vector2s per batch.
    alignas(Vector2) unsigned char storage[sizeof(Vector2) * Abstract::DirectLightingSolver::MAX_BATCH];
    Vector2* pairs = reinterpret_cast<Vector2*>(storage);
    LightSampleBatch run = batch;
    int written = 0;
    for (int start = 0; start < count;) {
        const Abstract::Light& light = *picks[start].light;
        int end = start + 1;
        while (end < count && picks[end].light == &light) {
            ++end;
        }
        if (light.illuminates(batch.receiverInstanceValue)) {
            for (int k = start; k < end; ++k) {
                pairs[k] = Vector2(picks[k].u0, picks[k].u1);
            }
            run.randoms = pairs + start;
            const int made = light.sampleIllumination(run, end - start);
            for (int k = 0; k < made; ++k) {
                run.radianceAndPdf[k].set(3, run.radianceAndPdf[k][3] * picks[start + k].probability);
            }
            run.points += made;
            run.radianceAndPdf += made;
            run.flags += made;
            written += made;
        }
        start = end;
    }
    return written;
}

std::vector<WeightedLight> buildWeightedLights(ArrayView<const LightEntry> lights,
                                               const FrameContext& session) {
    // Environment lights weigh by their power through a quarter of the scene's size, so that they
    // compare with the power of the finite lights.
    const BBox& box = session.tracing().sceneBounds();
    double environmentScale = 1.0;
    if (box.isValid()) {
        const Dir diagonal(box.maximum - box.minimum);
        const double quarter = 0.25 * double(diagonal.length());
        if (std::isfinite(quarter) && quarter > 0.0) {
            environmentScale = quarter * quarter;
        }
    }

    std::vector<WeightedLight> result;
    double finiteSum = 0.0;
    double environmentSum = 0.0;
    for (const LightEntry& entry : lights) {
        Abstract::Light& light = *entry.light;
        const double w = double(light.selectionPower()) * (light.isEnvironment() ? environmentScale : 1.0);
        // Not a number and infinity leave the list as well: one broken light must not take the
        // probabilities of all others.
        if (!(w > 0.0 && std::isfinite(w))) {
            light.solverIndex = -1;
            continue;
        }
        (light.isEnvironment() ? environmentSum : finiteSum) += w;
        light.solverIndex = std::int32_t(result.size());
        result.push_back(WeightedLight{&light, float(w), 0.f});
    }

    // The environment receives at most twice the weight of all finite lights together.
    if (environmentSum > 0.0 && result.size() > 2) {
        const float f = float(std::min(2.0 * finiteSum / environmentSum, 1.0));
        if (f < 1.f) {
            for (WeightedLight& entry : result) {
                if (entry.light->isEnvironment()) {
                    entry.weight *= f;
                }
            }
        }
    }

    double total = 0.0;
    for (const WeightedLight& entry : result) {
        total += double(entry.weight);
    }
    double running = 0.0;
    for (WeightedLight& entry : result) {
        entry.weight = total > 0.0 ? float(double(entry.weight) / total) : 0.f;
        running += double(entry.weight);
        entry.cumulative = float(running);
    }
    return result;
}

std::vector<float> runningSumsOf(const std::vector<WeightedLight>& lights) {
    std::vector<float> sums;
    sums.reserve(lights.size());
    for (const WeightedLight& entry : lights) {
        sums.push_back(entry.cumulative);
    }
    return sums;
}

int entryOf(const std::vector<WeightedLight>& lights, const Abstract::Light& light) {
    const int i = light.solverIndex;
    return i >= 0 && i < int(lights.size()) && lights[std::size_t(i)].light == &light ? i : -1;
}

} // namespace Velmix::Detail
