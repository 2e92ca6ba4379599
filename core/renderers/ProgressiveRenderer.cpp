#include "core/renderers/ProgressiveRenderer.h"

#include "base/common/Prefetch.h"
#include "base/common/Str.h"
#include "base/common/Utils.h"
#include "core/api/Logger.h"
#include "core/cameras/Camera.h"
#include "core/cameras/CameraRay.h"
#include "core/common/Stats.h"
#include "core/common/SteadyClock.h"
#include "core/components/adaptivity/Adaptivity.h"
#include "core/components/frameBuffer/FrameBuffer.h"
#include "core/components/prefilters/ImagePreFilter.h"
#include "core/randomSamplers/PixelSampler.h"
#include "core/randomSamplers/RandomSampler.h"
#include "core/renderers/CameraSampleInfo.h"
#include "core/scene/ShadeContext.h"
#include "core/structs/FrameContext.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace Velmix {

namespace {

constexpr std::int64_t UNLIMITED = std::numeric_limits<std::int64_t>::max();

/// A uniform number in [0, 1) for the importance rounding of pixel j in a pass, independent of
/// the pixel's sample sequence: choosing which samples of a low-discrepancy sequence to take by
/// one of its own numbers would leave the taken ones unevenly spread, and the image biased.
float roundingNumber(std::int64_t j, std::int64_t pass) {
    std::uint64_t x = std::uint64_t(j) * 0x9E3779B97F4A7C15ull ^ (std::uint64_t(pass) + 0x632BE59BD9B4E019ull);
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return float(x >> 40) * (1.f / 16777216.f);
}

void logStatus(FrameContext& session, const String& text) {
    if (Abstract::Logger* logger = session.logger()) {
        logger->log(LogMessage(LogMessage::STATUS, LogMessage::NO_CODE, text, String()));
    }
}

} // namespace

/// What one task keeps for all its samples.
struct ProgressiveTaskState {
    CameraSampleInfo info;
    std::unique_ptr<ShadeContext> context;
    std::vector<Float4> elementValues;
    /// The worker's own sampler, when pixels share one.
    Abstract::PixelSampler* ownSampler = nullptr;
    /// Samples, rays and cache lookups since the last flush: counted by the task alone, added to
    /// the statistics once per range instead of one atomic add per event.
    StatsTally counts;

    ProgressiveTaskState() { info.tally = &counts; }
    ProgressiveTaskState(const ProgressiveTaskState&) = delete;
    ProgressiveTaskState& operator=(const ProgressiveTaskState&) = delete;
    ~ProgressiveTaskState() { flush(); }

    void flush() { counts.flush(info.session != nullptr ? info.session->statistics() : nullptr, info.threadIndex); }
};

ProgressiveRenderer::ProgressiveRenderer(FrameContext& s) : Renderer(s) {}

ProgressiveRenderer::~ProgressiveRenderer() = default;

std::int64_t ProgressiveRenderer::remoteSlots() const {
    const Stats* stats = session->statistics();
    const std::int64_t passes = stats ? std::int64_t(stats->getCounter(IStats::DR_PASSES)) : 0;
    return passes > 0 && m_pixelCount > 0 ? std::min(passes, UNLIMITED / m_pixelCount) * m_pixelCount : 0;
}

std::pair<std::int64_t, std::int64_t> ProgressiveRenderer::nextRange() {
    std::lock_guard<std::mutex> lock(m_rangeLock);
    const std::int64_t a = nextSample;
    const std::int64_t budgetLeft = sampleBudget == UNLIMITED ? UNLIMITED : sampleBudget - remoteSlots();
    const std::int64_t last = std::min(runEnd, budgetLeft);
    const std::int64_t left = last > a ? last - a : 0;
    const std::int64_t size = std::clamp(left / (TAIL_SPLIT * m_workers), MIN_RANGE_SIZE, RANGE_SIZE);
    const std::int64_t e = std::min(a + size, last);
    if (e <= a) {
        return {a, a};
    }
    nextSample = e;
    return {a, e};
}

