#include "core/core/RenderSession.h"

#include "base/common/String.h"
#include "base/common/Utils.h"
#include "core/api/Settings.h"
#include "core/components/cameras/Camera.h"
#include "core/randomSamplers/PixelSampler.h"
#include "core/randomSamplers/RandomSampler.h"

#include <chrono>

namespace Velmix {

RenderSession::RenderSession(Scene* scene, Abstract::Settings* settings, IFrameBuffer* frameBuffer,
                             Abstract::Logger* logger, const HostRenderInfo& info, Stats* statistics,
                             Scheduler* scheduler)
    : m_scheduler(scheduler), m_statistics(statistics), m_scene(scene), m_settings(settings),
      m_frameBuffer(frameBuffer), m_logger(logger), m_renderInfo(info) {}

RenderSession::~RenderSession() = default;

void RenderSession::setCamera(Abstract::Camera* camera) {
    m_camera.reset(camera);
}

void RenderSession::onFrame() {
    // Render elements and the image prefilter come with the frame buffer and its filters; until
    // those exist the session keeps none.
    m_colorMapping = ColorMapping(ColorMapping::readSettings(*m_settings, m_logger));

    // The random samplers come with the render engines; until then the session keeps none.
    const auto start = std::chrono::steady_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    DEBUG_PRINT(String("Random init took: ") + toString(std::int64_t(ms.count())) + String("ms."));
    if (m_randomSampler) {
        m_pixelSampler.reset(m_randomSampler->createPixelSampler());
    }

    m_tracer.prepare(*this);

    // The camera models, the shading core and the frame's lights come with their own parts of
    // the core; until then the camera is the one set through setCamera.
}

} // namespace Velmix
