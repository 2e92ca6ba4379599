#include "core/ui/WxVfb.h"

#include "base/platform/gui/NativeHandles.h"
#include "core/api/VfbCallbacks.h"
#include "core/core/CoreLib.h"
#include "core/ui/VfbWindow/DrawPane.h"
#include "core/ui/VfbWindow/VfbFrame.h"

#include <wx/app.h>
#include <wx/menu.h>

namespace Velmix {

WxVfb::~WxVfb() {
    if (VfbFrame* frame = m_frame.get()) {
        // Deleted at once: its timers and tabs read the core, which goes next.
        delete frame;
    }
}

VfbFrame* WxVfb::frame() const {
    return m_frame.get();
}

WindowHandle WxVfb::show(IFrameBuffer* frameBuffer, Abstract::Settings* settings, Abstract::VfbCallbacks* callbacks,
                         const EnviroConfig& skin, bool animateIcon) {
    if (!isGuiRunning()) {
        return WindowHandle();
    }
    if (!m_frame) {
        wxWindow* parent = toWxWindow(getMainWindowHandle().native());
        auto* frame = new VfbFrame(parent, skin, m_core);
        m_frame = frame;
        if (callbacks) {
            const std::vector<VfbMenu> menus = callbacks->menus();
            if (!menus.empty()) {
                auto* bar = new wxMenuBar;
                for (const VfbMenu& menu : menus) {
                    auto* items = new wxMenu;
                    for (const VfbMenu::Item& item : menu.items) {
                        if (item.radio) {
                            items->AppendRadioItem(item.id, toWxString(item.label));
                        } else {
                            items->Append(item.id, toWxString(item.label));
                        }
                    }
                    bar->Append(items, toWxString(menu.title));
                }
                frame->SetMenuBar(bar);
            }
        }
        wxTheApp->SetTopWindow(frame);
    }
    VfbFrame* frame = m_frame.get();
    frame->attach(frameBuffer, settings, callbacks, animateIcon);
    if (frame->IsIconized()) {
        frame->Iconize(false);
    }
    if (!frame->IsShown()) {
        frame->Show();
    }
    return WindowHandle(nativeWindow(frame));
}

void WxVfb::detachCallbacks(Abstract::VfbCallbacks* callbacks) {
    if (m_frame && callbacks && m_frame->getCallbacks() == callbacks) {
        m_frame->detachCallbacks();
    }
}

void WxVfb::onRenderFinished() {
    if (m_frame) {
        m_frame->onRenderFinished();
    }
}

void WxVfb::setColorMappingControls(const ColorMappingParams& values, const String& notice, int enableMask) {
    if (m_frame) {
        m_frame->setColorMappingControls(values, notice, enableMask);
    }
}

void WxVfb::setVisible(bool visible) {
    if (!m_frame) {
        return;
    }
    if (visible) {
        m_frame->Iconize(false);
        m_frame->Show();
        m_frame->Raise();
    } else {
        m_frame->Hide();
    }
}

void WxVfb::refresh(bool immediate) {
    if (m_frame) {
        m_frame->refreshView(immediate);
    }
}

void WxVfb::setDisplayedChannel(int channel) {
    if (m_frame) {
        m_frame->setDisplayedChannel(channel);
    }
}

void WxVfb::selectSidebarTab(int page) {
    if (m_frame) {
        m_frame->selectSidebarTab(page);
    }
}

void WxVfb::showTab(int tab, bool show) {
    if (m_frame) {
        m_frame->showTab(tab, show);
    }
}

void WxVfb::setSidebarVisible(bool visible) {
    if (m_frame) {
        m_frame->setSidebarVisible(visible);
    }
}

void WxVfb::setInfoText(const String& text) {
    if (m_frame) {
        m_frame->setInfoText(text);
    }
}

Pixel WxVfb::getClientSize() {
    return m_frame ? m_frame->getPaneClientSize() : Pixel(0, 0);
}

} // namespace Velmix
