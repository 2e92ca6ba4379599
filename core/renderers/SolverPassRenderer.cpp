#include "core/renderers/SolverPassRenderer.h"

#include "core/api/LogMessage.h"
#include "core/api/Logger.h"
#include "core/common/SteadyClock.h"
#include "core/cameras/Camera.h"
#include "core/cameras/CameraRay.h"
#include "core/components/prefilters/ImagePreFilter.h"
#include "core/randomSamplers/PixelSampler.h"
#include "core/randomSamplers/RandomSampler.h"
#include "core/renderers/CameraSampleInfo.h"
#include "core/renderers/ChunkDispenser.h"
#include "core/structs/FrameContext.h"
#include "core/scene/ShadeContext.h"

#include <memory>

namespace Velmix {

SolverPassRenderer::SolverPassRenderer(FrameContext& s) : Renderer(s) {}

SolverPassRenderer::~SolverPassRenderer() = default;

bool SolverPassRenderer::preparePixels() {
    pixels = shuffledRegionPixels();
    const std::int64_t n = std::int64_t(pixels.size());
    if (n == 0) {
        return false;
    }
    m_locks.reset(n);
    m_workerSamplers.clear();
    if (n >= 2) {
        m_workerSamplers = workerSamplersIfShared(pixels[0], pixels[1]);
    }
    return true;
}

void SolverPassRenderer::logPass(const String& text) const {
    if (Abstract::Logger* logger = session->logger()) {
        logger->log(LogMessage(LogMessage::PASS_TEXT, LogMessage::NO_CODE, text, String()));
    }
}

void SolverPassRenderer::renderSlots(std::int64_t count, std::int64_t done, std::int64_t total) {
    ChunkDispenser dispenser(count, CHUNK_SIZE);
    runOnAllWorkers([&](bool isMain) { slotWorker(isMain, dispenser, done, total); });
}

void SolverPassRenderer::slotWorker(bool isMain, ChunkDispenser& dispenser, std::int64_t done, std::int64_t total) {
    CameraSampleInfo info;
    info.session = session;
    info.threadIndex = Scheduler::getWorkerThreadIndex().getOr(0);
    auto context = std::make_unique<ShadeContext>();
    std::vector<Float4> elementValues(std::size_t(std::max(session->renderElements().size(), 0)) + 1);
    Abstract::PixelSampler* ownSampler =
        m_workerSamplers.empty() ? nullptr : m_workerSamplers[std::size_t(info.threadIndex) % m_workerSamplers.size()].get();
    Abstract::RandomSampler* random = session->randomSampler();
    const Abstract::Camera& camera = *session->camera();
    const Abstract::ImagePreFilter* prefilter = session->imagePreFilter();
    const Pixel resolution = camera.resolution();
    const std::int64_t n = std::int64_t(pixels.size());
    std::int64_t lastReport = steadyMilliseconds();
    while (!shouldEnd()) {
        std::int64_t start = 0;
        std::int64_t end = 0;
        if (!dispenser.next(start, end)) {
            return;
        }
        if (isMain && steadyMilliseconds() - lastReport >= 1000) {
            reportProgress(start + done, total, m_startClock, m_timeLimitMs, float(start % n) / float(n));
            lastReport = steadyMilliseconds();
        }
        for (std::int64_t slot = start; slot < end && !shouldEnd(); ++slot) {
            const std::int64_t j = slot % n;
            const Pixel pixel = pixels[std::size_t(j)];
            PixelLockGuard guard(m_locks, j);
            Abstract::PixelSampler* sampler = ownSampler ? ownSampler : random->getPixelSampler(pixel.x, pixel.y);
            info.sampler = sampler;
            float time = 0.f;
            if (!motionBlurDisabled) {
                sampler->get1D(DIMENSION_TIME, 1, &time);
            }
            info.time = time;
            Vector2 film;
            Float4 weight;
            const CameraRay ray = cameraRay(camera, prefilter, antialiasing, CameraDraws::LENS_THEN_OFFSET, *sampler, pixel,
                                            time, film, weight);
            context->imageCoords = Vector2(film.x / float(resolution.x), film.y / float(resolution.y));
            context->pixelIndex = pixel.y * resolution.x + pixel.x;
            // Every sample counts as a pixel's first: elements that are not antialiased take
            // each one.
            sampleCameraPath(pixel, info, ray, weight, *context, elementValues.data(), 1.f, 0);
            sampler->nextSample();
        }
    }
}

} // namespace Velmix
