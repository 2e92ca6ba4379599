#pragma once
// What the direct-lighting solvers share: the mix of the three picking strategies (local by the
// receiver's estimates, global by selection power, uniform), picks from tables of running sums
// that hand the rest of the random number on, and the power-weighted list of the frame's lights.

#include "base/common/Array.h"
#include "core/structs/LightEstimateCache.h"
#include "core/directLighting/WeightedLight.h"
#include "core/scene/lights/LightMath.h"
#include "core/structs/LightEntry.h"
#include "core/structs/LightSampleBatch.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Velmix {

class FrameContext;
struct FrameSettings;

namespace Abstract {
class Light;
} // namespace Abstract

namespace Detail {

/// Lists with more entries than a LightEstimateCache holds pick without local estimates.
inline constexpr int LOCAL_PICKING_LIMIT = 255;
/// Local fractions up to this are too small to compute estimates for.
inline constexpr float LOCAL_PICKING_THRESHOLD = 1e-6f;

struct StrategyFractions {
    float local = 0.f;
    float global = 0.f;
    float uniform = 0.f;
    /// local, local + global, local + global + uniform.
    float cdf[3] = {0.f, 0.f, 0.f};

    /// lights.solverFracLocal and lights.solverFractGlobal of the frame: global is at most
    /// 1 - local, uniform takes the rest. A local share of at most LOCAL_PICKING_THRESHOLD goes to
    /// uniform, so that local picking runs exactly when local is positive. A list longer than
    /// LOCAL_PICKING_LIMIT drops the local share and rescales the other two to sum 1 (0.5 each
    /// when both were 0).
    static StrategyFractions read(const FrameSettings& settings, std::int64_t listLength);

    /// Whether the local strategy has a share: only then are estimates computed and picked from.
    bool picksLocally() const { return local > 0.f; }

    /// The strategy (0 local, 1 global, 2 uniform) that u falls on; u is rescaled into the
    /// strategy's share.
    int choose(float& u) const;
};

/// A pick of one pair: the pair as the light is to see it, the probability of having picked the
/// light, and the light with the key the picks are sorted by (its solverIndex).
struct LightPick {
    float u0;
    float u1;
    float probability;
    std::int32_t order;
    const Abstract::Light* light;
};

/// Sorts count picks (at most DirectLightingSolver::MAX_BATCH) by light and lets each picked
/// light that lights the batch's receiver (light linking) sample its run of pairs in one call;
/// the density of each written sample is multiplied by the probability of its pick. Returns the
/// number of samples written, packed from the start of the batch's output arrays. The batch is
/// not changed; the pairs of a light that does not light the receiver are lost.
int sampleByLight(const LightSampleBatch& batch, LightPick* picks, int count);

/// The sampling loop of the weighted solvers: each of the first count pairs (count at most
/// CAPACITY) chooses a strategy (fractions.choose, which rescales u0) and, through
/// pick(strategy, u0, u1), a light as a LightPick whose pair is then the pair as pick left it;
/// sampleByLight samples the picks.
template <int CAPACITY, typename Pick>
int sampleByStrategy(const LightSampleBatch& batch, int count, const StrategyFractions& fractions, Pick&& pick) {
    LightPick picks[CAPACITY];
    for (int k = 0; k < count; ++k) {
        float u0 = batch.randoms[k].x;
        float u1 = batch.randoms[k].y;
        const int strategy = fractions.choose(u0);
        const LightPick picked = pick(strategy, u0, u1);
        picks[k] = LightPick{u0, u1, picked.probability, picked.order, picked.light};
    }
    return sampleByLight(batch, picks, count);
}

/// A uniform pick among n with u; u is rescaled into the pick's step and kept below 1.
inline int pickUniform(int n, float& u) {
    const float scaled = float(n) * u;
    const int i = std::min(int(scaled), n - 1);
    u = std::clamp(scaled - float(i), 0.f, ONE_MINUS_EPSILON);
    return i;
}

/// When the cache is empty, fills it with the running sums of estimateOf(i) for i below n (at
/// most LightEstimateCache::CAPACITY), the last raised to 1e-6 when smaller (or not a number).
/// Returns the last running sum.
template <typename EstimateOf>
float fillRunningSums(LightEstimateCache& cache, int n, EstimateOf estimateOf) {
    if (cache.count == 0) {
        float running = 0.f;
        for (int i = 0; i < n; ++i) {
            running += estimateOf(i);
            cache.estimates[i] = running;
        }
        if (!(cache.estimates[n - 1] >= 1e-6f)) {
            cache.estimates[n - 1] = 1e-6f;
        }
        cache.count = n;
    }
    return cache.estimates[n - 1];
}

/// Index of the first of the n running sums greater than u times the last one, found by
/// bisection; u is rescaled into the chosen entry's step and kept below 1. When rounding puts the
/// target at or beyond the last sum, the last entry with a positive step is taken, so a pick
/// never lands on an entry of probability 0 while another has some. n must be positive.
inline int pickRunningSum(const float* sums, int n, float& u) {
    const float d = u * sums[n - 1];
    int i = int(std::upper_bound(sums, sums + n, d) - sums);
    if (i == n) {
        i = n - 1;
        while (i > 0 && !(sums[i] > sums[i - 1])) {
            --i;
        }
    }
    const float previous = i == 0 ? 0.f : sums[i - 1];
    const float step = sums[i] - previous;
    u = step > 0.f ? std::clamp((d - previous) / step, 0.f, ONE_MINUS_EPSILON) : 0.f;
    return i;
}

/// sums[i] - sums[i - 1] (sums[0] for the first).
inline float runningSumStep(const float* sums, int i) {
    return i == 0 ? sums[0] : sums[i] - sums[i - 1];
}

/// The lights of positive selection power in list order, weighted by it, with the environment
/// lights' weight scaled by (0.25 x the scene box's diagonal)^2 and, when the list has more than
/// two entries, limited to twice the weight of all finite lights together; weights normalised to
/// sum 1 with their running sums. Writes every light's solverIndex (-1 when left out).
std::vector<WeightedLight> buildWeightedLights(ArrayView<const LightEntry> lights,
                                               const FrameContext& session);

/// The running sums of the lights' weights, contiguous for pickRunningSum.
std::vector<float> runningSumsOf(const std::vector<WeightedLight>& lights);

/// The light's entry in lights (its solverIndex), or -1 when the list does not hold it.
int entryOf(const std::vector<WeightedLight>& lights, const Abstract::Light& light);

} // namespace Detail
} // namespace Velmix
