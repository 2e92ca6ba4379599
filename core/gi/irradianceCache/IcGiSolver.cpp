#include "core/gi/irradianceCache/IcGiSolver.h"

#include "base/common/AutoPtr.h"
#include "base/geometry/ColorSpaces.h"
#include "base/io/FileSystem.h"
#include "base/thread/Scheduler.h"
#include "core/api/IStats.h"
#include "core/api/LogMessage.h"
#include "core/api/Logger.h"
#include "core/api/PixelRect.h"
#include "core/cameras/Camera.h"
#include "core/common/Stats.h"
#include "core/common/SteadyClock.h"
#include "core/components/frameBuffer/FrameBuffer.h"
#include "core/gi/PrecomputeCameraPath.h"
#include "core/gi/irradianceCache/IcCacheFile.h"
#include "core/randomSamplers/PixelSampler.h"
#include "core/randomSamplers/RandomSampler.h"
#include "core/scene/embree/AsyncEvalMaxThreads.h"
#include "core/shading/ParticleTracer.h"
#include "core/shading/PathState.h"
#include "core/scene/ShadeContext.h"
#include "core/shading/ShadingCore.h"
#include "core/scene/ShadingMath.h"
#include "core/shading/ShadingResult.h"
#include "core/structs/FrameContext.h"
#include "core/structs/TracerConfig.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

namespace Velmix {

using namespace ShadingMath;

namespace {

constexpr TaskPriority PRECOMPUTE_PRIORITY = 2;
/// Albedo means at or below this have nothing for the cache to light.
constexpr float MIN_ALBEDO = 1e-6f;

void logMessage(FrameContext& session, int type, const String& text) {
    if (Abstract::Logger* logger = session.logger()) {
        logger->log(LogMessage(type, LogMessage::NO_CODE, text, String()));
    }
}

Float4 wide(float r, float g, float b) {
    return (linRGB2linWideRGBMatrix * Rgb(r, g, b)).asFloat4() & xyzMask();
}

/// The precomputation's vertex policy: the cache's light at the first surface of each path,
/// added to the preview at the path's pixel.
struct IcPrecomputePolicy {
    IcGiSolverBase& solver;
    IcHemisphereSampler& sampler;
    /// Null without previews.
    FrameBuffer* preview;
    Pixel pixel;

