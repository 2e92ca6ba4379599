#include "core/renderers/RendererFactory.h"

#include "base/common/Exception.h"
#include "core/api/IFrameBuffer.h"
#include "core/api/LogMessage.h"
#include "core/api/Logger.h"
#include "core/api/SettingEnums.h"
#include "core/cameras/BakeTextureCamera.h"
#include "core/renderers/LightTracerRenderer.h"
#include "core/renderers/PathtracingRenderer.h"
#include "core/renderers/PpmRenderer.h"
#include "core/renderers/ProgressiveRenderer.h"
#include "core/renderers/VcmRenderer.h"
#include "core/renderers/VplRenderer.h"
#include "core/structs/FrameContext.h"

namespace Velmix {

namespace {

/// The engines that trace no camera paths through the render elements, by what the guide calls
/// them; null for an engine that fills them.
const char16_t* engineFillingNoElements(int engine) {
    switch (engine) {
    case int(RenderEngineType::SIMPLE_PT):
        return u"plain path tracing (shading.renderEngine 0)";
    case int(RenderEngineType::LIGHT_TRACER):
        return u"the light tracer (shading.renderEngine 1)";
    case int(RenderEngineType::VCM):
        return u"the VCM engine (shading.renderEngine 3)";
    default:
        return nullptr;
    }
}

void warn(FrameContext& session, const String& text) {
    if (Abstract::Logger* logger = session.logger()) {
        logger->log(LogMessage(LogMessage::WARNING, LogMessage::NO_CODE, text, String()));
    }
}

/// The engine that renders a frame set to engine. A texture bake writes only render elements,
/// which plain path tracing, the light tracer and the VCM engine do not fill (and the bake camera
/// takes no light-path splats): those bake with the progressive engine instead, with a warning.
/// Another frame with render elements renders with the engine it asks for, with a warning that
/// their files stay black.
int engineFor(FrameContext& session, int engine) {
    const char16_t* name = engineFillingNoElements(engine);
    if (name == nullptr) {
        return engine;
    }
    if (dynamic_cast<const BakeTextureCamera*>(session.camera()) != nullptr) {
        warn(session, String(u"Texture baking cannot use ") + name +
                          u": it fills no bake elements; the progressive engine (shading.renderEngine 2) bakes "
                          u"instead");
        return int(RenderEngineType::PROGRESSIVE);
    }
    const int elements = session.frameBuffer() != nullptr ? session.frameBuffer()->getElementCount() : 0;
    if (elements > 0) {
        warn(session, String(u"The frame's ") + toString(elements) +
                          (elements == 1 ? u" render element stays" : u" render elements stay") + u" black: " + name +
                          u" fills none; the progressive engine (shading.renderEngine 2) fills them");
    }
    return engine;
}

} // namespace

AutoPtr<Abstract::Renderer> createRenderer(FrameContext& session) {
    // Read as given: a value outside the table is an error, not a neighbouring engine.
    const int engine = engineFor(session, session.frameSettings().shading.renderEngine);
    switch (engine) {
    case int(RenderEngineType::SIMPLE_PT):
        return AutoPtr<Abstract::Renderer>(new PathtracingRenderer(session));
    case int(RenderEngineType::PROGRESSIVE):
        return AutoPtr<Abstract::Renderer>(new ProgressiveRenderer(session));
    case int(RenderEngineType::LIGHT_TRACER):
        return AutoPtr<Abstract::Renderer>(new LightTracerRenderer(session));
    case int(RenderEngineType::VCM):
        return AutoPtr<Abstract::Renderer>(new VcmRenderer(session));
    case int(RenderEngineType::VPL):
        return AutoPtr<Abstract::Renderer>(new VplRenderer(session));
    case int(RenderEngineType::PPM):
        return AutoPtr<Abstract::Renderer>(new PpmRenderer(session));
    default:
        VELMIX_STOP();
    }
}

} // namespace Velmix
