#pragma once
// The core's frame-buffer window object, one per core: it makes the window (VfbFrame) on the
// first show and forwards every host request to it. Before the first show every operation but
// show does nothing (getClientSize gives (0, 0)). Without a running graphical toolkit no window
// is made: show returns a null handle and the render goes on without one.
//
// The window is a top-level frame; it floats above the host's main window (and has no task-bar
// button) when the host provides one (ICore::setMainWindowHandleProvider gives a window of the
// toolkit on this platform). Closing only hides it; it is destroyed with the core.
//
// Thread rules: the user-interface thread (the one that runs the window event loop).

#include "core/api/IWxVfb.h"

#include <wx/weakref.h>

namespace Velmix {

class ICore;
class VfbFrame;

class WxVfb final : public IWxVfb, public Noncopyable {
public:
    explicit WxVfb(ICore& core) : m_core(&core) {}
    ~WxVfb() override;

    WindowHandle show(IFrameBuffer* frameBuffer, Abstract::Settings* settings, Abstract::VfbCallbacks* callbacks,
                      const EnviroConfig& skin, bool animateIcon) override;
    void detachCallbacks(Abstract::VfbCallbacks* callbacks) override;
    void onRenderFinished() override;
    void setColorMappingControls(const ColorMappingParams& values, const String& notice, int enableMask) override;
    void setVisible(bool visible) override;
    void refresh(bool immediate) override;
    void setDisplayedChannel(int channel) override;
    void selectSidebarTab(int page) override;
    void showTab(int tab, bool show) override;
    void setSidebarVisible(bool visible) override;
    void setInfoText(const String& text) override;
    Pixel getClientSize() override;

    ICore& core() const { return *m_core; }
    /// The window, or null before the first show.
    VfbFrame* frame() const;

private:
    wxWeakRef<VfbFrame> m_frame;
    ICore* m_core;
};

} // namespace Velmix
