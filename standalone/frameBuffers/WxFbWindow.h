#pragma once
// The standalone renderer's window: the core's frame-buffer window (IWxVfb) shown over the run's
// job, with the standalone's answers to the window's requests: Render restarts the render in
// the same session, Stop and Cancel stop it (Cancel also drops the "-o" outputs), closing the
// window ends the run (stopping a render that is still going, whose outputs are still written),
// the post-processing controls write the colour-mapping settings and re-map the image, Save,
// Save All and Dump EXR ask for a file, and the menu switches the render engine (a running render
// is cancelled and restarted with the new settings).
//
// Thread rules: everything on the main thread, inside the message loop the window provides.

#include "base/common/AutoPtr.h"
#include "base/common/String.h"
#include "core/api/VfbCallbacks.h"
#include "core/api/WindowHandle.h"
#include "standalone/frameBuffers/FbWindow.h"

namespace Velmix {

class IWxVfb;
class RenderDriver;
class WxMessageLoop;
struct StandaloneJob;

class WxFbWindow : public Abstract::FbWindow, public Abstract::VfbCallbacks, public Noncopyable {
public:
    /// Menu command ids.
    enum MenuId : int {
        ENGINE_FIRST = 101,
        ENGINE_LAST = 115,
        ENGINE_NONE = 116,
        ABOUT = 117,
    };

    WxFbWindow(StandaloneJob& job, RenderDriver& driver);
    ~WxFbWindow() override;

    /// Whether a window can be shown (the graphical toolkit runs).
    static bool available();

    void refresh() override;
    void onRenderEnd() override;
    void show() override;
    Abstract::MessageLoop* messageLoop() override;

    void onWindowClosed() override;
    void startRender(bool interactive) override;
    void stopRender(bool cancel) override;
    bool canResumeFromFile() override { return false; }
    void resumeFromFile(const FilePath&) override {}
    void onColorMappingChanged(const ColorMappingParams& params) override;
    void copyToHost(int) override {}
    void saveChannel(IFrameBuffer* frameBuffer, int channel) override;
    void saveAllChannels() override;
    void dumpExr() override;
    std::vector<VfbMenu> menus() override;
    void onMenuCommand(int id, bool checked) override;
    void onSidebarToggled(bool) override {}
    void onSidebarTabChanged(int) override {}
    void onTextFocusGained() override {}
    void onTextFocusLost() override {}
    void onViewResized(const Pixel&) override {}
    bool isInteractive() override { return false; }
    bool useReducedToolbar() override;

    WindowHandle windowHandle() const { return m_windowHandle; }

    /// "EXR (*.exr)|*.exr|PNG (*.png)|*.png|..." of Save and Save All.
    static const char16_t SAVE_WILDCARD[];
    static const char16_t DUMP_WILDCARD[];

private:
    /// Shows a failed save to the user; the window stays.
    void reportFailure(const String& text);

    IWxVfb* m_vfb;
    StandaloneJob& m_job;
    RenderDriver& m_driver;
    WindowHandle m_windowHandle;
    AutoPtr<WxMessageLoop> m_loop;
};

} // namespace Velmix
