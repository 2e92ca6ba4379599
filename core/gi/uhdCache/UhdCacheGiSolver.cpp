#include "core/gi/uhdCache/UhdCacheGiSolver.h"

#include "base/common/AutoPtr.h"
#include "base/common/Exception.h"
#include "base/common/Utils.h"
#include "base/geometry/ColorSpaces.h"
#include "base/io/FileSystem.h"
#include "base/thread/Scheduler.h"
#include "core/api/IStats.h"
#include "core/api/LogMessage.h"
#include "core/api/Logger.h"
#include "core/api/PixelRect.h"
#include "core/cameras/Camera.h"
#include "core/common/ColorMapping.h"
#include "core/common/Stats.h"
#include "core/components/frameBuffer/FrameBuffer.h"
#include "core/gi/PrecomputeCameraPath.h"
#include "core/gi/uhdCache/UhdDumpFile.h"
#include "core/randomSamplers/PixelSampler.h"
#include "core/randomSamplers/RandomSampler.h"
#include "core/scene/embree/AsyncEvalMaxThreads.h"
#include "core/shading/ParticleTracer.h"
#include "core/shading/PathState.h"
#include "core/scene/ShadeContext.h"
#include "core/shading/ShadingCore.h"
#include "core/shading/ShadingResult.h"
#include "core/structs/FrameContext.h"
#include "core/structs/TracerConfig.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <optional>

namespace Velmix {

namespace {

/// shading.primarySolver value of the cache that also answers camera hits.
constexpr int PRIMARY_MODE_SOLVER = 4;
/// Priority of the precomputation tasks.
constexpr TaskPriority PRECOMPUTE_PRIORITY = 2;

UhdCache::Parameters readParameters(FrameContext& session) {
    const FrameSettings& s = session.frameSettings();
    UhdCache::Parameters p;
    p.interpolationCount = s.gi.uhdcacheInterpolationCount;
    p.dirSensitivity = s.gi.uhdcacheDirSensitivity;
    p.radiusDivisor = s.gi.uhdcachePrecision * 50.f;
    p.normalSensitivity = s.gi.uhdcacheNormalSensitivity;
    p.minGiFraction = 1.f - s.gi.uhdcacheGlossThreshold;
    p.primaryMode = s.shading.primarySolver == PRIMARY_MODE_SOLVER;
    p.strictness = s.gi.uhdcacheStrictness;
    // The limit applies to scene radiance, which the exposure scales for display.
    const float limit = s.gi.uhdcacheMsi / session.colorMapping().meanScale;
    p.maxSampleIntensity = limit == 0.f ? std::numeric_limits<float>::infinity() : limit;
    return p;
}

void logMessage(FrameContext& session, int type, const String& text) {
    if (Abstract::Logger* logger = session.logger()) {
        logger->log(LogMessage(type, -1, text, String()));
    }
}

/// The precomputation's vertex policy of the tracing kernel: asks the cache at the vertex with the
/// worker's record sampler, previews the first answer of the path and ends the path unless the
/// cache declined the vertex.
struct PrecomputePolicy {
    UhdCacheGiSolver& solver;
    Abstract::PixelSampler* recordSampler;
    /// Null without previews.
    FrameBuffer* preview;
    Pixel pixel;
    /// The path may still add its preview sample.
    bool previewPending = false;

