#pragma once
// The default direct-lighting solver (lights.solver 1, "GroupNew"). Lights are grouped by
// instance and emitting material; each group keeps conservative bounds (position box, box of
// emission centres, cone of emission directions, common emission plane, lobe exponent, summed
// power) from which one upper-bound estimate per group follows at every receiver. One probability
// per group merges the three strategies: the global and uniform shares are fixed per group, the
// local share comes from the estimates, and a group that cannot light the receiver (below its
// horizon, behind its emission plane, outside its cone) gets none. One random number picks the
// group, the other a light in it. More groups than a LightEstimateCache holds make build refuse
// the frame.
//
// Thread rules: those of Abstract::DirectLightingSolver.

#include "core/directLighting/DirectLightingSolver.h"
#include "core/directLighting/LightGroupInfo.h"
#include "core/directLighting/LightPicking.h"
#include "core/directLighting/WeightedLight.h"

#include <vector>

namespace Velmix {

class FrameContext;

class GroupDirectSolverNew final : public Abstract::DirectLightingSolver {
public:
    /// Empty until build; the session is not owned.
    explicit GroupDirectSolverNew(FrameContext& session);

    /// False when the lights form more than 255 groups (nothing is built then). Stores the number
    /// of groups in the statistics' light-group counter.
    bool build(ArrayView<const LightEntry> lights) override;
    float pickProbability(float time, const Pos& position, const Dir& normal, int hemisphereMode,
                          const Abstract::Light& light, LightEstimateCache& cache) const override;
    int sampleLights(const LightSampleBatch& batch, int count, LightEstimateCache& cache) const override;

    /// Upper bound of the irradiance of a group of groups() at the receiver, or -1 when it cannot
    /// light it.
    float groupBound(const LightGroupInfo& group, float time, const Pos& position, const Dir& normal,
                     int hemisphereMode) const;

    const std::vector<LightGroupInfo>& groups() const { return m_groups; }
    const std::vector<WeightedLight>& lights() const { return m_lights; }
    const std::vector<float>& groupProbability() const { return m_groupProbability; }
    const Detail::StrategyFractions& fractions() const { return m_fractions; }

private:
    /// Builds the bounded group of the lights (all of one instance and material).
    LightGroupInfo makeBoundedGroup(const std::vector<const WeightedLight*>& members) const;
    /// Fills the cache with the running sums of the merged group probabilities when it is empty.
    void fillEstimates(float time, const Pos& position, const Dir& normal, int hemisphereMode,
                       LightEstimateCache& cache) const;
    /// The light of group g picked with u (rescaled) and its probability within the group.
    int pickInGroup(const LightGroupInfo& group, float& u, float& probability) const;
    float inGroupProbability(const LightGroupInfo& group, int j) const;

    FrameContext* m_session;
    Detail::StrategyFractions m_fractions;
    std::vector<LightGroupInfo> m_groups;
    std::vector<WeightedLight> m_lights;
    /// Running sums of the groups' global and uniform shares, scaled to end at global + uniform.
    std::vector<float> m_groupCdf;
    std::vector<float> m_groupProbability;
    float m_inverseNonLocalTotal = 0.f;
};

} // namespace Velmix
