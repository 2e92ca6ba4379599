#include "hostplugin/velmixApi/FbWindow.h"

#include "base/common/Utils.h"

#include "base/geometry/RgbBytes.h"
#include "base/widgets/EnviroConfig.h"
#include "core/api/ColorMappingParams.h"
#include "core/api/FrameShape.h"
#include "core/api/ICore.h"
#include "core/api/IFrameBuffer.h"
#include "core/api/IWxVfb.h"
#include "core/api/SettingIds.h"
#include "host/Bitmap.h"
#include "host/HostText.h"
#include "host/HostWindows.h"
#include "host/Interface.h"
#include "host/Notifications.h"
#include "host/Viewports.h"
#include "hostplugin/PluginUtils.h"
#include "hostplugin/core/MaxEnvironment.h"
#include "hostplugin/core/PendingRenderRequests.h"
#include "hostplugin/core/RenderParams.h"
#include "hostplugin/core/RenderRecord.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/settings/MaxSettings.h"
#include "hostutils/HostClassIds.h"

#include <climits>

namespace Velmix {

// MaxFbWindow --------------------------------------------------------------------------------

MaxFbWindow::~MaxFbWindow() {
    for (HackBitmapIo<MaxFbWindow>* shim : m_shims) {
        shim->forgetOwner();
    }
    if (m_bitmap) {
        m_bitmap->UnDisplay();
    }
}

void MaxFbWindow::detachBitmapIo(HackBitmapIo<MaxFbWindow>* shim) {
    const int at = m_shims.find(shim);
    if (at >= 0 && at < m_shims.size()) {
        m_shims.removeAt(at);
    }
    m_bitmap = nullptr;
}

WindowHandle MaxFbWindow::onRenderStart(RenderParams&, MaxSettings& settings, Host::Bitmap* hostBitmap,
                                        const FrameShape& frame) {
    if (hostBitmap && hostBitmap != m_bitmap) {
        m_bitmap = hostBitmap;
        auto* shim = new HackBitmapIo<MaxFbWindow>(this);
        m_shims.push(shim);
        hostBitmap->AddOutput(shim);
    }
    m_region = frame.region;
    applyColorMapping(frame.colorMapping);
    bool visible = false;
    if (settings.get(Setting::SYSTEM_SCENE_EXPORT_PATH).getString().isEmpty()) {
        Host::Interface* host = Host::GetCOREInterface();
        visible = settings.get(RendererSetting::VFB_TYPE).getInt() != 0 && host && host->GetRendShowVFB() != 0;
    }
    show(visible);
    return WindowHandle();
}

void MaxFbWindow::refresh(bool) {
    if (!m_bitmap) {
        return;
    }
    vfbToMax(m_frameBuffer, IFrameBuffer::ELEMENT_BEAUTY, m_bitmap, m_region, 6);
    m_bitmap->RefreshWindow(nullptr);
}

void MaxFbWindow::applyColorMapping(const ColorMappingParams& params) {
    const bool changed = m_frameBuffer->setColorMapping(params);
    if (changed && m_bitmap) {
        const Pixel size = m_frameBuffer->getSize();
        vfbToMax(m_frameBuffer, IFrameBuffer::ELEMENT_BEAUTY, m_bitmap, PixelRect(0, 0, size.x, size.y), 6);
        m_bitmap->RefreshWindow(nullptr);
    }
}

bool MaxFbWindow::show(bool visible) {
    if (!m_bitmap) {
        return false;
    }
    if (visible) {
        return m_bitmap->Display(u"", 10, 0, 1, nullptr, nullptr) != 0;
    }
    m_bitmap->UnDisplay();
    return true;
}

// WxCustomFbWindow ---------------------------------------------------------------------------

WxCustomFbWindow::~WxCustomFbWindow() { m_core->getVfb()->setVisible(false); }

void WxCustomFbWindow::refresh(bool now) { m_core->getVfb()->refresh(now); }

WindowHandle WxCustomFbWindow::onRenderStart(RenderParams&, MaxSettings& settings, Host::Bitmap* hostBitmap,
                                             const FrameShape& frame) {
    m_bitmap = hostBitmap;
    m_interactive = settings.get(RendererSetting::IS_INTERACTIVE).getBool();
    m_copyAtEnd = settings.get(Setting::SHADING_ENABLE).getBool();
    m_region = frame.region;
    Host::Interface* host = Host::GetCOREInterface();
    const bool netRender = host && host->IsNetRenderMode();
    const WindowHandle window = m_core->getVfb()->show(m_frameBuffer, &settings, this, EnviroConfig(), !netRender);
    MaxEnvironment* environment = MaxEnvironment::get();
    if (environment) {
        String sidebar = environment->getSystemSetting("VfbSidebarActive");
        m_core->getVfb()->setSidebarVisible(sidebar.toLower() != String("false"));
    }
    return window;
}

void WxCustomFbWindow::onRenderEnd() {
    m_core->getVfb()->onRenderFinished();
    if (m_copyAtEnd && m_bitmap && !m_core->isCancelled()) {
        vfbToMax(m_frameBuffer, IFrameBuffer::ELEMENT_BEAUTY, m_bitmap, m_region, 14);
    }
    refresh(true);
}

void WxCustomFbWindow::applyColorMapping(const ColorMappingParams& params) {
    m_frameBuffer->setColorMapping(params);
    m_core->getVfb()->setColorMappingControls(params, String(), 1984);
    m_core->getVfb()->refresh(true);
}

bool WxCustomFbWindow::show(bool visible) {
    m_core->getVfb()->setVisible(visible);
    return true;
}

void WxCustomFbWindow::setDisplayedChannel(int channel) { m_core->getVfb()->setDisplayedChannel(channel); }

void WxCustomFbWindow::startRender(bool interactive) {
    if (interactive) {
        PendingRenderRequests& requests = PendingRenderRequests::instance();
        requests.windowInteractivePending = true;
        requests.schedule();
    } else {
        PendingRenderRequests::instance().requestProductionRender();
    }
}

void WxCustomFbWindow::stopRender(bool cancel) {
    MaxEnvironment* environment = MaxEnvironment::get();
    if (!environment || !environment->activeRender()) {
        return;
    }
    if (m_interactive) {
        PendingRenderRequests::instance().stopRequested = true;
    }
    if (cancel) {
        environment->cancelRender();
    } else {
        environment->stopRender();
    }
}

// The docked panel ---------------------------------------------------------------------------

namespace {

constexpr const Host::MCHAR* PANEL_CLASS = u"VelmixDockedFbWindowClass";
constexpr Host::DWORD PANEL_BACKGROUND = 0x00ffffff;
constexpr Host::DWORD PANEL_TEXT = 0x00000000;

/// The extended view "Velmix Interactive" and its panel window.
class DockedWin32Window : public Host::ViewWindow {
public:
    const Host::MCHAR* GetName() override { return u"Velmix Interactive"; }
    Host::HWND CreateViewWindow(Host::HWND parent, int x, int y, int width, int height) override {
        panel = Host::CreateHostWindowAt(PANEL_CLASS, u"", parent, x, y, width, height);
        shown = nullptr;
        return panel;
    }
    void DestroyViewWindow(Host::HWND window) override {
        MaxEnvironment* environment = MaxEnvironment::get();
        if (environment && environment->activeRender() && shown) {
            environment->cancelRender();
            PendingRenderRequests::instance().stopRequested = true;
        }
        Host::DestroyHostWindow(window);
        panel = nullptr;
        shown = nullptr;
    }
    Host::BOOL CanCreate() override { return panel ? 0 : 1; }
    int NumberCanCreate() override { return panel ? 0 : 1; }
    Host::Class_ID GetClassID() override { return HostClassIds::DOCKED_PANEL_VIEW; }