    bool onVertex(PathState&, ShadeContext& top, const Float4& throughput) {
        Abstract::PixelSampler* pathSampler = top.sampler;
        top.sampler = recordSampler;
        Float4 out;
        const int result = solver.processVertex(top, out);
        top.sampler = pathSampler;
        if (preview && previewPending) {
            const Rgb linear = linWideRGB2linRGBMatrix * Rgb(throughput * out & xyzMask());
            preview->addSample(pixel, linear.asFloat4(), 1.f, 1.f, nullptr);
            previewPending = false;
        }
        return result == UhdCacheGiSolver::DECLINED;
    }
    void onContinuation(PathState&, bool) {}
    void onPathEnd(PathState&) {}
};

} // namespace

UhdCacheGiSolver::UhdCacheGiSolver(FrameContext& session)
    : m_session(session), m_cache(readParameters(session), session.statistics(), RECORD_CAPACITY) {
    const FrameSettings& s = session.frameSettings();
    m_recordPathWeight = float(s.gi.uhdcacheRecordQuality) / float(s.shading.giToAaRatio);
    m_showPrevisualizations = s.system.showPrevisualizations;
    m_correlatePrecomp = s.gi.uhdcacheCorrelatePrecomp;
}

UhdCacheGiSolver::~UhdCacheGiSolver() = default;

bool UhdCacheGiSolver::evalGi(ShadeContext& context, ShadingResult& result) const {
    Stats* stats = m_session.statistics();
    Stats::count(stats, context.tally, context.threadIndex, IStats::UHD_INTERPOLATIONS);
    Float4 colour;
    float scalar = 0.f;
    switch (m_cache.lookup(context, m_precomputing, colour, scalar)) {
    case UhdCache::ANSWERED:
        result.indirect[ShadingResult::DIFFUSE] = Rgb(colour & xyzMask());
        result.transparency = scalar;
        return true;
    case UhdCache::NOT_COVERED:
    case UhdCache::REFUSED:
        Stats::count(stats, context.tally, context.threadIndex, IStats::UHD_REJECTED);
        return false;
    }
    VELMIX_STOP();
}

int UhdCacheGiSolver::processVertex(ShadeContext& context, Float4& out) {
    Float4 colour;
    float scalar = 0.f;
    switch (m_cache.lookup(context, true, colour, scalar)) {
    case UhdCache::ANSWERED:
        out = colour;
        return INTERPOLATED;
    case UhdCache::NOT_COVERED: {
        if (m_cache.isFull()) {
            return RECORD_MADE;
        }
        // The record is shaded by the path step at the record budget; unless correlated, the
        // step's own sampling alone (the GI solvers, this cache too, are kept out of it).
        ShadeContext copy = context;
        copy.pathWeight = m_recordPathWeight;
        if (!m_correlatePrecomp) {
            copy.flags |= ShadeContext::FLAG_NO_GI;
        }
        ShadingResult shaded;
        ShadingCore& core = *m_session.shadingCore();
        core.evalVolumetricGi(3, true, copy, shaded);
        core.addLightShaderContributions(copy, shaded);
        m_cache.addRecord(UhdRecord::fromShading(context, shaded), context.threadIndex);
        out = shaded.total().asFloat4();
        return RECORD_MADE;
    }
    case UhdCache::REFUSED:
        out = (linRGB2linWideRGBMatrix * Rgb(0.f, 1.f, 0.f)).asFloat4();
        return DECLINED;
    }
    VELMIX_STOP();
}

void UhdCacheGiSolver::precompute() {
    const FrameSettings& s = m_session.frameSettings();
    const int mode = s.gi.hdCachePrecalcMode;
    const FilePath path = UhdDumpFile::resolve(s.gi.hdCacheFile);
    m_precomputing = true;
    m_keepDumpFile = false;

    bool loaded = false;
    if (mode == LOAD || mode == APPEND) {
        loaded = load(mode, path);
        m_keepDumpFile = !loaded && mode == APPEND && Io::fileExists(path);
    }
    if (mode != LOAD || !loaded) {
        compute();
        m_cache.settle();
    }
    if (s.gi.hdCacheDoViz && Utils::isDevelopmentEnviro()) {
        // No window of its own here: the message goes where the core's errors go.
        logMessage(m_session, LogMessage::ERROR,
                   u"ERROR: Application not compiled with VizWindow - VELMIX_VIZ_ENABLE needs to be defined");
    }
    m_precomputing = false;
}

bool UhdCacheGiSolver::load(int mode, const FilePath& path) {
    try {
        UhdDumpFile::load(m_cache, path);
    } catch (const Exception& e) {
        m_cache.clear();
        logMessage(
            m_session, mode == LOAD ? LogMessage::ERROR : LogMessage::INFO,
            String(u"Cannot load UHD cache from file. New cache will be calculated from scratch.\nError: ") +
                e.getMessage());
        return false;
    }
    m_cache.addCapacity(m_cache.recordCount());
    return true;
}

void UhdCacheGiSolver::compute() {
    FrameContext& session = m_session;
    const FrameSettings& s = session.frameSettings();
    Pixel region[2];
    s.image.region(region);
    const float density = s.gi.uhdcachePrecompDensity;
    std::int64_t pathCount = std::int64_t(std::max(0.0, double(density) * 1e6));
    if (pathCount == 0) {
        pathCount = std::numeric_limits<std::int64_t>::max();
    }

    TracerConfig::Parameters parameters =
        TracerParameters::of(TracerParameters::Batch::UHD_PRECOMPUTATION, session.frameSettings());
    parameters.pathCount = pathCount;
    parameters.reportProgress = true;
    TracerConfig config(parameters, session, this);

    Abstract::Camera* camera = session.camera();
    Abstract::RandomSampler* random = session.randomSampler();
    Scheduler* scheduler = session.scheduler();
    if (camera && random && scheduler && region[1].x > region[0].x && region[1].y > region[0].y) {
        FrameBuffer* preview =
            m_showPrevisualizations ? dynamic_cast<FrameBuffer*>(session.frameBuffer()) : nullptr;
        std::atomic<std::int64_t> nextPath{0};
        std::atomic<int> started{0};
        const std::int64_t workers = std::max(1, scheduler->parallelWorkerThreadsCount());

        const auto worker = [&] {
            // The first worker to start reports the progress.
            const bool reporter = started.fetch_add(1) == 0;
            const int thread =
                Scheduler::getWorkerThreadIndex().hasValue() ? Scheduler::getWorkerThreadIndex().get() : 0;
            AutoPtr<Abstract::PixelSampler> pathSampler;
            AutoPtr<Abstract::PixelSampler> recordSampler;
            std::optional<PathState> state;
            {
                std::lock_guard<std::mutex> lock(config.lock);
                pathSampler.reset(random->createPixelSampler());
                recordSampler.reset(random->createPixelSampler());
                state.emplace(config, thread);
            }
            PrecomputePolicy policy{*this, recordSampler.get(), preview, Pixel(), false};
            state->region[0] = region[0];
            state->region[1] = region[1];
            state->sampler = pathSampler.get();

            while (session.isRunning() && !m_cache.isFull()) {
                // Towards the end the chunks shrink, so that the workers run out of paths together.
                std::int64_t first = nextPath.load(std::memory_order_relaxed);
                std::int64_t size = PATH_CHUNK;
                do {
                    if (first >= pathCount || first < 0) {
                        break;
                    }
                    size = std::clamp((pathCount - first) / (TAIL_SPLIT * workers), MIN_PATH_CHUNK, PATH_CHUNK);
                } while (!nextPath.compare_exchange_weak(first, first + size, std::memory_order_relaxed));
                if (first >= pathCount || first < 0) {
                    break;
                }
                if (reporter && session.logger()) {
                    session.logger()->setProgress(float(double(first) / double(pathCount)));
                }
                const std::int64_t last = std::min(pathCount - first, size) + first;
                for (std::int64_t index = first; index < last && !m_cache.isFull(); ++index) {
                    pathSampler->nextSample();
                    recordSampler->nextSample();
                    state->stack.resetToRoot();
                    Float4 weight;
                    const Pixel pixel = startPrecomputeCameraPath(*camera, *pathSampler, region, state->stack.root(),
                                                                  state->pixel, weight);
                    policy.pixel = pixel;
                    policy.previewPending = preview != nullptr;
                    ParticleTracer<PrecomputePolicy>::tracePath(config, *state, weight, policy);
                }
            }
        };
        asyncEvalMaxThreads(PRECOMPUTE_PRIORITY, *scheduler, worker)->wait();
    }

    m_cache.rebuild();
    if (Stats* stats = session.statistics()) {
        stats->resetCounter(IStats::UHD_INTERPOLATIONS);
        stats->resetCounter(IStats::UHD_REJECTED);
    }
    if (m_showPrevisualizations && session.isRunning() && session.frameBuffer()) {
        session.frameBuffer()->clearRegion(PixelRect(region[0].x, region[0].y, region[1].x, region[1].y),
                                           false);
    }
}

std::uint64_t UhdCacheGiSolver::memoryUsage() const {
    return m_cache.memoryUsage();
}

void UhdCacheGiSolver::afterRender() {
    const FrameSettings& s = m_session.frameSettings();
    if (!s.gi.hdCacheSave || s.gi.hdCachePrecalcMode == LOAD) {
        return;
    }
    const FilePath path = UhdDumpFile::resolve(s.gi.hdCacheFile);
    try {
        if (m_keepDumpFile) {
            throw Exception(String(u"The existing file could not be loaded to append to and is kept: ") +
                            path.nativeStr());
        }
        UhdDumpFile::save(m_cache, path);
    } catch (const Exception& e) {
        logMessage(m_session, LogMessage::ERROR,
                   String(u"Cannot save UHD cache to file.\nError: ") + e.getMessage());
    }
}

} // namespace Velmix
