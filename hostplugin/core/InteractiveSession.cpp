#include "hostplugin/core/InteractiveSession.h"

#include "host/app/Interface.h"
#include "hostplugin/maxApi/VelmixFp.h"
#include "hostplugin/maxApi/VelmixMax.h"
#include "hostplugin/settings/HostSettingIds.h"

namespace Velmix {

InteractiveStatus& interactiveStatus() {
    static InteractiveStatus status;
    return status;
}

int InteractiveStatus::Start(bool docked) { return startInteractiveSession(docked); }

int InteractiveStatus::RunPassLimit() {
    Host::Interface* host = Host::GetCOREInterface11();
    auto* renderer = host ? dynamic_cast<VelmixMax*>(host->GetRenderer(0, true)) : nullptr;
    return renderer ? renderer->settings().get(RendererSetting::INTERACTIVE_PASS_LIMIT).getInt() : 0;
}

} // namespace Velmix
