/*
 * Answers the host's questions about the interactive session from one process-wide status object:
 * a start request goes on to the plug-in's function interface, and the pass limit is read from the
 * current renderer's settings at every call.
 */
#include "hostplugin/core/InteractiveSession.h"

#include "host/app/Interface.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/settings/MaxSettings.h"
#include "hostplugin/velmixApi/ProductRenderer.h"
#include "hostplugin/velmixApi/VelmixFpInterface.h"

namespace Velmix {

InteractiveStatus& interactiveStatus() {
    static InteractiveStatus status;
    return status;
}

int InteractiveStatus::Start(bool docked) {
    return docked ? velmixFp().startInteractiveDocked() : velmixFp().startInteractive();
}

int InteractiveStatus::RunPassLimit() {
    Host::Interface* host = Host::GetCOREInterface11();
    // A missing host, or a current renderer of another type, leaves this null and gives 0.
    auto* renderer = host ? dynamic_cast<ProductRenderer*>(host->GetRenderer(0, true)) : nullptr;
    return renderer ? renderer->settings().get(RendererSetting::INTERACTIVE_PASS_LIMIT).getInt() : 0;
}

} // namespace Velmix
