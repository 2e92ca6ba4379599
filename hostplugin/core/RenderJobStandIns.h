#pragma once
// Parts of the render job this build does not have yet, with the calls the frame routine makes:
// the link of distributed rendering (slave or master), the frame-buffer autosave and the
// material-editor preview scene. Each says once per render what it does not do and otherwise
// does nothing.

#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/settings/MaxSettings.h"
#include "hostplugin/velmixApi/MaxLogger.h"

namespace Velmix {

class IFrameBuffer;
class RenderParams;
struct RenderRecord;

/// Distributed rendering from the host: the frame renders on this machine only.
class DrRenderLink {
public:
    void start(RenderRecord&, RenderParams&, MaxSettings& settings) {
        if (settings.get(RendererSetting::DR_ENABLE).getBool()) {
            logWarning(16, "Distributed rendering is not available in this build: the frame renders on this machine only.",
                       LogAttachment(), 0);
        }
    }
    void tick() {}
    void finish() {}
};

} // namespace Velmix