void ProgressiveRenderer::run() {
    const FrameSettings& settings = session->frameSettings();
    m_minimizeFirstPass = settings.system.minimizePrecomp;

    pixels = shuffledRegionPixels();
    m_pixelCount = std::int64_t(pixels.size());
    // A region without pixels has nothing to render.
    if (m_pixelCount == 0) {
        return;
    }
    m_locks.reset(m_pixelCount);
    m_pixelSamples.assign(std::size_t(m_pixelCount), 0);
    m_workers = std::max(1, sessionScheduler()->maxParallelWorkerThreadsCount());

    const int passLimit = settings.progressive.passLimit;
    nextSample = 0;
    sampleBudget = passLimit > 0 ? m_pixelCount * passLimit : UNLIMITED;
    startClock = steadyMilliseconds();
    timeLimitMs = settings.progressive.timeLimit;
    targetError = settings.adaptivity.targetError * 0.01f;
    const float ratio = float(settings.shading.giToAaRatio);
    const float quality = settings.shading.firstPassQuality;
    m_firstPassWeight = 1.f / std::max((1.f - quality) * ratio, 1.f);

    // A random sampler that gives every pixel the same sampler would be advanced by all tasks at
    // once: each worker gets its own instead.
    m_workerSamplers.clear();
    if (m_pixelCount >= 2) {
        m_workerSamplers = workerSamplersIfShared(pixels[0], pixels[1]);
    }

    const auto body = [this](bool isMain) { passWorker(isMain); };
    if (!(adaptivity && adaptivity->adaptivityEnabled)) {
        runEnd = sampleBudget;
        logStatus(*session, u"ProgressiveRenderer: run to run:");
        runOnAllWorkers(body);
        logStatus(*session, u"NEXT_RUN");
        return;
    }

    for (;;) {
        if (session->state() != FrameContext::RUNNING) {
            return;
        }
        if (timeLimitMs != 0 && startClock + timeLimitMs < steadyMilliseconds()) {
            return;
        }
        if (sampleBudget != UNLIMITED && nextSample >= sampleBudget - remoteSlots()) {
            return;
        }
        const std::int64_t passes = nextSample == 0 ? std::max(adaptivity->interval, FIRST_RUN_PASSES)
                                                    : std::max(adaptivity->interval, 1);
        runEnd = nextSample > UNLIMITED - m_pixelCount * passes ? UNLIMITED : nextSample + m_pixelCount * passes;
        runOnAllWorkers(body);
        if (session->state() == FrameContext::CANCELLED) {
            return;
        }
        const std::int64_t t0 = steadyMilliseconds();
        const float error =
            adaptivity->update(*m_frameBuffer, session->state() != FrameContext::RUNNING ? 1 : 0);
        // The next run samples by the new estimate from its first slot. Left to the main task's
        // rebuild (at most every 250 ms), the run would take the new map only where it had
        // reached when that much time had passed: a fast render would sample every pixel alike
        // and a slow one by importance from some slot on, and the image would depend on the
        // machine's load.
        importanceMap.updateNow();
        DEBUG_PRINT("Adaptivity recalculation: " + toString(steadyMilliseconds() - t0) + "ms");
        if (Stats* stats = session->statistics()) {
            stats->setSceneCounter(IStats::NOISE_LEVEL, std::uint64_t(error * 1000.f));
        }
        // A node's part does not judge the frame's noise: its adaptivity measures the node's own
        // samples, not the frame's image. The master stops the frame by the merged image.
        if (targetError > 0.f && !session->isNodePart() &&
            std::uint64_t(targetError * 1000.f) >= std::uint64_t(error * 1000.f)) {
            DEBUG_PRINT("STOP: Avg error: " + toString(error) + ", target " + toString(targetError));
            session->requestStop();
            return;
        }
    }
}

void ProgressiveRenderer::passWorker(bool isMain) {
    ProgressiveTaskState task;
    task.info.session = session;
    task.info.threadIndex = Scheduler::getWorkerThreadIndex().getOr(0);
    task.context = std::make_unique<ShadeContext>();
    task.elementValues.assign(std::size_t(std::max(session->renderElements().size(), 0)) + 1, Float4());
    if (!m_workerSamplers.empty()) {
        task.ownSampler = m_workerSamplers[std::size_t(task.info.threadIndex) % m_workerSamplers.size()].get();
    }
    std::int64_t lastReport = steadyMilliseconds() - 1001;

    while (!shouldEnd()) {
        const auto [start, end] = nextRange();
        if (start >= end) {
            return;
        }
        if (shouldEnd()) {
            return;
        }
        if (timeLimitMs != 0 && steadyMilliseconds() > startClock + timeLimitMs) {
            // The time limit ends the render for every task.
            session->requestStop();
            return;
        }
        std::int64_t pass = start / m_pixelCount;
        std::int64_t j = start % m_pixelCount;
        if (isMain) {
            if (steadyMilliseconds() - lastReport >= 1000) {
                const Stats* stats = session->statistics();
                const int passes = int(stats ? stats->getCounter(IStats::PASSES) : 0);
                const int total = sampleBudget == UNLIMITED ? 0 : int(sampleBudget / m_pixelCount) + passesAtStart;
                if (Abstract::Logger* logger = session->logger()) {
                    logger->log(LogMessage(LogMessage::PASS_TEXT, LogMessage::NO_CODE,
                                           Str::getRenderPassMessage(passes, total), String()));
                }
                reportProgress(remoteSlots() + start, sampleBudget == UNLIMITED ? 0 : sampleBudget, startClock,
                               timeLimitMs, float(j) / float(m_pixelCount));
                lastReport = steadyMilliseconds();
            }
            importanceMap.update();
        }
        for (std::int64_t slot = start; slot < end && !shouldEnd(); ++slot) {
            if (slot + 1 < end) {
                prefetchSlot(j + 1 == m_pixelCount ? 0 : j + 1, task);
            }
            sampleSlot(j, pass, task);
            if (j + 1 == m_pixelCount) {
                if (Stats* stats = session->statistics()) {
                    stats->addCounter(task.info.threadIndex, IStats::PASSES, 1);
                }
                j = 0;
                ++pass;
            } else {
                ++j;
            }
        }
        task.flush();
    }
}

