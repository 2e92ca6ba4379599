#pragma once
// The core's frame-buffer window object, one per core.
//
// Stand-in: no window is made yet, so renders run headless. show() returns a null handle,
// getClientSize() (0, 0), and every other operation does nothing, as the window does before
// its first show.

#include "core/api/IWxVfb.h"

namespace Velmix {

class ICore;

class WxVfb final : public IWxVfb, public Noncopyable {
public:
    explicit WxVfb(ICore& core) : m_core(&core) {}

    WindowHandle show(IFrameBuffer* frameBuffer, Abstract::Settings* settings, Abstract::VfbCallbacks* callbacks,
                      const EnviroConfig& skin, bool animateIcon) override;
    void onRenderFinished() override {}
    void setColorMappingControls(const ColorMappingParams& values, const String& notice, int enableMask) override {}
    void setVisible(bool visible) override {}
    void refresh(bool immediate) override {}
    void setDisplayedChannel(int channel) override {}
    void selectSidebarTab(int page) override {}
    void showTab(int tab, bool show) override {}
    void setSidebarVisible(bool visible) override {}
    void setInfoText(const String& text) override {}
    Pixel getClientSize() override;

    ICore& core() const { return *m_core; }

private:
    ICore* m_core;
};

} // namespace Velmix