    Host::HWND panel = nullptr;
    IFrameBuffer* shown = nullptr;
};

DockedWin32Window& docked() {
    static DockedWin32Window window;
    return window;
}

void restartDocked() {
    MaxEnvironment* environment = MaxEnvironment::get();
    if (!environment) {
        return;
    }
    environment->postTask([] {
        MaxEnvironment* current = MaxEnvironment::get();
        if (current && current->activeRender()) {
            current->cancelRender();
        }
        PendingRenderRequests& requests = PendingRenderRequests::instance();
        requests.dockedInteractivePending = true;
        requests.schedule();
    });
}

void copyShownToHostBitmap() {
    IFrameBuffer* frameBuffer = docked().shown;
    if (!frameBuffer) {
        return;
    }
    const Pixel size = frameBuffer->getSize();
    Host::BitmapInfo info;
    info.SetWidth(size.x);
    info.SetHeight(size.y);
    info.SetAspect(1.f);
    info.SetType(Host::BMM_FLOAT_RGBA_32);
    info.SetFlags(Host::MAP_HAS_ALPHA);
    Host::Bitmap* bitmap = Host::TheManager->Create(&info);
    if (!bitmap) {
        return;
    }
    vfbToMax(frameBuffer, IFrameBuffer::ELEMENT_BEAUTY, bitmap, PixelRect(0, 0, size.x, size.y), 14);
    bitmap->Display(u"Copy of Velmix VFB", 5, 0, 1, nullptr, nullptr);
    // The host's window owns the copy from now on.
    Host::KeepDisplayedBitmap(bitmap);
}

void paintPanel(Host::HWND window) {
    Host::HostSurface* surface = Host::BeginHostPaint(window);
    if (!surface) {
        return;
    }
    const int cx = surface->width, cy = surface->height;
    IFrameBuffer* frameBuffer = docked().shown;
    const Pixel size = frameBuffer ? frameBuffer->getSize() : Pixel(INT_MIN, INT_MIN);
    MaxEnvironment* environment = MaxEnvironment::get();
    const bool renderActive = environment && environment->activeRender();
    if (frameBuffer && size.x <= cx && size.y <= cy && (size.x == cx || size.y == cy)) {
        if (size.x < cx || size.y < cy) {
            std::fill(surface->pixels.begin(), surface->pixels.end(), 0);
        }
        const int left = (cx - size.x) / 2, top = (cy - size.y) / 2;
        const Bitmap<RgbBytes, 1> image =
            frameBuffer->getDisplayBitmap(IFrameBuffer::ELEMENT_BEAUTY, 1, 1, 7, PixelRect(0, 0, size.x, size.y));
        for (int i = 0; i < size.y && i < image.getHeight(); ++i) {
            for (int j = 0; j < size.x && j < image.getWidth(); ++j) {
                const RgbBytes& c = image(j, i);
                std::uint8_t* p = surface->pixels.data() + (std::size_t(top + i) * std::size_t(cx) + std::size_t(left + j)) * 3;
                p[0] = c.b;
                p[1] = c.g;
                p[2] = c.r;
            }
        }
        String title = "Velmix Interactive rendering";
        const String view = renderActive ? environment->activeViewName() : String();
        if (!view.isEmpty()) {
            title += " - " + view;
        }
        Host::DrawHostText(*surface, Host::toHost(title), Host::HostRect{0, 0, cx, 20}, PANEL_TEXT);
    } else {
        Host::FillHostRect(*surface, Host::HostRect{0, 0, cx, cy}, PANEL_BACKGROUND);
        const String text = frameBuffer || renderActive ? String("[waiting for render/resize]")
                                                        : String("Click to start interactive session.");
        Host::DrawHostText(*surface, Host::toHost(text), Host::HostRect{0, int(0.4f * float(cy)), cx, cy}, PANEL_TEXT);
    }
    Host::EndHostPaint(window);
}

Host::LRESULT panelProcedure(Host::HWND window, unsigned message, Host::WPARAM wParam, Host::LPARAM lParam) {
    Host::Interface* host = Host::GetCOREInterface();
    MaxEnvironment* environment = MaxEnvironment::get();
    switch (message) {
    case Host::WM_SIZE:
        if (docked().shown) {
            restartDocked();
        }
        return 0;
    case Host::WM_LBUTTONDOWN:
        Host::SetHostFocus(window);
        return 0;
    case Host::WM_LBUTTONUP:
        if (!environment || !environment->activeRender()) {
            restartDocked();
        }
        return 0;
    case Host::WM_RBUTTONUP:
        if (host) {
            host->PutUpViewMenu(window, Host::PointParamX(lParam), Host::PointParamY(lParam));
        }
        return 0;
    case Host::WM_KEYDOWN:
        if (wParam == 'C') {
            copyShownToHostBitmap();
        } else if (wParam == 'V' && host) {
            host->PutUpViewMenu(window, 0, 0);
        }
        return 0;
    case Host::WM_SETFOCUS:
        DEBUG_PRINT("WM_SETFOCUS");
        if (host) {
            host->DisableAccelerators();
        }
        return 0;
    case Host::WM_KILLFOCUS:
        DEBUG_PRINT("WM_KILLFOCUS");
        if (host) {
            host->EnableAccelerators();
        }
        return 0;
    case Host::WM_PAINT:
        paintPanel(window);
        return 0;
    case Host::WM_DESTROY:
        return 0;
    default:
        return Host::DefHostWindowProc(window, message, wParam, lParam);
    }
}

void invalidatePanel(void*, Host::NotifyInfo*) {
    if (docked().panel) {
        Host::InvalidateHostWindow(docked().panel, true);
    }
}

} // namespace

void DockedFbWindow::onRenderEnd() { docked().shown = nullptr; }

WindowHandle DockedFbWindow::onRenderStart(RenderParams&, MaxSettings&, Host::Bitmap*, const FrameShape& frame) {
    m_region = frame.region;
    applyColorMapping(frame.colorMapping);
    docked().shown = m_frameBuffer;
    return WindowHandle();
}

void DockedFbWindow::refresh(bool now) {
    if (Host::HWND panel = docked().panel) {
        Host::InvalidateHostWindow(panel, true);
        if (now) {
            Host::UpdateHostWindow(panel);
        }
    }
}

void DockedFbWindow::applyColorMapping(const ColorMappingParams& params) {
    if (m_frameBuffer->setColorMapping(params)) {
        refresh(true);
    }
}

void startDockedWindowSupport() {
    MaxEnvironment* environment = MaxEnvironment::get();
    Host::RegisterHostWindowClass(PANEL_CLASS, panelProcedure, environment ? environment->moduleInstance() : nullptr);
    if (Host::Interface* host = Host::GetCOREInterface()) {
        host->RegisterViewWindow(&docked());
    }
    Host::RegisterNotification(invalidatePanel, nullptr, Host::NOTIFY_POST_RENDER);
    Host::RegisterNotification(invalidatePanel, nullptr, Host::NOTIFY_PRE_RENDERFRAME);
}

void stopDockedWindowSupport() {
    Host::UnRegisterNotification(invalidatePanel, nullptr, Host::NOTIFY_POST_RENDER);
    Host::UnRegisterNotification(invalidatePanel, nullptr, Host::NOTIFY_PRE_RENDERFRAME);
    if (Host::Interface* host = Host::GetCOREInterface()) {
        host->UnRegisterViewWindow(&docked());
    }
    MaxEnvironment* environment = MaxEnvironment::get();
    Host::UnregisterHostWindowClass(PANEL_CLASS, environment ? environment->moduleInstance() : nullptr);
}

Host::HWND dockedPanelWindow() { return docked().panel; }

} // namespace Velmix