void ProgressiveRenderer::prefetchSlot(std::int64_t j, const ProgressiveTaskState& task) const {
    const Pixel pixel = pixels[std::size_t(j)];
    if (importanceMap.hasModifiers()) {
        importanceMap.prefetch(pixel.x, pixel.y);
    }
    prefetchLine(&m_pixelSamples[std::size_t(j)]);
    if (task.ownSampler == nullptr) {
        session->randomSampler()->prefetchPixelSampler(pixel.x, pixel.y);
    }
}

void ProgressiveRenderer::sampleSlot(std::int64_t j, std::int64_t pass, ProgressiveTaskState& task) {
    const Pixel pixel = pixels[std::size_t(j)];
    Abstract::RandomSampler* random = session->randomSampler();
    const std::int64_t lockIndex = j;
    PixelLockGuard guard(m_locks, lockIndex);
    Abstract::PixelSampler* sampler = task.ownSampler ? task.ownSampler : random->getPixelSampler(pixel.x, pixel.y);
    task.info.sampler = sampler;

    const float w = importanceMap.hasModifiers() ? importanceMap.at(pixel.x, pixel.y) : 1.f;
    std::int64_t k = std::int64_t(w);
    if (std::fabs(float(k) - w) >= 1e-4f && w - float(k) > roundingNumber(j, pass)) {
        ++k;
    }
    if (k == 0) {
        return;
    }
    const Abstract::Camera& camera = *session->camera();
    const Abstract::ImagePreFilter* prefilter = session->imagePreFilter();
    // By the slot's pass, not by whether some worker has reached the pass's last pixel: the ranges
    // of the first pass are sampled at once, and one that ends early must not end it for the rest.
    const float pathWeight = m_minimizeFirstPass && pass == 0 ? m_firstPassWeight : 1.f;
    // The pixel's samples are numbered in the order they are taken, which is the order of its
    // sampler's sequence: the slots of several passes are sampled at once, and a pixel's slot of
    // one pass can come before its slot of the pass before it. Numbered by the pass, the centre
    // sample and the first-sample elements would take whichever of the sampler's samples came
    // first, and two renders of one scene would differ where an edge crosses a pixel.
    std::uint32_t& taken = m_pixelSamples[std::size_t(j)];
    for (std::int64_t i = 0; i < k; ++i) {
        const std::int64_t s = std::int64_t(taken++);
        float time = 0.f;
        if (!motionBlurDisabled) {
            sampler->get1D(DIMENSION_TIME, 1, &time);
        }
        Vector2 film;
        Float4 weight;
        // A pixel's first sample lies at its centre, for a clean first pass. A point sample is
        // not the pixel's mean where an edge crosses the pixel: the frame takes one, and a node's
        // part none, or a distributed image would hold one per machine and come out unlike a
        // one-machine render of the same passes.
        const bool jitter = antialiasing && (s > 0 || session->isNodePart());
        const CameraRay ray =
            cameraRay(camera, prefilter, jitter, CameraDraws::LENS_THEN_OFFSET, *sampler, pixel, time, film, weight);
        task.info.time = time;
        ShadeContext& context = *task.context;
        const Pixel resolution = camera.resolution();
        context.imageCoords = Vector2(film.x / float(resolution.x), film.y / float(resolution.y));
        context.pixelIndex = pixel.y * resolution.x + pixel.x;
        sampleCameraPath(pixel, task.info, ray, weight, context, task.elementValues.data(), pathWeight, s);
        sampler->nextSample();
    }
}

} // namespace Velmix
