#include "core/renderers/RendererFactory.h"

#include "base/common/Exception.h"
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

/// The engine that renders a frame set to engine. A texture bake writes only render elements,
/// which the light tracer and the VCM engine do not fill (and the bake camera takes no light-path
/// splats): those bake with the progressive engine instead, with a warning.
int engineFor(FrameContext& session, int engine) {
    const char16_t* text = nullptr;
    if (engine == int(RenderEngineType::LIGHT_TRACER)) {
        text = u"Texture baking cannot use the light tracer (shading.renderEngine 1): it fills no bake "
               u"elements; the progressive engine (shading.renderEngine 2) bakes instead";
    } else if (engine == int(RenderEngineType::VCM)) {
        text = u"Texture baking cannot use the VCM engine (shading.renderEngine 3): it fills no bake "
               u"elements; the progressive engine (shading.renderEngine 2) bakes instead";
    }
    if (text == nullptr || dynamic_cast<const BakeTextureCamera*>(session.camera()) == nullptr) {
        return engine;
    }
    if (Abstract::Logger* logger = session.logger()) {
        logger->log(LogMessage(LogMessage::WARNING, LogMessage::NO_CODE, String(text), String()));
    }
    return int(RenderEngineType::PROGRESSIVE);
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
