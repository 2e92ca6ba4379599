#pragma once
// The windows a render of the main core shows its frame buffer in, behind one interface: the
// host's own rendered-frame window (MaxFbWindow, kind 1: the frame buffer is copied into the
// host's bitmap), the core's frame-buffer window (WxCustomFbWindow, kind 2) and the docked
// interactive panel in a host viewport (DockedFbWindow, kind 3; the panel paints the frame buffer
// itself). Without a display the core's window shows nothing and the render goes on as the
// standalone renderer's does.
//
// Thread rules: the user-interface thread.

#include "base/common/Memory.h"
#include "base/common/Stack.h"
#include "base/common/String.h"
#include "core/api/PixelRect.h"
#include "core/api/VfbCallbacks.h"
#include "core/api/WindowHandle.h"
#include "host/objects/HostTypes.h"

#include <utility>
#include "hostplugin/velmixApi/HackBitmapIo.h"

namespace Velmix {

namespace Host {
class Bitmap;
}

class ICore;
class IFrameBuffer;
class MaxSettings;
struct ColorMappingParams;
struct FrameShape;
class RenderParams;

namespace Abstract {

class FbWindow : public Polymorphic {
public:
    /// Shows the frame buffer's current content (now: repaint at once).
    virtual void refresh(bool now) = 0;
    /// A render of the main frame buffer starts into the host's bitmap, with the frame the core
    /// set up (its region and colour mapping); the window that shows it.
    virtual WindowHandle onRenderStart(RenderParams& params, MaxSettings& settings, Host::Bitmap* hostBitmap,
                                       const FrameShape& frame) = 0;
    /// The render ended (finished, stopped or cancelled).
    virtual void onRenderEnd() = 0;
    /// Gives the frame buffer the colour mapping and shows it.
    virtual void applyColorMapping(const ColorMappingParams& params) = 0;
    /// Shows or hides the window; true when it is shown.
    virtual bool show(bool visible) = 0;
    /// 1 the host's window, 2 the core's window, 3 the docked panel.
    virtual int kind() const = 0;
    virtual void setDisplayedChannel(int channel) = 0;
};

} // namespace Abstract

class MaxFbWindow : public Abstract::FbWindow {
public:
    explicit MaxFbWindow(IFrameBuffer* frameBuffer) : m_frameBuffer(frameBuffer) {}
    ~MaxFbWindow() override;

    void refresh(bool now) override;
    WindowHandle onRenderStart(RenderParams& params, MaxSettings& settings, Host::Bitmap* hostBitmap,
                               const FrameShape& frame) override;
    void onRenderEnd() override { refresh(true); }
    void applyColorMapping(const ColorMappingParams& params) override;
    bool show(bool visible) override;
    int kind() const override { return 1; }
    void setDisplayedChannel(int) override {}

    /// A watched bitmap is being deleted by the host: its watcher leaves the list and the window
    /// forgets its bitmap.
    void detachBitmapIo(HackBitmapIo<MaxFbWindow>* shim);
    Host::Bitmap* hostBitmap() const { return m_bitmap; }

private:
    Host::Bitmap* m_bitmap = nullptr;
    PixelRect m_region;
    IFrameBuffer* m_frameBuffer;
    Stack<HackBitmapIo<MaxFbWindow>*> m_shims;
};

class WxCustomFbWindow : public Abstract::FbWindow, public Abstract::VfbCallbacks {
public:
    WxCustomFbWindow(IFrameBuffer* frameBuffer, ICore* core) : m_frameBuffer(frameBuffer), m_core(core) {}
    ~WxCustomFbWindow() override;

    void refresh(bool now) override;
    WindowHandle onRenderStart(RenderParams& params, MaxSettings& settings, Host::Bitmap* hostBitmap,
                               const FrameShape& frame) override;
    void onRenderEnd() override;
    void applyColorMapping(const ColorMappingParams& params) override;
    bool show(bool visible) override;
    int kind() const override { return 2; }
    void setDisplayedChannel(int channel) override;

    // The core window's requests.
    void onWindowClosed() override;
    void startRender(bool interactive) override;
    void stopRender(bool cancel) override;
    bool canResumeFromFile() override { return true; }
    void resumeFromFile(const FilePath& file) override;
    void onColorMappingChanged(const ColorMappingParams& params) override;
    void copyToHost(int element) override;
    void saveChannel(IFrameBuffer* frameBuffer, int element) override;
    void saveAllChannels() override;
    void dumpExr() override;
    std::vector<VfbMenu> menus() override { return {}; }
    void onMenuCommand(int, bool) override {}
    void onSidebarToggled(bool visible) override;
    void onSidebarTabChanged(int tab) override;
    void onTextFocusGained() override;
    void onTextFocusLost() override;
    void onViewResized(const Pixel& size) override;
    bool isInteractive() override { return m_interactive; }
    bool useReducedToolbar() override { return false; }

    /// The enable mask of the post-processing controls and the notice that says why some are
    /// off, for the render's settings.
    static std::pair<int, String> toneMappingControls(MaxSettings& settings);
    /// The size scaled down in one direction to the host output's aspect.
    static Pixel fitToRenderAspect(const Pixel& size);

private:
    IFrameBuffer* m_frameBuffer;
    ICore* m_core;
    Host::Bitmap* m_bitmap = nullptr;
    WindowHandle m_window;
    PixelRect m_region;
    bool m_interactive = false;
    bool m_baking = false;
    bool m_copyAtEnd = false;
    int m_controlsMask = 1984;
    String m_controlsNotice;
};

/// Kind 3: a docked panel stays current for the next docked interactive render and is replaced
/// for any other window type, so a render that asks for the host's window gets one that copies
/// into the host's bitmap.
class DockedFbWindow : public Abstract::FbWindow {
public:
    explicit DockedFbWindow(IFrameBuffer* frameBuffer) : m_frameBuffer(frameBuffer) {}
    void refresh(bool now) override;
    WindowHandle onRenderStart(RenderParams& params, MaxSettings& settings, Host::Bitmap* hostBitmap,
                               const FrameShape& frame) override;
    void onRenderEnd() override;
    void applyColorMapping(const ColorMappingParams& params) override;
    bool show(bool) override { return false; }
    int kind() const override { return 3; }
    void setDisplayedChannel(int) override {}

private:
    IFrameBuffer* m_frameBuffer;
    PixelRect m_region;
};

/// A new host bitmap (32-bit float RGBA with alpha) holding the element over the whole frame,
/// shown in the host's window "Copy of Velmix VFB", which owns it from then on.
void copyToNewHostBitmap(IFrameBuffer* frameBuffer, int element);
/// The sidebar tab's name as the system settings store it ("[ERROR]" for an unknown one).
String sidebarTabName(int tab);

/// The docked panel's extended view, registered with the host while the plug-in runs.
void startDockedWindowSupport();
void stopDockedWindowSupport();
/// The panel's window; null while no viewport shows it.
Host::HWND dockedPanelWindow();

} // namespace Velmix
