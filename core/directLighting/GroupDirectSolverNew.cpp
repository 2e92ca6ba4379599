#include "core/directLighting/GroupDirectSolverNew.h"

#include "base/image/ies/DirectionDistribution.h"
#include "core/api/IStats.h"
#include "core/common/Stats.h"
#include "core/directLighting/IrradianceBound.h"
#include "core/structs/LightEstimateCache.h"
#include "core/directLighting/lightCuts/LightCone.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/lights/Light.h"
#include "core/scene/lights/LightMath.h"
#include "core/scene/materials/Material.h"
#include "core/structs/FrameContext.h"
#include "core/structs/LightSampleBatch.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace Velmix {

namespace {

/// A bound as the estimates keep it: too large a number is still a light (capped), what is not
/// a number or negative says nothing can be told: -1.
float boundOf(float b) {
    return b >= 0.f ? std::min(b, Detail::LARGEST_BOUND) : -1.f;
}

/// One group being formed: its lights in list order and what orders it among the others.
struct GroupSlot {
    SceneInstance* instance = nullptr;
    /// Position of the group's first light in the weighted list.
    int first = 0;
    std::vector<const WeightedLight*> members;
};

/// Groups without instance (environment and host lights) first, then by instance id (compared
/// unsigned; address for equal ids), then by the first appearance of the group's material in the
/// list. Every slot has its own first appearance, so this is a total order.
bool slotBefore(const GroupSlot& a, const GroupSlot& b) {
    if ((a.instance == nullptr) != (b.instance == nullptr)) {
        return a.instance == nullptr;
    }
    if (a.instance && a.instance != b.instance) {
        const auto idA = std::uint64_t(a.instance->getId());
        const auto idB = std::uint64_t(b.instance->getId());
        if (idA != idB) {
            return idA < idB;
        }
        return std::less<const SceneInstance*>()(a.instance, b.instance);
    }
    return a.first < b.first;
}

} // namespace

GroupDirectSolverNew::GroupDirectSolverNew(FrameContext& session) : m_session(&session) {}

bool GroupDirectSolverNew::build(ArrayView<const LightEntry> lights) {
    m_groups.clear();
    m_groupCdf.clear();
    m_groupProbability.clear();
    m_inverseNonLocalTotal = 0.f;
    for (const LightEntry& entry : lights) {
        entry.light->groupIndex = -1;
        entry.light->indexInGroup = -1;
    }
    m_lights = Detail::buildWeightedLights(lights, *m_session);

    // Lights of one instance and material form one group; lights without instance one group each.
    std::vector<GroupSlot> slots;
    std::map<std::pair<SceneInstance*, const Abstract::Material*>, std::size_t> slotOf;
    for (std::size_t i = 0; i < m_lights.size(); ++i) {
        const WeightedLight& entry = m_lights[i];
        SceneInstance* instance = entry.light->instance;
        std::size_t s;
        if (!instance) {
            s = slots.size();
            slots.push_back(GroupSlot{nullptr, int(i), {}});
        } else {
            const auto found = slotOf.try_emplace({instance, entry.light->material}, slots.size());
            s = found.first->second;
            if (found.second) {
                slots.push_back(GroupSlot{instance, int(i), {}});
            }
        }
        slots[s].members.push_back(&entry);
    }
    if (slots.size() > std::size_t(Detail::LOCAL_PICKING_LIMIT)) {
        return false;
    }
    std::sort(slots.begin(), slots.end(), slotBefore);

    std::vector<double> groupWeights;
    for (const GroupSlot& slot : slots) {
        LightGroupInfo group;
        if (!slot.instance) {
            Abstract::Light* light = slot.members.front()->light;
            group.singleLight = light;
            group.lights.push_back(light);
            group.inGroupCdf.push_back(slot.members.front()->weight);
            group.inGroupUniformProbability = 1.f;
            group.flags = LightGroupInfo::UNIFORM;
            group.power = light->selectionPower();
        } else {
            group = makeBoundedGroup(slot.members);
        }
        const int g = int(m_groups.size());
        for (std::size_t j = 0; j < group.lights.size(); ++j) {
            group.lights[j]->groupIndex = g;
            group.lights[j]->indexInGroup = int(j);
        }
        groupWeights.push_back(double(group.inGroupCdf.back()));
        m_groups.push_back(std::move(group));
    }

    const int groupCount = int(m_groups.size());
    if (Stats* stats = m_session->statistics()) {
        stats->setSceneCounter(IStats::LIGHT_GROUPS, std::uint64_t(groupCount));
    }
    m_fractions = Detail::StrategyFractions::read(m_session->frameSettings(), groupCount);

    double running = 0.0;
    for (int g = 0; g < groupCount; ++g) {
        running += groupWeights[std::size_t(g)] * double(m_fractions.global) +
                   double(m_fractions.uniform) / double(groupCount);
        m_groupCdf.push_back(float(running));
        LightGroupInfo& group = m_groups[std::size_t(g)];
        const float last = group.inGroupCdf.back();
        for (float& value : group.inGroupCdf) {
            value = (group.flags & LightGroupInfo::UNIFORM) || !(last > 0.f)
                        ? std::numeric_limits<float>::quiet_NaN()
                        : value / last;
        }
        if (!(group.flags & LightGroupInfo::UNIFORM) && !(last > 0.f)) {
            group.flags |= LightGroupInfo::UNIFORM;
        }
        group.prepare();
    }
    m_groupProbability.assign(std::size_t(groupCount), 0.f);
    if (groupCount > 0) {
        const float last = m_groupCdf.back();
        if (!(last > 0.f)) {
            std::fill(m_groupCdf.begin(), m_groupCdf.end(), 0.f);
        } else {
            const float scale = (m_fractions.uniform + m_fractions.global) / last;
            for (float& value : m_groupCdf) {
                value *= scale;
            }
            for (int g = 0; g < groupCount; ++g) {
                m_groupProbability[std::size_t(g)] = Detail::runningSumStep(m_groupCdf.data(), g);
            }
            m_inverseNonLocalTotal = m_groupCdf.back() > 0.f ? 1.f / m_groupCdf.back() : 0.f;
        }
    }
    return true;
}

