#include "core/renderers/PpmRenderer.h"

#include "core/api/LogMessage.h"
#include "core/api/Logger.h"
#include "core/common/Stats.h"
#include "core/common/SteadyClock.h"
#include "core/directLighting/DirectLightingCore.h"
#include "core/gi/photonMap/PhotonMapGiSolver.h"
#include "core/shading/ShadingCore.h"
#include "core/structs/FrameContext.h"

#include <limits>

namespace Velmix {

PpmRenderer::PpmRenderer(FrameContext& s) : SolverPassRenderer(s) {}

PpmRenderer::~PpmRenderer() = default;

void PpmRenderer::run() {
    Abstract::Logger* logger = session->logger();
    if (logger) {
        logger->setProgress(0.f);
    }
    shadingEnabled = true;
    if (!(session->directLighting().totalPower > 1e-6f)) {
        if (logger) {
            logger->log(LogMessage(LogMessage::WARNING, LogMessage::NO_CODE,
                                   u"The scene has no light sources with emission: progressive photon mapping renders nothing",
                                   String()));
        }
        return;
    }
    if (!preparePixels()) {
        return;
    }
    const FrameSettings& settings = session->frameSettings();
    const std::int64_t n = std::int64_t(pixels.size());
    const std::int64_t perIteration = std::int64_t(std::max(settings.gi.ppmPtSamplesPerIter, 1)) * n;
    PhotonMapParameters params;
    params.emittedCount = std::uint32_t(std::max(settings.gi.ppmPhotonsPerIter, 1));
    params.lookupCount = PhotonMapGiSolver::LOOKUP_LIMIT;
    params.storeDirect = true;
    params.filter = settings.gi.photonsFilter;
    params.reportProgress = false;
    params.showPrevisualization = false;
    params.progressive = true;
    params.initialRadius = settings.gi.ppmInitialRadius;
    params.alpha = settings.gi.ppmAlpha;

    const int passLimit = settings.progressive.passLimit;
    const std::int64_t total = std::int64_t(passLimit) * perIteration;
    m_timeLimitMs = settings.progressive.timeLimit;
    m_startClock = steadyMilliseconds();
    const std::int64_t deadline = m_timeLimitMs > 0 ? m_startClock + m_timeLimitMs : std::numeric_limits<std::int64_t>::max();
    m_solver = SharedPtr<PhotonMapGiSolver>(new PhotonMapGiSolver(*session, params));
    session->shadingCore()->installSolver(m_solver);
    Stats* stats = session->statistics();

    std::int64_t done = 0;
    for (int j = 0; session->isRunning(); ++j) {
        if ((passLimit != 0 && j >= passLimit) || steadyMilliseconds() > deadline) {
            return;
        }
        const int iteration = int(stats ? stats->getCounter(IStats::PASSES) : 0) + 1;
        logPass("[Iteration " + toString(iteration) + "] Computing photon map");
        m_solver->precompute();
        if (steadyMilliseconds() > deadline || !session->isRunning()) {
            return;
        }
        logPass("[Iteration " + toString(iteration) + "] Path tracing");
        renderSlots(perIteration, done, total);
        done += perIteration;
        if (steadyMilliseconds() > deadline || !session->isRunning()) {
            return;
        }
        if (stats) {
            stats->addCounter(0, IStats::PASSES, 1);
        }
    }
}

} // namespace Velmix
