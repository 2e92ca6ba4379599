#include "core/directLighting/CombinedDirectSolver.h"

#include "core/core/RenderSession.h"
#include "core/directLighting/LightEstimateCache.h"
#include "core/directLighting/LightSampleBatch.h"
#include "core/scene/lights/Light.h"
#include "core/scene/lights/LightMath.h"

#include <algorithm>

namespace Velmix {

namespace {

struct PickRecord {
    float u0;
    float u1;
    int light;
};

} // namespace

CombinedDirectSolver::CombinedDirectSolver(RenderSession& session) : m_session(&session) {}

bool CombinedDirectSolver::build(ArrayView<const LightEntry> lights) {
    m_lights = Detail::buildWeightedLights(lights, *m_session);
    m_cumulative.clear();
    for (const WeightedLight& entry : m_lights) {
        m_cumulative.push_back(entry.cumulative);
    }
    m_fractions = Detail::StrategyFractions::read(*m_session->settings(), m_session->logger(),
                                                  std::int64_t(m_lights.size()));
    return true;
}

float CombinedDirectSolver::fillEstimates(float time, const Pos& position, const Dir& normal,
                                          LightEstimateCache& cache) const {
    const int n = int(m_lights.size());
    if (cache.count == 0) {
        float running = 0.f;
        for (int i = 0; i < n; ++i) {
            running += m_lights[std::size_t(i)].light->estimateIrradiance(time, position, normal);
            cache.estimates[i] = running;
        }
        if (cache.estimates[n - 1] < 1e-6f) {
            cache.estimates[n - 1] = 1e-6f;
        }
        cache.count = n;
    }
    return cache.estimates[n - 1];
}

float CombinedDirectSolver::probabilityOf(int i, const LightEstimateCache& cache, float estimateTotal) const {
    float q =
        m_fractions.uniform / float(m_lights.size()) + m_lights[std::size_t(i)].weight * m_fractions.global;
    if (m_fractions.picksLocally()) {
        q += m_fractions.local * Detail::runningSumStep(cache.estimates, i) / estimateTotal;
    }
    return q;
}

float CombinedDirectSolver::pickProbability(float time, const Pos& position, const Dir& normal, int,
                                            const Abstract::Light& light, LightEstimateCache& cache) const {
    const int i = light.solverIndex;
    if (m_lights.empty() || i < 0 || i >= int(m_lights.size()) || m_lights[std::size_t(i)].light != &light) {
        return 1.f;
    }
    const float total = m_fractions.picksLocally() ? fillEstimates(time, position, normal, cache) : 1.f;
    return probabilityOf(i, cache, total);
}

int CombinedDirectSolver::sampleLights(const LightSampleBatch& batch, int count,
                                       LightEstimateCache& cache) const {
    if (m_lights.empty() || count <= 0) {
        return 0;
    }
    count = std::min(count, MAX_BATCH);
    const int n = int(m_lights.size());
    const bool local = m_fractions.picksLocally();
    const float total = local ? fillEstimates(batch.time, batch.position, batch.normal, cache) : 1.f;

    PickRecord records[MAX_BATCH];
    for (int k = 0; k < count; ++k) {
        float u0 = batch.randoms[k].x;
        float u1 = batch.randoms[k].y;
        int i;
        switch (m_fractions.choose(u0)) {
        case 0:
            i = Detail::pickRunningSum(cache.estimates, n, u1);
            break;
        case 1:
            i = Detail::pickRunningSum(m_cumulative.data(), n, u1);
            break;
        default: {
            const float scaled = float(n) * u1;
            i = std::min(int(scaled), n - 1);
            u1 = std::min(scaled - float(i), Detail::ONE_MINUS_EPSILON);
            break;
        }
        }
        records[k] = PickRecord{u0, u1, i};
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
        for (int k = start; k < end; ++k) {
            pairs[k] = Vector2(records[k].u0, records[k].u1);
        }
        const Abstract::Light& light = *m_lights[std::size_t(i)].light;
        if (light.illuminates(batch.receiverInstanceValue)) {
            run.randoms = pairs + start;
            const int made = light.sampleIllumination(run, end - start);
            const float q = probabilityOf(i, cache, total);
            for (int k = 0; k < made; ++k) {
                run.radianceAndPdf[k].set(3, run.radianceAndPdf[k][3] * q);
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
