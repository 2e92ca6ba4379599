#include "core/directLighting/GroupDirectSolverNew.h"

#include "base/image/ies/DirectionDistribution.h"
#include "core/api/IStats.h"
#include "core/core/RenderSession.h"
#include "core/core/Stats.h"
#include "core/directLighting/LightEstimateCache.h"
#include "core/directLighting/LightSampleBatch.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/lights/Light.h"
#include "core/scene/lights/LightMath.h"
#include "core/scene/materials/Material.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace Velmix {

namespace {

struct PickRecord {
    float u0;
    float u1;
    float probability;
    int light;
};

Dir absolute(const Dir& d) {
    return Dir(abs(d.asFloat4()));
}

float dotAbs(const Dir& a, const Dir& b) {
    return dot(absolute(a), b);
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

/// The cosine lobe of the group's emission at cosine x.
float lobe(float x, float exponent, bool distribution) {
    x = std::clamp(x, 0.f, 1.f);
    if (distribution) {
        return std::max((2.f * exponent + 2.f) * std::pow(x, exponent), 0.01f);
    }
    return exponent == 0.f ? x : (exponent + 1.f) * std::pow(x, exponent + 1.f);
}

} // namespace

GroupDirectSolverNew::GroupDirectSolverNew(RenderSession& session) : m_session(&session) {}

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
    m_fractions = Detail::StrategyFractions::read(*m_session->settings(), m_session->logger(), groupCount);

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