LightGroupInfo
GroupDirectSolverNew::makeBoundedGroup(const std::vector<const WeightedLight*>& members) const {
    LightGroupInfo group;
    const int m = int(members.size());
    double power = 0.0;
    double running = 0.0;
    for (const WeightedLight* entry : members) {
        group.lights.push_back(entry->light);
        power += double(entry->light->selectionPower());
        running += double(entry->weight);
        group.inGroupCdf.push_back(float(running));
    }
    group.power = float(power);

    // Lights of (nearly) equal power are picked uniformly.
    const float p0 = members.front()->light->selectionPower();
    bool uniform = true;
    for (const WeightedLight* entry : members) {
        const float pj = entry->light->selectionPower();
        if (!(std::fabs(p0 - pj) / std::max({std::fabs(p0), std::fabs(pj), 1e-6f}) < 0.02f)) {
            uniform = false;
            break;
        }
    }
    if (uniform) {
        group.flags |= LightGroupInfo::UNIFORM;
    }

    BBox positions;
    BBox directions;
    BBox centres;
    std::vector<BBox> ownPositions;
    std::vector<BBox> ownDirections;
    std::vector<BBox> ownCentres;
    for (const WeightedLight* entry : members) {
        const Abstract::Light& light = *entry->light;
        ownPositions.push_back(light.bounds(-1.f));
        ownDirections.push_back(light.directionBounds(-1.f, 1));
        ownCentres.push_back(light.hasEmissionCenter() ? light.emissionCenterBounds(-1.f)
                                                       : ownPositions.back());
        positions.grow(ownPositions.back());
        directions.grow(ownDirections.back());
        centres.grow(light.hasEmissionCenter() ? ownCentres.back() : positions);
    }
    positions.minimum -= Float4(1e-6f);
    positions.maximum += Float4(1e-6f);
    group.center = Pos((positions.minimum + positions.maximum) * 0.5f & xyzMask());
    group.halfExtent = Dir((positions.maximum - positions.minimum) * 0.5f & xyzMask());
    group.emissionCenterMid = Pos((centres.minimum + centres.maximum) * 0.5f & xyzMask());
    group.emissionCenterHalfExtent = Dir((centres.maximum - centres.minimum) * 0.5f & xyzMask());

    // A common emission plane: every light emits into (nearly) the same half-space; the plane
    // widens by the lights' tilts against each other and against their emission directions.
    EmissionPlane plane;
    for (int j = 0; j < m; ++j) {
        const std::size_t k = std::size_t(j);
        const EmissionPlane own =
            EmissionPlane::ofLight(*members[k]->light, ownPositions[k], ownDirections[k], ownCentres[k]);
        const Pos ownCentre = ownPositions[k].centre();
        plane = j == 0 ? EmissionPlane::merge(own, ownCentre, own, ownCentre, group.center)
                       : EmissionPlane::merge(plane, group.center, own, ownCentre, group.center);
        if (!plane.exists) {
            break;
        }
    }
    if (plane.exists) {
        group.planePoint = plane.point;
        group.planeNormal = plane.normal;
        group.planeSlack = plane.slack;
    }

    const Detail::LightCone cone = Detail::coneOfDirectionBox(directions);
    group.coneAxis = Dir(cone.axis & xyzMask());
    group.coneCos = cone.cos;
    group.coneSin2 = 1.f - group.coneCos * group.coneCos;
    group.inGroupUniformProbability = 1.f / float(m);

    if (const Abstract::Material* material = members.front()->light->material) {
        const MtlEmissionParams& emission = material->properties.emission;
        if (emission.twosided) {
            group.flags |= LightGroupInfo::TWO_SIDED;
        }
        if (emission.ies) {
            group.flags |= LightGroupInfo::DIRECTION_DISTRIBUTION;
            const float c = emission.ies->getMeanCosine(emission.ies->getPrincipalDirection());
            const float exponent = (1.f - 2.f * c) / (c - 1.f);
            group.exponent = std::isfinite(exponent) ? std::max(exponent, 0.f) : 0.f;
            const Dir hemisphere = emission.ies->getHemisphereDirection();
            if (Detail::isZero(hemisphere)) {
                group.flags |= LightGroupInfo::TWO_SIDED;
            }
        } else {
            group.exponent = std::pow(emission.glossiness, 10.f) * 9999.f;
        }
    }
    return group;
}

