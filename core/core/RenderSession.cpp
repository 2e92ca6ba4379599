/*
 * Turns the host's settings, scene and frame buffer into the components that one frame is rendered
 * with. onFrame first reads the settings into a single record, and prepareFrame then derives the
 * components from it. Most of them are held twice, by an owning pointer here and by a raw pointer
 * of the FrameContext base, so both must change together. The tracer and the direct lighting last
 * as long as the session, while the camera, the prefilter and the shading core are replaced in
 * every frame.
 */
#include "core/core/RenderSession.h"

#include "base/common/String.h"
#include "base/common/Utils.h"
#include "core/api/Settings.h"
#include "core/cameras/Camera.h"
#include "core/cameras/CameraFactory.h"
#include "core/components/adaptivity/ImportanceModifier.h"
#include "core/components/frameBuffer/FrameBuffer.h"
#include "core/components/prefilters/ImagePreFilter.h"
#include "core/components/renderElements/RenderElement.h"
#include "core/core/ComponentsFactory.h"
#include "core/directLighting/DirectLightingCore.h"
#include "core/gi/GiSolvers.h"
#include "core/randomSamplers/PixelSampler.h"
#include "core/randomSamplers/RandomSampler.h"
#include "core/randomSamplers/RandomSamplers.h"
#include "core/scene/Scene.h"
#include "core/shading/SceneTracer.h"
#include "core/shading/ShadingCore.h"

#include <chrono>
#include <utility>

namespace Velmix {

RenderSession::RenderSession(Scene* scene, Abstract::Settings* settings, IFrameBuffer* frameBuffer,
                             Abstract::Logger* logger, const HostRenderInfo& info, Stats* statistics,
                             Scheduler* scheduler)
    : FrameContext(scene, settings, frameBuffer, logger, info, statistics, scheduler),
      m_ownedTracer(new SceneTracer()), m_ownedDirectLighting(new DirectLightingCore()) {
    m_tracer = m_ownedTracer.get();
    // Both base pointers lead to the one owned tracer, so preparing it through m_tracer is also
    // seen through m_tracing.
    m_tracing = m_ownedTracer.get();
    m_directLighting = m_ownedDirectLighting.get();
}

RenderSession::~RenderSession() {
    // The shading core's solvers may still read the lights while they are released.
    m_shadingCore = nullptr;
    m_ownedShadingCore.reset();
}

void RenderSession::createShadingCore() {
    // The old core goes before the new solvers are made, so the two never exist together, and an
    // exception below leaves a null pointer instead of a dangling one.
    m_shadingCore = nullptr;
    m_ownedShadingCore.reset();
    AutoPtr<Abstract::PrimaryGiSolver> primaryGi = createPrimaryGiSolver(*this);
    AutoPtr<Abstract::SecondaryGiSolver> secondaryGi;
    // Without a primary solver the secondary one is still made; it is left out only when a primary
    // solver exists and declines it.
    if (!primaryGi || primaryGi->needsSecondarySolver()) {
        secondaryGi = createSecondaryGiSolver(*this);
    }
    m_ownedShadingCore.reset(new ShadingCore(*this, std::move(primaryGi), std::move(secondaryGi)));
    m_shadingCore = m_ownedShadingCore.get();
}

void RenderSession::setCamera(Abstract::Camera* camera) {
    // The previous camera is released here, so a pointer taken from the session earlier must not
    // be used afterwards.
    m_ownedCamera.reset(camera);
    m_camera = camera;
}

SharedPtr<Abstract::ImportanceModifier> RenderSession::regionModifier() const {
    std::lock_guard<std::mutex> lock(m_regionModifierMutex);
    // The copy is made under the lock and shares ownership, so the caller's regions survive a
    // replacement that happens right after.
    return m_regionModifier;
}

void RenderSession::setRegionModifier(const SharedPtr<Abstract::ImportanceModifier>& modifier) {
    std::lock_guard<std::mutex> lock(m_regionModifierMutex);
    m_regionModifier = modifier;
}

void RenderSession::onFrame() {
    readSettings();
    prepareFrame();
}

void RenderSession::readSettings() {
    useFrameSettings(FrameSettings::read(*m_settings, m_logger));
}

void RenderSession::useFrameSettings(FrameSettings record) {
    m_frameSettings = std::move(record);
    m_hasFrame = true;
    // This acts only while a record is being stored, so the node flag must be set first: a seed of
    // 1234 then becomes 0, whichever way the record came in.
    if (m_nodePart) {
        m_frameSettings.system.randomSeed = 0;
    }
}

void RenderSession::prepareFrame() {
    m_renderElements.clear();
    if (const auto* frameBuffer = dynamic_cast<const FrameBuffer*>(m_frameBuffer)) {
        const Array<SharedPtr<IRenderElement>> elements = frameBuffer->getElements();
        // Same size and order as the frame buffer's list, so an index means the same element in
        // both. With another kind of frame buffer the list stays empty.
        m_renderElements.reallocate(elements.size(), false);
        for (int i = 0; i < elements.size(); ++i) {
            m_renderElements[i] = elements[i].dynamicCast<Abstract::RenderElement>();
        }
    }
    m_ownedImagePreFilter = ComponentsFactory::createImagePreFilter(m_frameSettings);
    m_imagePreFilter = m_ownedImagePreFilter.get();
    m_colorMapping = ColorMapping(m_frameSettings.colorMap);

    const auto start = std::chrono::steady_clock::now();
    m_ownedRandomSampler = createRandomSampler(m_frameSettings);
    m_randomSampler = m_ownedRandomSampler.get();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    DEBUG_PRINT(String("Random init took: ") + toString(std::int64_t(ms.count())) + String("ms."));
    if (m_randomSampler) {
        m_ownedPixelSampler.reset(m_randomSampler->createPixelSampler());
        m_pixelSampler = m_ownedPixelSampler.get();
    }

    m_tracer->prepare(*this);

    Pixel region[2];
    m_frameSettings.image.region(region);
    // The bounds come from the tracer, so the camera has to wait until the tracer is prepared for
    // this frame.
    const Pos bounds[2] = {Pos(m_tracer->geometryBounds().minimum), Pos(m_tracer->geometryBounds().maximum)};
    setCamera(createCamera(m_frameSettings.image.resolution(), region, m_scene->camera, false, bounds));

    // The solvers and the lights are handed the session itself, so these steps follow the set-up
    // of the samplers, the tracer and the camera.
    createShadingCore();
    m_directLighting->createLights(this);
}

} // namespace Velmix
