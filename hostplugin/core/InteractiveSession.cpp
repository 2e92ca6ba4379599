#include "hostplugin/core/InteractiveSession.h"

#include "host/Bitmap.h"
#include "host/Interface.h"
#include "host/Node.h"
#include "host/Renderer.h"
#include "hostplugin/core/MaxEnvironment.h"
#include "hostplugin/core/RenderParams.h"
#include "hostplugin/maxApi/VelmixMax.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/settings/MaxSettings.h"

#include <memory>

namespace Velmix {

InteractiveStatus& interactiveStatus() {
    static InteractiveStatus status;
    return status;
}

int InteractiveStatus::Start(bool docked) { return startInteractiveSession(docked); }

int startInteractiveSession(bool docked) {
    Host::Interface* host = Host::GetCOREInterface11();
    auto* renderer = host ? dynamic_cast<VelmixMax*>(host->GetRenderer(0, true)) : nullptr;
    if (!renderer) {
        return INTERACTIVE_NOT_OUR_RENDERER;
    }
    MaxEnvironment* environment = MaxEnvironment::get();
    if (environment && environment->activeRender()) {
        return INTERACTIVE_RENDER_RUNNING;
    }
    // The docked panel is a window of its own that this build does not show.
    if (docked) {
        return INTERACTIVE_NO_DOCKED_PANEL;
    }
    const int width = std::max(1, host->GetRendWidth());
    const int height = std::max(1, host->GetRendHeight());
    MaxSettings& settings = renderer->settings();
    settings.set(RendererSetting::IS_INTERACTIVE, PropertyValue(true));
    settings.set(RendererSetting::INTERACTIVE_DOCKED_VFB, PropertyValue(docked));

    Host::BitmapInfo info;
    info.SetWidth(width);
    info.SetHeight(height);
    info.SetType(Host::BMM_FLOAT_RGBA_32);
    info.SetFlags(2);
    std::unique_ptr<Host::Bitmap> bitmap(Host::GetBitmapManager()->Create(&info));

    Host::ViewParams view;
    Host::INode* viewNode = nullptr;
    if (Host::ViewExp* active = getActiveViewExp()) {
        makeViewParams(view, active, viewNode);
    }
    Host::RendParams params;
    params.width = width;
    params.height = height;
    params.firstFrame = host->GetTime();
    if (!renderer->Open(host->GetRootNode(), viewNode, &view, params, nullptr, nullptr, 0, nullptr)) {
        renderer->Close(nullptr, nullptr);
        settings.set(RendererSetting::IS_INTERACTIVE, PropertyValue(false));
        settings.set(RendererSetting::INTERACTIVE_DOCKED_VFB, PropertyValue(false));
        return INTERACTIVE_OPEN_FAILED;
    }
    InteractiveStatus& status = interactiveStatus();
    status.begin();
    status.bitmap = bitmap.get();
    Host::FrameRendParams frame;
    const int rendered = renderer->Render(host->GetTime(), bitmap.get(), frame, nullptr, nullptr, &view);
    status.bitmap = nullptr;
    status.end();
    // Close resets the interactive switches and ends the job, also after a failed run.
    renderer->Close(nullptr, nullptr);
    return rendered ? INTERACTIVE_STARTED : INTERACTIVE_RENDER_FAILED;
}

} // namespace Velmix
