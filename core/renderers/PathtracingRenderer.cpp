/*
 * Renders by following camera paths and adding up the light they meet, with no direct light
 * sampling of its own. The run method builds a shuffled list of pixels and gives the workers
 * chunks of sample numbers, and each number maps to one entry of that list. A worker locks the
 * entry, draws a camera ray, lets the particle tracer follow it and adds the gathered radiance as
 * one sample. One gatherer per worker carries the radiance, so it must be cleared before each
 * path.
 */
#include "core/renderers/PathtracingRenderer.h"

#include "core/api/Logger.h"
#include "core/cameras/Camera.h"
#include "core/cameras/CameraRay.h"
#include "core/common/Stats.h"
#include "core/common/SteadyClock.h"
#include "core/components/frameBuffer/FrameBuffer.h"
#include "core/components/prefilters/ImagePreFilter.h"
#include "core/components/renderElements/RenderElement.h"
#include "core/directLighting/DirectLightingCore.h"
#include "core/randomSamplers/PixelSampler.h"
#include "core/randomSamplers/RandomSampler.h"
#include "core/renderers/ChunkDispenser.h"
#include "core/shading/ParticleTracer.h"
#include "core/shading/PathState.h"
#include "core/shading/ShadingCore.h"
#include "core/structs/FrameContext.h"
#include "core/structs/TracerConfig.h"

#include <limits>

namespace Velmix {

namespace {

/// The vertex policy: the light met at every vertex, weighted by the path's throughput.
struct EmissionGatherer {
    ShadingCore* core = nullptr;
    Float4 radiance;