    void onVertex(PathState&, ShadeContext& top, const Float4&) {
        const Float4 out = solver.evalCacheAtVertex(top, sampler);
        if (preview != nullptr) {
            const Rgb linear = linWideRGB2linRGBMatrix * Rgb(out & xyzMask());
            preview->addSample(pixel, linear.asFloat4(), 1.f, 1.f, nullptr);
        }
    }
    void onContinuation(PathState&, bool) {}
    void onPathEnd(PathState&) {}
};

/// Numbers the solvers, so that a worker's render-time sampler is made again for a new solver.
std::atomic<std::uint64_t> g_solverGeneration{0};

} // namespace

template <typename S>
IcGiSolver<S>::IcGiSolver(FrameContext& session)
    : m_session(session), m_params(IcParameters::read(session.frameSettings())), m_cache(session, m_params) {
    m_generation = g_solverGeneration.fetch_add(1) + 1;
}

template <typename S>
IcGiSolver<S>::~IcGiSolver() = default;

template <typename S>
Float4 IcGiSolver<S>::evalCacheAtVertex(ShadeContext& context, IcHemisphereSampler& sampler) {
    Float4 out;
    const BsdfState& state = context.bsdfState;
    const auto side = [&](bool front, const Float4& albedo) {
        Float4 irradiance;
        switch (m_cache.lookup(front, context, &sampler, irradiance)) {
        case IrradianceCache<S>::Answer::INTERPOLATED:
            return m_params.viz == 2 ? irradiance * albedo : Float4();
        case IrradianceCache<S>::Answer::RECORD_MADE:
            return m_params.viz == 2 ? irradiance * albedo : wide(1.f, 0.f, 0.f);
        case IrradianceCache<S>::Answer::REFUSED:
            return wide(0.f, 1.f, 0.f);
        }
        return Float4();
    };
    const Float4 diffuse = rgb(state.diffuse.asFloat4());
    const Float4 translucency = rgb(state.translucency.asFloat4());
    if (mean3(diffuse) > MIN_ALBEDO) {
        out += side(true, diffuse);
    }
    if (mean3(translucency) > MIN_ALBEDO) {
        out += side(false, translucency);
    }
    return out;
}

template <typename S>
bool IcGiSolver<S>::evalGi(ShadeContext& context, ShadingResult& result) const {
    const BsdfState& state = context.bsdfState;
    const Float4 diffuse = rgb(state.diffuse.asFloat4());
    const Float4 translucency = rgb(state.translucency.asFloat4());
    const float diffuseMean = mean3(diffuse);
    const float translucencyMean = mean3(translucency);
    const float glossy = state.nonSpecularAverage - diffuseMean - translucencyMean;
    // The cache holds diffuse light only: points without it, or mostly glossy ones, are traced.
    if (!(diffuseMean > MIN_ALBEDO) && !(translucencyMean > MIN_ALBEDO)) {
        return false;
    }
    if (glossy > 0.5f * state.nonSpecularAverage) {
        return false;
    }
    // A worker measures the records its lookups miss with a sampler of its own, made for this
    // solver on first use.
    thread_local std::uint64_t samplerGeneration = 0;
    thread_local std::unique_ptr<IcHemisphereSampler> sampler;
    if (!sampler || samplerGeneration != m_generation) {
        sampler = std::make_unique<IcHemisphereSampler>(m_session, m_params);
        samplerGeneration = m_generation;
    }
    using Answer = typename IrradianceCache<S>::Answer;
    Float4 front;
    Float4 back;
    bool refused = false;
    if (diffuseMean > MIN_ALBEDO) {
        refused |= m_cache.lookup(true, context, sampler.get(), front) == Answer::REFUSED;
    }
    if (translucencyMean > MIN_ALBEDO) {
        refused |= m_cache.lookup(false, context, sampler.get(), back) == Answer::REFUSED;
    }
    if (refused) {
        // A surface too near refuses a record here (a corner, the foot of an object, the light
        // a glass object gathers onto the floor beneath it): the point is traced.
        return false;
    }
    ShadingCore& core = *m_session.shadingCore();
    core.addLightShaderContributions(context, result);
    core.evalVolumetricGi(1, true, context, result);
    core.evalVolumetricGi(2, false, context, result);
    if (diffuseMean > MIN_ALBEDO) {
        result.indirect[ShadingResult::DIFFUSE] += Rgb(front * diffuse);
    }
    if (translucencyMean > MIN_ALBEDO) {
        result.indirect[ShadingResult::TRANSLUCENCY] += Rgb(back * translucency);
    }
    return true;
}

template <typename S>
void IcGiSolver<S>::precompute() {
    const FrameSettings& s = m_session.frameSettings();
    const bool incremental = s.gi.icIncrementalBuild;
    const FilePath path = IcCacheFile::resolve(s.system.workingDirectory, s.gi.icIncrementalFilename);
    if (incremental && Io::fileExists(path)) {
        // A file that cannot be read ends the frame with its reason; it is not written over.
        std::vector<IcRecord> records = IcCacheFile::load(path);
        const std::int64_t loaded = std::int64_t(records.size());
        const std::int64_t start = steadyMilliseconds();
        m_cache.replaceRecords(std::move(records), true);
        logMessage(m_session, LogMessage::STATISTICS,
                   "ICstruct build time: " + toString(steadyMilliseconds() - start) + "ms");
        if (Stats* stats = m_session.statistics()) {
            stats->addCounter(0, IStats::IC_RECORDS, std::uint64_t(loaded));
        }
    }

    const std::int64_t start = steadyMilliseconds();
    shootPaths();
    m_cache.updateSearchStructure();
    if (Stats* stats = m_session.statistics()) {
        stats->resetCounter(IStats::IC_INTERPOLATIONS);
        stats->resetCounter(IStats::UHD_INTERPOLATIONS);
        stats->resetCounter(IStats::UHD_REJECTED);
    }
    logMessage(m_session, LogMessage::STATISTICS,
               "IC precomputation time: " + toString(steadyMilliseconds() - start) + "ms");

    if (incremental) {
        try {
            IcCacheFile::save(path, m_cache.records().data(), m_cache.recordCount());
        } catch (const Exception& e) {
            // The render goes on with the records in memory; the previous file is unchanged.
            logMessage(m_session, LogMessage::ERROR, e.getMessage());
        }
    }
}

template <typename S>
void IcGiSolver<S>::shootPaths() {
    FrameContext& session = m_session;
    Pixel region[2];
    session.frameSettings().image.region(region);
    const double area = double(region[1].x - region[0].x) * double(region[1].y - region[0].y);
    const double wanted = area > 0.0 ? area * double(m_params.precompAmount) : 0.0;
    // At most a path per pixel per unit of the setting, never "unlimited".
    const std::int64_t pathCount = std::int64_t(std::min(wanted, 9.0e15));
    Abstract::Camera* camera = session.camera();
    Abstract::RandomSampler* random = session.randomSampler();
    Scheduler* scheduler = session.scheduler();
    if (pathCount <= 0 || camera == nullptr || random == nullptr || scheduler == nullptr) {
        return;
    }

    TracerConfig::Parameters parameters =
        TracerParameters::of(TracerParameters::Batch::IC_PRECOMPUTATION, session.frameSettings());
    parameters.pathCount = pathCount;
    parameters.reportProgress = true;
    TracerConfig config(parameters, session, this);

    FrameBuffer* preview =
        m_params.showPrevisualization ? dynamic_cast<FrameBuffer*>(session.frameBuffer()) : nullptr;
    std::atomic<std::int64_t> nextPath{0};
    std::atomic<int> started{0};
    const auto worker = [&] {
        const bool reporter = started.fetch_add(1) == 0;
        const int thread = Scheduler::getWorkerThreadIndex().getOr(0);
        AutoPtr<Abstract::PixelSampler> pathSampler;
        std::optional<PathState> state;
        {
            std::lock_guard<std::mutex> lock(config.lock);
            pathSampler.reset(random->createPixelSampler());
            state.emplace(config, thread);
        }
        IcHemisphereSampler sampler(session, m_params);
        IcPrecomputePolicy policy{*this, sampler, preview, Pixel()};
        state->region[0] = region[0];
        state->region[1] = region[1];
        state->sampler = pathSampler.get();

        while (session.isRunning()) {
            const std::int64_t first = nextPath.fetch_add(PATH_CHUNK, std::memory_order_relaxed);
            if (first >= pathCount || first < 0) {
                break;
            }
            if (reporter && session.logger()) {
                session.logger()->setProgress(float(double(first) / double(pathCount)));
            }
            const std::int64_t last = std::min(pathCount - first, PATH_CHUNK) + first;
            for (std::int64_t index = first; index < last && session.isRunning(); ++index) {
                pathSampler->nextSample();
                state->stack.resetToRoot();
                Float4 weight;
                const Pixel pixel = startPrecomputeCameraPath(*camera, *pathSampler, region, state->stack.root(),
                                                              state->pixel, weight);
                policy.pixel = pixel;
                ParticleTracer<IcPrecomputePolicy>::tracePath(config, *state, weight, policy);
            }
        }
    };
    asyncEvalMaxThreads(PRECOMPUTE_PRIORITY, *scheduler, worker)->wait();

    if (preview != nullptr) {
        preview->clearRegion(PixelRect(region[0].x, region[0].y, region[1].x, region[1].y), false);
    }
}

template <typename S>
std::uint64_t IcGiSolver<S>::memoryUsage() const {
    return sizeof(*this) + m_cache.memoryUsage();
}

template class IcGiSolver<IcBvh>;
template class IcGiSolver<IcMultirefKdTree>;
template class IcGiSolver<IcMultirefOctree>;

} // namespace Velmix
