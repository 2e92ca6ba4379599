#include "core/directLighting/GroupDirectSolver.h"

#include "core/api/IStats.h"
#include "core/common/Stats.h"
#include "core/structs/LightEstimateCache.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/lights/Light.h"
#include "core/scene/lights/LightMath.h"
#include "core/structs/FrameContext.h"
#include "core/structs/LightSampleBatch.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace Velmix {

namespace {

/// Instances ordered by id (compared unsigned); a null instance (environment and host lights)
/// against another by address, null first. Instances of equal id share a key.
struct InstanceOrder {
    bool operator()(const SceneInstance* a, const SceneInstance* b) const {
        if (a && b) {
            return std::uint64_t(a->getId()) < std::uint64_t(b->getId());
        }
        return std::less<const SceneInstance*>()(a, b);
    }
};

} // namespace

GroupDirectSolver::GroupDirectSolver(FrameContext& session) : m_session(&session) {}

bool GroupDirectSolver::build(ArrayView<const LightEntry> lights) {
    m_groups.clear();
    for (const LightEntry& entry : lights) {
        entry.light->groupIndex = -1;
        entry.light->indexInGroup = -1;
    }
    m_lights = Detail::buildWeightedLights(lights, *m_session);
    m_cumulative = Detail::runningSumsOf(m_lights);

    std::map<const SceneInstance*, std::vector<Abstract::Light*>, InstanceOrder> byInstance;
    for (const WeightedLight& entry : m_lights) {
        byInstance[entry.light->instance].push_back(entry.light);
    }
    for (const auto& [instance, members] : byInstance) {
        if (members.size() > 1 && instance) {
            LightGroupEntry group;
            group.lights = members;
            double power = 0.0;
            Dir sum(0.f, 0.f, 0.f);
            for (const Abstract::Light* light : members) {
                power += double(light->selectionPower());
                sum += Dir(light->position().asFloat4() & xyzMask());
            }
            group.power = float(power);
            group.center = Pos((sum / float(members.size())).asFloat4());
            m_groups.push_back(std::move(group));
            continue;
        }
        for (Abstract::Light* light : members) {
            LightGroupEntry group;
            group.singleLight = light;
            group.lights.push_back(light);
            m_groups.push_back(std::move(group));
        }
    }
    for (std::size_t g = 0; g < m_groups.size(); ++g) {
        const std::vector<Abstract::Light*>& members = m_groups[g].lights;
        for (std::size_t j = 0; j < members.size(); ++j) {
            members[j]->groupIndex = std::int32_t(g);
            members[j]->indexInGroup = std::int32_t(j);
        }
    }

    if (Stats* stats = m_session->statistics()) {
        stats->setSceneCounter(IStats::LIGHT_GROUPS, std::uint64_t(m_groups.size()));
    }
    m_fractions = Detail::StrategyFractions::read(m_session->frameSettings(), std::int64_t(m_groups.size()));
    return true;
}

float GroupDirectSolver::groupEstimate(const LightGroupEntry& group, float time, const Pos& p,
                                       const Dir& n) const {
    if (group.singleLight) {
        return group.singleLight->estimateIrradiance(time, p, n);
    }
    const Dir d = group.center - p;
    const float r = 1.f / std::sqrt(d.lengthSquared() + 1e-6f);
    // The unnormalised cosine keeps a floor of 0.2 in scene units: a group behind the receiver
    // stays pickable.
    return std::max(dot(d, n), 0.2f) * group.power * r * r * r;
}

float GroupDirectSolver::fillEstimates(float time, const Pos& position, const Dir& normal,
                                       LightEstimateCache& cache) const {
    return Detail::fillRunningSums(cache, int(m_groups.size()), [&](int g) {
        return groupEstimate(m_groups[std::size_t(g)], time, position, normal);
    });
}

float GroupDirectSolver::probabilityOf(int i, int g, const LightEstimateCache& cache,
                                       float estimateTotal) const {
    const float m = float(m_groups[std::size_t(g)].lights.size());
    const float groupCount = float(m_groups.size());
    float q = m_fractions.uniform / (groupCount * m) + m_lights[std::size_t(i)].weight * m_fractions.global;
    if (m_fractions.picksLocally()) {
        q += m_fractions.local * Detail::runningSumStep(cache.estimates, g) / (m * estimateTotal);
    }
    return q;
}

float GroupDirectSolver::pickProbability(float time, const Pos& position, const Dir& normal, int,
                                         const Abstract::Light& light, LightEstimateCache& cache) const {
    const int g = light.groupIndex;
    const int i = Detail::entryOf(m_lights, light);
    if (i < 0 || g < 0 || g >= int(m_groups.size())) {
        return 1.f;
    }
    const float total = m_fractions.picksLocally() ? fillEstimates(time, position, normal, cache) : 1.f;
    return probabilityOf(i, g, cache, total);
}

int GroupDirectSolver::sampleLights(const LightSampleBatch& batch, int count,
                                    LightEstimateCache& cache) const {
    if (m_lights.empty() || count <= 0) {
        return 0;
    }
    count = std::min(count, MAX_BATCH);
    const int groupCount = int(m_groups.size());
    const float total =
        m_fractions.picksLocally() ? fillEstimates(batch.time, batch.position, batch.normal, cache) : 1.f;

    return Detail::sampleByStrategy<MAX_BATCH>(batch, count, m_fractions, [&](int strategy, float& u0, float& u1) {
        int i;
        if (strategy == 1) {
            i = Detail::pickRunningSum(m_cumulative.data(), int(m_cumulative.size()), u1);
        } else {
            const int g = strategy == 0 ? Detail::pickRunningSum(cache.estimates, groupCount, u1)
                                        : Detail::pickUniform(groupCount, u1);
            const LightGroupEntry& group = m_groups[std::size_t(g)];
            i = group.lights[std::size_t(Detail::pickUniform(int(group.lights.size()), u0))]->solverIndex;
        }
        const Abstract::Light* light = m_lights[std::size_t(i)].light;
        return Detail::LightPick{0.f, 0.f, probabilityOf(i, light->groupIndex, cache, total), i, light};
    });
}

} // namespace Velmix