    const Dir lo(directions.minimum & xyzMask());
    const Dir hi(directions.maximum & xyzMask());
    if (lo.x() == hi.x() && lo.y() == hi.y() && lo.z() == hi.z()) {
        group.coneAxis = lo;
        group.coneCos = 1.f;
    } else {
        const float n = (lo + hi).lengthSquared();
        const float d = (hi - lo).lengthSquared();
        if (n >= 0.01f) {
            const float length = std::sqrt(n);
            group.coneAxis = (lo + hi) / length;
            group.coneCos = std::clamp(((n - d) * 0.25f + 1.f) / length, -1.f, 1.f);
        } else {
            group.coneAxis = Dir(0.f, 0.f, 1.f);
            group.coneCos = -1.f;
        }
    }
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
        const float b = group.singleLight->irradianceForNormal(time, p, n, mode);
        return std::isfinite(b) ? b : -1.f;
    }
    if (group.plane().excludes(p, group.center, group.halfExtent)) {
        return -1.f;
    }

    // Cosine at the receiver, bounded over the position box.
    float c = 1.f;
    if (mode == LightSampleBatch::FRONT_ONLY) {
        const Dir toCentre = group.center - p;
        const float e = dot(toCentre, n);
        const float d = e + dotAbs(n, group.halfExtent);
        if (d <= 0.f) {
            return -1.f;
        }
        const Dir f = toCentre - n * e;
        const float h = f.lengthSquared();
        const float o = dotAbs(f, group.halfExtent);
        if (h >= o && h > 0.f) {
            const float r = (h - o) / std::sqrt(h);
            c = d / std::sqrt(r * r + d * d);
        }
    }

    // Cosine at the emitters, bounded over the emission cone and the box of emission centres.
    const Dir v = group.emissionCenterMid - p;
    float h = 1.f;
    if (group.coneCos >= -0.5f) {
        const auto towards = [&](const Dir& axis) {
            const float j = dotAbs(axis, group.emissionCenterHalfExtent);
            const float mAxis = dot(-v, axis);
            if (j + mAxis <= 0.f) {
                return 0.f;
            }
            const Dir s = -v - axis * mAxis;
            const float pp = s.lengthSquared();
            const float q = dotAbs(s, group.emissionCenterHalfExtent);
            if (pp >= q && pp > 0.f) {
                const float r = (pp - q) / std::sqrt(pp);
                return (j + mAxis) / std::sqrt(r * r + (j + mAxis) * (j + mAxis));
            }
            return 1.f;
        };
        h = towards(group.coneAxis);
        if (h >= group.coneCos) {
            h = 1.f;
        } else if (group.flags & LightGroupInfo::TWO_SIDED) {
            const float back = towards(-group.coneAxis);
            h = back >= group.coneCos ? 1.f : std::max(h, back);
        }
        if (h < group.coneCos) {
            if (group.coneCos > 0.999999f) {
                if (!(h > 0.f)) {
                    return -1.f;
                }
            } else {
                h = std::sqrt(std::max((1.f - h * h) * group.coneSin2, 0.f)) + h * group.coneCos;
                if (h < -0.001f) {
                    return -1.f;
                }
                h = std::max(h, 0.f);
            }
        }
    }

    // Lobe of the emission.
    const bool distribution = group.flags & LightGroupInfo::DIRECTION_DISTRIBUTION;
    const float x = group.exponent;
    const float v2 = v.lengthSquared();
    float k;
    if (v2 > 8.f * group.emissionCenterHalfExtent.lengthSquared()) {
        if (h > 0.999999f) {
            k = distribution ? 2.f * x + 2.f : x + 1.f;
        } else if (distribution) {
            k = h > 0.f ? lobe(h, x, true) : 0.f;
        } else {
            k = lobe(h, x, false);
        }
    } else {
        const float a = v2 > 0.f ? std::max(-dot(v, group.coneAxis) / std::sqrt(v2), 0.f) : 1.f;
        k = 0.5f * (lobe(a, x, distribution) + lobe(h, x, distribution));
    }

    const Dir outside(max(abs(v.asFloat4()) - group.emissionCenterHalfExtent.asFloat4(), Float4(0.f)) &
                      xyzMask());
    const float q = std::max(0.5f * (outside.lengthSquared() + v2), 1e-6f);
    const float b = c * group.power * k / q;
    return std::isfinite(b) ? b : -1.f;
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
    const auto uniformPick = [&] {
        const float scaled = float(m) * u;
        const int k = std::min(int(scaled), m - 1);
        u = std::min(scaled - float(k), Detail::ONE_MINUS_EPSILON);
        return k;
    };
    if (group.flags & LightGroupInfo::UNIFORM) {
        j = uniformPick();
    } else {
        const float y = m_fractions.global;
        if (y > u) {
            u = std::min(u / y, Detail::ONE_MINUS_EPSILON);
            j = Detail::pickRunningSum(group.inGroupCdf.data(), m, u);
        } else {
            u = std::min((u - y) / (1.f - y), Detail::ONE_MINUS_EPSILON);
            j = uniformPick();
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

    PickRecord records[MAX_BATCH];
    for (int k = 0; k < count; ++k) {
        float u0 = batch.randoms[k].x;
        float u1 = batch.randoms[k].y;
        const int g = Detail::pickRunningSum(table, groupCount, u1);
        const float share = Detail::runningSumStep(table, g) * scale;
        const LightGroupInfo& group = m_groups[std::size_t(g)];
        float inGroup;
        const int j = pickInGroup(group, u0, inGroup);
        records[k] = PickRecord{u0, u1, share * inGroup, group.lights[std::size_t(j)]->solverIndex};
    }
    std::sort(records, records + count,
              [](const PickRecord& a, const PickRecord& b) { return a.light < b.light; });

    Vector2 pairs[MAX_BATCH];
    LightSampleBatch run = batch;
    int written = 0;
    for (int start = 0; start < count;) {
        const int i = records[start].light;
        int end = start + 1;
        while (end < count && records[end].light == i) {
            ++end;
        }
        const Abstract::Light& light = *m_lights[std::size_t(i)].light;
        if (light.illuminates(batch.receiverInstanceValue)) {
            for (int k = start; k < end; ++k) {
                pairs[k] = Vector2(records[k].u0, records[k].u1);
            }
            run.randoms = pairs + start;
            const int made = light.sampleIllumination(run, end - start);
            for (int k = 0; k < made; ++k) {
                run.radianceAndPdf[k].set(3, run.radianceAndPdf[k][3] * records[start + k].probability);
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

} // namespace Velmix
