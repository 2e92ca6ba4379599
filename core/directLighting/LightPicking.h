#pragma once
// What the direct-lighting solvers share: the mix of the three picking strategies (local by the
// receiver's estimates, global by selection power, uniform), picks from tables of running sums
// that hand the rest of the random number on, and the power-weighted list of the frame's lights.

#include "base/common/Array.h"
#include "core/directLighting/WeightedLight.h"
#include "core/structs/LightEntry.h"

#include <cstdint>
#include <vector>

namespace Velmix {

class RenderSession;

namespace Abstract {
class Logger;
class Settings;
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

    /// lights.solverFracLocal (id 187) and lights.solverFractGlobal (id 188): global is at most
    /// 1 - local, uniform takes the rest. A local share of at most LOCAL_PICKING_THRESHOLD goes to
    /// uniform, so that local picking runs exactly when local is positive. A list longer than
    /// LOCAL_PICKING_LIMIT drops the local share and rescales the other two to sum 1 (0.5 each
    /// when both were 0). Settings of another type throw the type-mismatch Exception.
    static StrategyFractions read(const Abstract::Settings& settings, Abstract::Logger* logger,
                                  std::int64_t listLength);

    /// Whether the local strategy has a share: only then are estimates computed and picked from.
    bool picksLocally() const { return local > 0.f; }

    /// The strategy (0 local, 1 global, 2 uniform) that u falls on; u is rescaled into the
    /// strategy's share.
    int choose(float& u) const;
};

/// Index of the first of the n running sums greater than u times the last one, found by
/// bisection; u is rescaled into the chosen entry's step and kept below 1. When rounding puts the
/// target at or beyond the last sum, the last entry with a positive step is taken, so a pick
/// never lands on an entry of probability 0 while another has some. n must be positive.
int pickRunningSum(const float* sums, int n, float& u);

/// sums[i] - sums[i - 1] (sums[0] for the first).
inline float runningSumStep(const float* sums, int i) {
    return i == 0 ? sums[0] : sums[i] - sums[i - 1];
}

/// The lights of positive selection power in list order, weighted by it, with the environment
/// lights' weight scaled by (0.25 x the scene box's diagonal)^2 and, when the list has more than
/// two entries, limited to twice the weight of all finite lights together; weights normalised to
/// sum 1 with their running sums. Writes every light's solverIndex (-1 when left out).
std::vector<WeightedLight> buildWeightedLights(ArrayView<const LightEntry> lights,
                                               const RenderSession& session);

} // namespace Detail
} // namespace Velmix