float GroupDirectSolverNew::groupBound(const LightGroupInfo& group, float time, const Pos& p, const Dir& n,
                                       int mode) const {
    if (group.singleLight) {
        return boundOf(group.singleLight->irradianceForNormal(time, p, n, mode));
    }
    const LightGroupInfo::Prepared& prepared = group.prepared;
    if (prepared.plane.exists &&
        prepared.plane.excludes(p, group.center, prepared.planeNegatedSlack, prepared.planeAllowance)) {
        return -1.f;
    }
    const float c = Detail::receiverCosineBound(group.center, group.halfExtent, p, n, mode);
    if (c < 0.f) {
        return -1.f;
    }
    const Dir v = group.emissionCenterMid - p;
    const Dir& centreHalf = group.emissionCenterHalfExtent;
    const float h = Detail::emitterCosineBound(group.coneAxis, prepared.coneReach, group.coneCos, group.coneSin2,
                                               group.flags & LightGroupInfo::TWO_SIDED, v, centreHalf);
    if (h < 0.f) {
        return -1.f;
    }
    const float v2 = v.lengthSquared();
    const float k = Detail::lobeBound(h, Detail::centreCosine(group.coneAxis, v, v2),
                                      Detail::isNear(v2, prepared.nearLimit), group.exponent,
                                      group.flags & LightGroupInfo::DIRECTION_DISTRIBUTION);
    return boundOf(c * group.power * k / Detail::meanSquaredDistance(v, v2, centreHalf));
}

