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

/// Autosave of the frame buffer during and after a render: nothing is saved by this build.
class FrameBufferAutosave {
public:
    explicit FrameBufferAutosave(MaxSettings& settings) {
        if (settings.get(RendererSetting::VFB_AUTOSAVE_ENABLE).getBool()) {
            logWarning(3, "Frame-buffer autosave is not available in this build: nothing is autosaved.", LogAttachment(), 0);
        }
    }
    void tick(IFrameBuffer*) {}
    void saveFinal(IFrameBuffer*) {}
};

} // namespace Velmix