    // A vertex with a primitive gives the emission of the surface hit, one without gives the
    // environment. Both are scaled by the throughput the path has on arrival and added to the sum.
    void onVertex(PathState&, ShadeContext& c, const Float4& throughput) {
        const Float4 light = c.primitive != nullptr ? core->evalHitLightEmission(c) : core->evalEnvironment(c, 0.f, true);
        radiance += throughput * light;
    }
    void onContinuation(PathState&, bool) {}
    void onPathEnd(PathState&) {}
};

} // namespace

PathtracingRenderer::PathtracingRenderer(FrameContext& s) : Renderer(s) {}

PathtracingRenderer::~PathtracingRenderer() = default;

void PathtracingRenderer::run() {
    // The light power is floored at 1e-6: a frame at the floor has no light this engine can find.
    if (!(session->directLighting().totalPower > 1e-6f)) {
        return;
    }
    const FrameSettings& settings = session->frameSettings();
    Abstract::RandomSampler* random = session->randomSampler();
    const std::int64_t width = endX - startX;
    pixels.assign(std::size_t(std::max<std::int64_t>(0, width * (endY - startY))), PixelRecord());
    for (int x = startX; x < endX; ++x) {
        for (int y = startY; y < endY; ++y) {
            // Row after row within the region: with a width of 4, the pixel 3 right and 1 down
            // from the start is entry 3 + 1 * 4 = 7.
            pixels[std::size_t((x - startX) + (y - startY) * width)] = {Pixel(x, y), random->getPixelSampler(x, y)};
        }
    }
    const std::int64_t n = std::int64_t(pixels.size());
    if (n == 0) {
        return;
    }
    // Done once per run, so each pass visits the pixels in the same shuffled order.
    shufflePixels(pixels.data(), n, shuffleSeed(*session));
    m_locks.reset(n);
    m_workerSamplers.clear();
    // Two entries with the same sampler show that the random sampler shares one among pixels. The
    // pixel locks could not guard it then, as they cover one entry each.
    if (n >= 2 && pixels[0].sampler == pixels[1].sampler) {
        // Every pixel has the same sampler: each worker gets its own.
        const int workers = session->scheduler()->maxParallelWorkerThreadsCount();
        for (int i = 0; i < workers; ++i) {
            m_workerSamplers.emplace_back(random->createPixelSampler());
        }
    }

    const int passLimit = settings.progressive.passLimit;
    m_timeLimitMs = settings.progressive.timeLimit;
    TracerConfig::Parameters parameters = TracerParameters::of(TracerParameters::Batch::PATH_TRACER, settings);
    // One path per list entry and pass: 5000 pixels and 4 passes give 20000. Zero stands for no
    // pass limit.
    parameters.pathCount = passLimit > 0 ? n * passLimit : 0;
    parameters.timeLimit = m_timeLimitMs;
    parameters.reportProgress = true;
    TracerConfig config(parameters, *session, this);
    ChunkDispenser dispenser(config.pathCount, CHUNK_SIZE);
    runOnAllWorkers([&](bool isMain) { tracePaths(isMain, config, dispenser); });
}

void PathtracingRenderer::tracePaths(bool isMain, TracerConfig& config, ChunkDispenser& dispenser) {
    const int threadIndex = Scheduler::getWorkerThreadIndex().getOr(0);
    std::unique_ptr<PathState> path;
    {
        std::lock_guard<std::mutex> lock(config.lock);
        path = std::make_unique<PathState>(config, threadIndex);
    }
    // Null when the pixels bring their own samplers; the loop then takes the one in the pixel's
    // record.
    Abstract::PixelSampler* ownSampler =
        m_workerSamplers.empty() ? nullptr : m_workerSamplers[std::size_t(threadIndex) % m_workerSamplers.size()].get();
    const std::int64_t n = std::int64_t(pixels.size());
    const Abstract::Camera& camera = *session->camera();
    const Abstract::ImagePreFilter* prefilter = session->imagePreFilter();
    Stats* stats = session->statistics();
    const std::int64_t taskStart = steadyMilliseconds();
    EmissionGatherer gatherer;
    gatherer.core = session->shadingCore();

    while (!shouldEnd()) {
        std::int64_t start = 0;
        std::int64_t end = 0;
        if (!dispenser.next(start, end)) {
            return;
        }
        if (isMain) {
            if (Abstract::Logger* logger = session->logger()) {
                // The unsigned cast turns a negative count into a huge one, which keeps the
                // progress near 0 instead of below it.
                logger->setProgress(float(start) / float(std::uint64_t(config.pathCount)));
            }
            // Checked by the main worker between chunks only; the chunk it has just taken is left
            // untraced.
            if (m_timeLimitMs != 0 && steadyMilliseconds() - taskStart > m_timeLimitMs) {
                session->requestStop();
                return;
            }
        }
        for (std::int64_t i = start; i < end && !shouldEnd(); ++i) {
            path->stack.resetToRoot();
            ShadeContext& root = path->stack.root();
            root.rayType = ShadeContext::RAY_DIRECT;
            gatherer.radiance = Float4();
            // The number of the last list entry marks a pass: with n = 5000, i = 4999 counts the
            // first. Other workers may still be busy with earlier samples of that pass.
            if ((i + 1) % n == 0 && stats != nullptr) {
                stats->addCounter(0, IStats::PASSES, 1);
            }
            // With n = 5000, sample 12345 belongs to the third pass and takes entry 2345.
            const std::int64_t entry = i % n;
            const PixelRecord& record = pixels[std::size_t(entry)];
            // Workers in different passes can meet at the same entry. The lock lasts to the end of
            // the iteration, so it covers both the draws from the pixel's own sampler and the
            // addSample call.
            PixelLockGuard guard(m_locks, entry);
            Abstract::PixelSampler* sampler = ownSampler ? ownSampler : record.sampler;
            root.sampler = sampler;
            sampler->nextSample();
            float time = 0.f;
            if (!motionBlurDisabled) {
                sampler->get1D(DIMENSION_TIME, 1, &time);
            }
            root.time = time;
            path->pixel = Vector2(float(record.pixel.x), float(record.pixel.y));
            Vector2 film;
            Float4 weight;
            const CameraRay ray = cameraRay(camera, prefilter, true, CameraDraws::OFFSET_THEN_LENS, *sampler, record.pixel,
                                            time, film, weight);
            root.rayOrigin = ray.origin;
            root.rayDirection = ray.direction;
            root.rayStart = ray.minT;
            root.rayEnd = ray.maxT;
            const Pixel resolution = camera.resolution();
            // Film position as a fraction of the image: x = 960 in a width of 1920 gives 0.5.
            root.imageCoords = Vector2(film.x / float(resolution.x), film.y / float(resolution.y));
            // Counts over the whole image, not the region: pixel (10, 2) in a width of 1920 has
            // index 2 * 1920 + 10 = 3850.
            root.pixelIndex = record.pixel.y * resolution.x + record.pixel.x;
            if (stats != nullptr) {
                stats->addCounter(root.threadIndex, IStats::SAMPLES, 1);
            }
            // The camera ray's weight is where the throughput starts, so it scales whatever light
            // the path meets.
            Float4 throughput = weight;
            ParticleTracer<EmissionGatherer>::tracePath(config, *path, throughput, gatherer);
            // Added even when the path met no light: the zero sample has to count in the pixel's
            // average.
            m_frameBuffer->addSample(record.pixel, Abstract::RenderElement::toSrgb(gatherer.radiance), 1.f, 1.f,
                                     nullptr);
        }
    }
}

} // namespace Velmix
