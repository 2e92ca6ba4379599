#include "core/directLighting/CombinedDirectSolver.h"

#include "core/structs/LightEstimateCache.h"
#include "core/scene/lights/Light.h"
#include "core/scene/lights/LightMath.h"
#include "core/structs/FrameContext.h"
#include "core/structs/LightSampleBatch.h"

#include <algorithm>

namespace Velmix {

CombinedDirectSolver::CombinedDirectSolver(FrameContext& session) : m_session(&session) {}

bool CombinedDirectSolver::build(ArrayView<const LightEntry> lights) {
    m_lights = Detail::buildWeightedLights(lights, *m_session);
    m_cumulative = Detail::runningSumsOf(m_lights);
    m_fractions = Detail::StrategyFractions::read(m_session->frameSettings(), std::int64_t(m_lights.size()));
    return true;
}

float CombinedDirectSolver::fillEstimates(float time, const Pos& position, const Dir& normal,
                                          LightEstimateCache& cache) const {
    return Detail::fillRunningSums(cache, int(m_lights.size()), [&](int i) {
        return m_lights[std::size_t(i)].light->estimateIrradiance(time, position, normal);
    });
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
    const int i = Detail::entryOf(m_lights, light);
    if (i < 0) {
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
    const float total =
        m_fractions.picksLocally() ? fillEstimates(batch.time, batch.position, batch.normal, cache) : 1.f;

    return Detail::sampleByStrategy<MAX_BATCH>(batch, count, m_fractions, [&](int strategy, float&, float& u1) {
        int i;
        switch (strategy) {
        case 0:
            i = Detail::pickRunningSum(cache.estimates, n, u1);
            break;
        case 1:
            i = Detail::pickRunningSum(m_cumulative.data(), n, u1);
            break;
        default:
            i = Detail::pickUniform(n, u1);
            break;
        }
        return Detail::LightPick{0.f, 0.f, probabilityOf(i, cache, total), i, m_lights[std::size_t(i)].light};
    });
}

} // namespace Velmix