void GroupDirectSolverNew::fillEstimates(float time, const Pos& position, const Dir& normal, int mode,
                                         LightEstimateCache& cache) const {
    if (cache.count != 0) {
        return;
    }
    const int groupCount = int(m_groups.size());
    float sum = 0.f;
    for (int g = 0; g < groupCount; ++g) {
        const float b = groupBound(m_groups[std::size_t(g)], time, position, normal, mode);
        cache.estimates[g] = b;
        if (b > 0.f) {
            sum += b;
        }
    }
    const float w = sum > 0.f ? m_fractions.local / sum : m_fractions.local;
    float running = 0.f;
    for (int g = 0; g < groupCount; ++g) {
        const float b = cache.estimates[g];
        if (b >= 0.f) {
            running += m_groupProbability[std::size_t(g)] + b * w;
        }
        cache.estimates[g] = running;
    }
    if (running > 0.f && running < 1e-6f) {
        cache.estimates[groupCount - 1] = running = 1e-6f;
    }
    cache.count = groupCount;
    cache.inverseTotal = running > 0.f ? 1.f / running : 0.f;
}

float GroupDirectSolverNew::inGroupProbability(const LightGroupInfo& group, int j) const {
    if (group.flags & LightGroupInfo::UNIFORM) {
        return group.inGroupUniformProbability;
    }
    const float y = m_fractions.global;
    return (1.f - y) * group.inGroupUniformProbability +
           y * Detail::runningSumStep(group.inGroupCdf.data(), j);
}

int GroupDirectSolverNew::pickInGroup(const LightGroupInfo& group, float& u, float& probability) const {
    const int m = int(group.lights.size());
    int j;
    if (group.flags & LightGroupInfo::UNIFORM) {
        j = Detail::pickUniform(m, u);
    } else {
        const float y = m_fractions.global;
        if (y > u) {
            u = std::min(u / y, Detail::ONE_MINUS_EPSILON);
            j = Detail::pickRunningSum(group.inGroupCdf.data(), m, u);
        } else {
            u = std::min((u - y) / (1.f - y), Detail::ONE_MINUS_EPSILON);
            j = Detail::pickUniform(m, u);
        }
    }
    probability = inGroupProbability(group, j);
    return j;
}

float GroupDirectSolverNew::pickProbability(float time, const Pos& position, const Dir& normal, int mode,
                                            const Abstract::Light& light, LightEstimateCache& cache) const {
    const int g = light.groupIndex;
    if (m_lights.empty() || g < 0 || g >= int(m_groups.size())) {
        return 1.f;
    }
    const LightGroupInfo& group = m_groups[std::size_t(g)];
    const int j = light.indexInGroup;
    if (j < 0 || j >= int(group.lights.size()) || group.lights[std::size_t(j)] != &light) {
        return 1.f;
    }
    float share;
    if (!m_fractions.picksLocally()) {
        share = m_groupProbability[std::size_t(g)] * m_inverseNonLocalTotal;
    } else {
        fillEstimates(time, position, normal, mode, cache);
        if (!(cache.estimates[m_groups.size() - 1] > 0.f)) {
            return 0.f;
        }
        share = Detail::runningSumStep(cache.estimates, g) * cache.inverseTotal;
    }
    return share * inGroupProbability(group, j);
}

int GroupDirectSolverNew::sampleLights(const LightSampleBatch& batch, int count,
                                       LightEstimateCache& cache) const {
    if (m_lights.empty() || count <= 0) {
        return 0;
    }
    count = std::min(count, MAX_BATCH);
    const int groupCount = int(m_groups.size());
    const float* table;
    float scale;
    if (!m_fractions.picksLocally()) {
        table = m_groupCdf.data();
        scale = m_inverseNonLocalTotal;
    } else {
        fillEstimates(batch.time, batch.position, batch.normal, batch.hemisphereMode, cache);
        table = cache.estimates;
        scale = cache.inverseTotal;
    }
    if (!(table[groupCount - 1] > 0.f)) {
        return 0;
    }

    Detail::LightPick picks[MAX_BATCH];
    for (int k = 0; k < count; ++k) {
        float u0 = batch.randoms[k].x;
        float u1 = batch.randoms[k].y;
        const int g = Detail::pickRunningSum(table, groupCount, u1);
        const float share = Detail::runningSumStep(table, g) * scale;
        const LightGroupInfo& group = m_groups[std::size_t(g)];
        float inGroup;
        const Abstract::Light* light = group.lights[std::size_t(pickInGroup(group, u0, inGroup))];
        picks[k] = Detail::LightPick{u0, u1, share * inGroup, light->solverIndex, light};
    }
    return Detail::sampleByLight(batch, picks, count);
}

} // namespace Velmix
