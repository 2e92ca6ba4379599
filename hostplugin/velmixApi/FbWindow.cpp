/*
 * Connects the renderer's frame buffer to three displays: a host bitmap window, the renderer's own
 * window and a panel docked in the host's view layout. A render start hands each window the
 * frame's region and colour mapping, and refresh calls then bring new pixels to the screen. User
 * actions travel the other way, as cancel calls and posted tasks on the environment or as flags in
 * the shared PendingRenderRequests. The docked panel keeps its state in one static object, which
 * the window procedure, the paint code and DockedFbWindow share; the frame buffer pointer in it is
 * set at render start and cleared at render end.
 */
#include "hostplugin/velmixApi/FbWindow.h"

#include "base/common/Str.h"
#include "base/common/Utils.h"
#include "base/widgets/FileDialogs.h"

#include "base/geometry/RgbBytes.h"
#include "base/widgets/EnviroConfig.h"
#include "core/api/ColorMappingParams.h"
#include "core/api/ColorMappingSettings.h"
#include "core/api/FrameShape.h"
#include "core/api/ICore.h"
#include "core/api/IFrameBuffer.h"
#include "core/api/IStats.h"
#include "core/api/IWxVfb.h"
#include "core/api/SettingIds.h"
#include "host/app/Interface.h"
#include "host/materials/Bitmap.h"
#include "host/objects/HostText.h"
#include "host/objects/Notifications.h"
#include "host/ui/HostWindows.h"
#include "host/ui/Viewports.h"
#include "hostplugin/PluginUtils.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/settings/MaxSettings.h"
#include "hostplugin/velmixApi/MaxEnvironment.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/PendingRenderRequests.h"
#include "hostplugin/velmixApi/ProductRenderer.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostplugin/velmixApi/RenderRecord.h"
#include "hostplugin/velmixApi/VelmixFpInterface.h"
#include "hostutils/contract/HostClassIds.h"

#include <climits>
#include <set>
#include <tuple>

namespace Velmix {

// MaxFbWindow --------------------------------------------------------------------------------

MaxFbWindow::~MaxFbWindow() {
    // The shims were given to host bitmaps and may outlive this window, so each is told to forget
    // its owner before the members go away.
    for (HackBitmapIo<MaxFbWindow>* shim : m_shims) {
        shim->forgetOwner();
    }
    if (m_bitmap) {
        m_bitmap->UnDisplay();
    }
}

// After this call refresh() does nothing and show() returns false until a render start supplies a
// bitmap. Because the pointer is cleared, even the same bitmap then counts as new and gets a new
// shim.
void MaxFbWindow::detachBitmapIo(HackBitmapIo<MaxFbWindow>* shim) {
    const int at = m_shims.find(shim);
    if (at >= 0 && at < m_shims.size()) {
        m_shims.removeAt(at);
    }
    m_bitmap = nullptr;
}

// The bitmap is taken over first, because both applyColorMapping() and show() work on m_bitmap.
// The returned handle is empty: the visible window belongs to the host's bitmap.
WindowHandle MaxFbWindow::onRenderStart(RenderParams&, MaxSettings& settings, Host::Bitmap* hostBitmap,
                                        const FrameShape& frame) {
    // A shim is added only when the bitmap changes, so repeated renders into one bitmap don't pile
    // up outputs. A null hostBitmap keeps the earlier one in use.
    if (hostBitmap && hostBitmap != m_bitmap) {
        m_bitmap = hostBitmap;
        auto* shim = new HackBitmapIo<MaxFbWindow>(this);
        m_shims.push(shim);
        hostBitmap->AddOutput(shim);
    }
    m_region = frame.region;
    applyColorMapping(frame.colorMapping);
    bool visible = false;
    // With a scene export path set, the window stays hidden whatever the other settings say.
    // Otherwise both the renderer's own setting and the host's "show VFB" switch must be on.
    if (settings.get(Setting::SYSTEM_SCENE_EXPORT_PATH).getString().isEmpty()) {
        Host::Interface* host = Host::GetCOREInterface();
        visible = settings.get(RendererSetting::VFB_TYPE).getInt() != 0 && host && host->GetRendShowVFB() != 0;
    }
    show(visible);
    return WindowHandle();
}

// Copies just the region of the current render, then makes the host redraw its window. The
// argument is ignored: the redraw is requested either way.
void MaxFbWindow::refresh(bool) {
    if (!m_bitmap) {
        return;
    }
    vfbToMax(m_frameBuffer, IFrameBuffer::ELEMENT_BEAUTY, m_bitmap, m_region, 6);
    m_bitmap->RefreshWindow(nullptr);
}

// The frame buffer takes the new mapping even when there is no bitmap. On a real change the whole
// image is copied, not only m_region, since the mapping affects pixels outside the rendered region
// as well.
void MaxFbWindow::applyColorMapping(const ColorMappingParams& params) {
    const bool changed = m_frameBuffer->setColorMapping(params);
    if (changed && m_bitmap) {
        const Pixel size = m_frameBuffer->getSize();
        vfbToMax(m_frameBuffer, IFrameBuffer::ELEMENT_BEAUTY, m_bitmap, PixelRect(0, 0, size.x, size.y), 6);
        m_bitmap->RefreshWindow(nullptr);
    }
}

// Returns false without a bitmap or when the host fails to display it; hiding an existing bitmap
// counts as success.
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

namespace {

// A name's position is its tab index, used for selecting a tab and for storing the choice. The
// names must stay in lower case, because the stored setting is lowered before the comparison, and
// the bound 4 used with this array must follow its length.
constexpr const char* SIDEBAR_TABS[] = {"postprocess", "stats", "history", "dr"};
// Bit mask handed to the window's colour mapping controls. 1984 is 1024 + 512 + 256 + 128 + 64, so
// it includes DENOISE_CONTROL.
constexpr int ALL_CONTROLS = 1984;
constexpr int DENOISE_CONTROL = 1024;

/// The host bitmap description of the frame buffer: its size, 32-bit float RGBA with alpha.
Host::BitmapInfo hostBitmapInfo(IFrameBuffer* frameBuffer) {
    const Pixel size = frameBuffer->getSize();
    Host::BitmapInfo info;
    info.SetWidth(size.x);
    info.SetHeight(size.y);
    info.SetAspect(1.f);
    info.SetType(Host::BMM_FLOAT_RGBA_32);
    info.SetFlags(Host::MAP_HAS_ALPHA);
    return info;
}

/// The user's choice of an output file and format for the frame buffer; false when cancelled.
bool chooseOutput(IFrameBuffer* frameBuffer, Host::BitmapInfo& info) {
    Host::Interface* host = Host::GetCOREInterface();
    Host::BitmapInfo chosen;
    if (!Host::TheManager->SelectFileOutput(&chosen, host ? host->GetMAXHWnd() : nullptr)) {
        return false;
    }
    // The dialog supplies only the file name and the device; size, type and flags come from the
    // frame buffer. On cancel, info is left as the caller passed it.
    info = hostBitmapInfo(frameBuffer);
    info.SetName(chosen.Filename());
    info.SetDevice(chosen.Device());
    // PNG stores integers of at most 16 bits per channel, so the 32-bit float type is replaced by
    // a 64-bit colour type.
    if (Host::MSTR(chosen.Device()) == u"PNG Image File") {
        info.SetType(Host::BMM_TRUE_64);
    }
    return true;
}

/// Writes the bitmap to the description's file; the reason when it fails, else empty.
String writeOutput(Host::Bitmap& bitmap, Host::BitmapInfo& info) {
    if (!bitmap.OpenOutput(&info)) {
        return "cannot be opened";
    }
    const bool written = bitmap.Write(&info, Host::BMM_SINGLEFRAME) != 0;
    // The error text is fetched before Close(), which could otherwise replace it. The output is
    // closed even after a failed write, and the write error then takes precedence over a close
    // error.
    const String reason = written ? String() : Host::fromHost(bitmap.LastError());
    const bool closed = bitmap.Close(&info, 0) != 0;
    if (!written) {
        return reason.isEmpty() ? String("cannot be written") : reason;
    }
    return closed ? String() : String("cannot be closed");
}

// An empty string means that nothing failed and logs nothing, so callers can pass their collected
// text without a check.
void reportSaveFailures(const String& failures) {
    if (!failures.isEmpty()) {
        logError(7, "Cannot save the frame buffer:\n" + failures, LogAttachment(), 0);
    }
}

} // namespace

// For example, 2 gives "history", while -1 and 4 give "[ERROR]". If that text gets stored as the
// sidebar tab, it matches no tab at the next render start, and the selection is left alone.
String sidebarTabName(int tab) { return tab >= 0 && tab < 4 ? String(SIDEBAR_TABS[tab]) : String("[ERROR]"); }

// Shows one element of the whole frame in a separate host window. A null frame buffer is accepted,
// because the docked panel has none between renders.
void copyToNewHostBitmap(IFrameBuffer* frameBuffer, int element) {
    if (!frameBuffer) {
        return;
    }
    Host::BitmapInfo info = hostBitmapInfo(frameBuffer);
    Host::Bitmap* bitmap = Host::TheManager->Create(&info);
    if (!bitmap) {
        return;
    }
    const Pixel size = frameBuffer->getSize();
    vfbToMax(frameBuffer, element, bitmap, PixelRect(0, 0, size.x, size.y), 14);
    bitmap->Display(u"Copy of Velmix VFB", 5, 0, 1, nullptr, nullptr);
    // The host's window owns the copy from now on.
    Host::KeepDisplayedBitmap(bitmap);
}

// The callbacks are detached before hiding, so that hiding the window can't call back into an
// object that is being destroyed.
WxCustomFbWindow::~WxCustomFbWindow() {
    IWxVfb* vfb = m_core->getVfb();
    vfb->detachCallbacks(this);
    vfb->setVisible(false);
}

void WxCustomFbWindow::refresh(bool now) { m_core->getVfb()->refresh(now); }

// Records what the later callbacks need, since they get no settings: whether the render is
// interactive or a bake, the target bitmap, the region and the state of the tone mapping controls.
// The host bitmap may be null; onRenderEnd() checks it.
WindowHandle WxCustomFbWindow::onRenderStart(RenderParams& params, MaxSettings& settings, Host::Bitmap* hostBitmap,
                                             const FrameShape& frame) {
    m_bitmap = hostBitmap;
    m_interactive = settings.get(RendererSetting::IS_INTERACTIVE).getBool();
    m_baking = params.bakeNode != nullptr;
    m_copyAtEnd = settings.get(Setting::SHADING_ENABLE).getBool();
    m_region = frame.region;
    Host::Interface* host = Host::GetCOREInterface();
    const bool netRender = host && host->IsNetRenderMode();
    IWxVfb* vfb = m_core->getVfb();
    // Passing this registers the object for the window's callbacks, which the destructor detaches
    // again. The last argument is false in the host's network render mode.
    m_window = vfb->show(m_frameBuffer, &settings, this, EnviroConfig(), !netRender);
    if (MaxEnvironment* environment = MaxEnvironment::get()) {
        // Only the word "false", in any letter case, hides the sidebar; an empty or unknown value
        // leaves it visible.
        vfb->setSidebarVisible(environment->getSystemSetting("VfbSidebarActive").toLower() != String("false"));
        const String tab = environment->getSystemSetting("VfbSidebarTab").toLower();
        for (int i = 0; i < 4; ++i) {
            if (tab == String(SIDEBAR_TABS[i])) {
                vfb->selectSidebarTab(i);
            }
        }
    }
    // Both results are kept, because applyColorMapping() sends them again with each new set of
    // parameters and has no settings to work them out from.
    std::tie(m_controlsMask, m_controlsNotice) = toneMappingControls(settings);
    vfb->setColorMappingControls(frame.colorMapping, m_controlsNotice, m_controlsMask);
    return m_window;
}

// The host bitmap is filled only here, at the end, and only when copying was enabled at render
// start and the render wasn't cancelled. The window itself is refreshed in every case.
void WxCustomFbWindow::onRenderEnd() {
    m_core->getVfb()->onRenderFinished();
    if (m_copyAtEnd && m_bitmap && !m_core->isCancelled()) {
        vfbToMax(m_frameBuffer, IFrameBuffer::ELEMENT_BEAUTY, m_bitmap, m_region, 14);
    }
    refresh(true);
}

// The window's controls are set along with the buffer, so that they show the values in use. Unlike
// in the other two windows, the refresh doesn't depend on whether the mapping changed.
void WxCustomFbWindow::applyColorMapping(const ColorMappingParams& params) {
    m_frameBuffer->setColorMapping(params);
    m_core->getVfb()->setColorMappingControls(params, m_controlsNotice, m_controlsMask);
    m_core->getVfb()->refresh(true);
}

// Works out which controls stay enabled and the text that explains the disabled ones. The first
// matching exposure case wins, and the strictest is tested first: it leaves only the denoise bit.
// The value 1920 is ALL_CONTROLS without bit 64. Denoising is tested separately, so with
// photographic exposure and no denoiser the mask is 1920 - 1024 = 896 and the text holds two
// notices, with a blank line between them.
std::pair<int, String> WxCustomFbWindow::toneMappingControls(MaxSettings& settings) {
    std::vector<String> notices;
    int mask = ALL_CONTROLS;
    if (settings.hasSceneOverride(Setting::COLOR_MAP_HIGHLIGHT_COMPRESSION)) {
        notices.push_back("Tone mapping controls are disabled, because this render uses physical camera or camera "
                          "modifier override values.");
        mask = DENOISE_CONTROL;
    } else if (settings.get(Setting::COLOR_MAP_USE_PHOTOGRAPHIC).getBool()) {
        notices.push_back("EV spinner is disabled because photographic exposure is being used.");
        mask = 1920;
    } else if (settings.hasSceneOverride(Setting::COLOR_MAP_SIMPLE_EXPOSURE)) {
        notices.push_back("EV spinner is disabled, because this render uses physical camera or camera modifier "
                          "override value.");
        mask = 1920;
    }
    if (settings.get(Setting::DENOISE_FILTER_TYPE).getInt() == 0) {
        notices.push_back(settings.get(RendererSetting::IS_INTERACTIVE).getBool()
                              ? String("'Denoise amount' is disabled because denoising is not available in "
                                       "interactive rendering mode.")
                              : String("To use 'Denoise amount', enable denoising in Scene render tab."));
        mask &= ~DENOISE_CONTROL;
    }
    String text;
    for (const String& notice : notices) {
        text += (text.isEmpty() ? String() : String("\n\n")) + notice;
    }
    return {mask, text};
}

// Shrinks one side of the size so that it gets the host's render aspect; the other side stays.
// With a 1920x1080 render, 800x800 becomes 800x450 because the window is too tall, and 1000x450
// becomes 800x450 because it is too wide.
Pixel WxCustomFbWindow::fitToRenderAspect(const Pixel& size) {
    Host::Interface* host = Host::GetCOREInterface();
    Pixel fitted = size;
    // Guards the two divisions below; without a usable height the size is returned unchanged.
    if (!host || host->GetRendHeight() <= 0 || size.y <= 0) {
        return fitted;
    }
    const float aspect = float(host->GetRendWidth()) / float(host->GetRendHeight());
    const float window = float(size.x) / float(size.y);
    if (aspect > window) {
        fitted.y = int(float(size.x) / aspect + 0.5f);
    } else if (aspect < window) {
        fitted.x = int(float(size.y) * aspect + 0.5f);
    }
    return fitted;
}

bool WxCustomFbWindow::show(bool visible) {
    m_core->getVfb()->setVisible(visible);
    return true;
}

void WxCustomFbWindow::setDisplayedChannel(int channel) { m_core->getVfb()->setDisplayedChannel(channel); }

// Closing the window ends an interactive or bake render, but a production render goes on without
// it. The flags tested are those of the last render start.
void WxCustomFbWindow::onWindowClosed() {
    MaxEnvironment* environment = MaxEnvironment::get();
    if ((m_interactive || m_baking) && environment && environment->activeRender()) {
        environment->cancelRender();
        PendingRenderRequests::instance().stopRequested = true;
    }
}

// Does nothing while a render is active. An interactive session is started directly by the posted
// task, whereas a production render is only requested from PendingRenderRequests.
void WxCustomFbWindow::startRender(bool interactive) {
    MaxEnvironment* environment = MaxEnvironment::get();
    if (!environment || environment->activeRender()) {
        return;
    }
    // The task captures the flag by value and not this, so it doesn't depend on the window still
    // existing when it runs.
    environment->postTask([interactive] {
        if (interactive) {
            velmixFp().startInteractive();
        } else {
            PendingRenderRequests::instance().requestProductionRender();
        }
    });
}

void WxCustomFbWindow::stopRender(bool cancel) {
    // Cleared even when no render is active, so that a later resize of the window doesn't start
    // the session again.
    m_interactive = false;
    MaxEnvironment* environment = MaxEnvironment::get();
    if (!environment || !environment->activeRender()) {
        return;
    }
    // A cancel aborts the host's own render as well as the environment's; a plain stop goes to the
    // environment alone.
    if (cancel) {
        if (Host::Interface* host = Host::GetCOREInterface11()) {
            host->AbortRender();
        }
        environment->cancelRender();
    } else {
        environment->stopRender();
    }
    PendingRenderRequests::instance().stopRequested = true;
}

void WxCustomFbWindow::resumeFromFile(const FilePath& file) {
    MaxEnvironment* environment = MaxEnvironment::get();
    if (file.isEmpty() || !environment || environment->activeRender()) {
        return;
    }
    // The task gets its own copy of the path, because the reference may no longer be valid when
    // the task runs.
    const String native = file.nativeStr();
    environment->postTask([native] { velmixFp().loadAndResume(native); });
}

// Applies only when the host's renderer is a ProductRenderer; with another one, neither the
// settings nor the frame buffer change.
void WxCustomFbWindow::onColorMappingChanged(const ColorMappingParams& params) {
    Host::Interface* host = Host::GetCOREInterface11();
    auto* renderer = host ? dynamic_cast<ProductRenderer*>(host->GetRenderer(0, true)) : nullptr;
    if (!renderer) {
        return;
    }
    storeColorMapping(renderer->settings(), params);
    // The window shows the change at once; the settings carry it to the next frame.
    if (m_frameBuffer->setColorMapping(params)) {
        m_core->getVfb()->refresh(false);
    }
}

void WxCustomFbWindow::copyToHost(int element) { copyToNewHostBitmap(m_frameBuffer, element); }

// Renders nothing: it copies one element of the finished frame buffer into a temporary host bitmap
// and writes that. No bitmap is made when the user cancels the dialog.
void WxCustomFbWindow::saveChannel(IFrameBuffer* frameBuffer, int element) {
    Host::BitmapInfo info;
    if (!frameBuffer || !chooseOutput(frameBuffer, info)) {
        return;
    }
    Host::Bitmap* bitmap = Host::TheManager->Create(&info);
    if (!bitmap) {
        return;
    }
    const Pixel size = frameBuffer->getSize();
    vfbToMax(frameBuffer, element, bitmap, PixelRect(0, 0, size.x, size.y), 14);
    const String reason = writeOutput(*bitmap, info);
    // This bitmap is never displayed, so it is released here, unlike the one in
    // copyToNewHostBitmap(). The reason is a separate string and stays valid.
    bitmap->DeleteThis();
    if (!reason.isEmpty()) {
        reportSaveFailures("'" + Host::fromHost(info.Filename()) + "': " + reason);
    }
}

// Asks for one file name and derives a name for each element from it. A single bitmap serves all
// elements in turn, as they share size and type.
void WxCustomFbWindow::saveAllChannels() {
    Host::BitmapInfo info;
    if (!chooseOutput(m_frameBuffer, info)) {
        return;
    }
    Host::Bitmap* bitmap = Host::TheManager->Create(&info);
    if (!bitmap) {
        return;
    }
    // The extension is looked for in the file's own name only: a folder may have dots.
    const String chosen = Host::fromHost(info.Filename());
    const int slash = chosen.findLast(u'/');
    const int nameStart = slash == String::nPos ? 0 : slash + 1;
    const int found = chosen.substr(nameStart).findLast(u'.');
    const int dot = found == String::nPos ? -1 : found;
    // The dot's position counts from the start of the name, hence the added nameStart.
    // "C:/out/a.b.exr" has nameStart 7 and dot 3, which gives the stem "C:/out/a.b" and the
    // extension ".exr". "C:/out.v2/beauty" has no dot in its name, so the stem is the full path
    // and the extension is empty.
    const String stem = dot < 0 ? chosen : chosen.substr(0, nameStart + dot);
    const String extension = dot < 0 ? String() : chosen.substr(nameStart + dot);
    const Pixel size = m_frameBuffer->getSize();
    std::set<String> used;
    String failures;
    for (int element = IFrameBuffer::ELEMENT_BEAUTY; element < m_frameBuffer->getElementCount(); ++element) {
        vfbToMax(m_frameBuffer, element, bitmap, PixelRect(0, 0, size.x, size.y), 14);
        String suffix = element < 0 ? String() : "_" + Str::escapeFilename(m_frameBuffer->getElementName(element));
        // Elements of one name get their index too, so that none overwrites another.
        if (used.count(suffix.toLower()) != 0) {
            suffix += "_" + toString(element);
        }
        // Compared in lower case because Windows file names normally ignore case: "Diffuse" at
        // index 2 and "diffuse" at index 5 become "_Diffuse" and "_diffuse_5".
        used.insert(suffix.toLower());
        const String name = stem + suffix + extension;
        info.SetName(Host::toHost(name));
        const String reason = writeOutput(*bitmap, info);
        if (!reason.isEmpty()) {
            // A failed element doesn't stop the loop; the failures are collected, one per line,
            // and reported together at the end.
            failures += (failures.isEmpty() ? String() : String("\n")) + "'" + name + "': " + reason;
        }
    }
    bitmap->DeleteThis();
    reportSaveFailures(failures);
}

// Writes the environment's main frame buffer, not m_frameBuffer, together with the main core's
// statistics. The dialog's parent is the window obtained at the last render start.
void WxCustomFbWindow::dumpExr() {
    MaxEnvironment* environment = MaxEnvironment::get();
    if (!environment) {
        return;
    }
    const FilePath path =
        Utils::filenameSaveDlg(m_window.native(), "Velmix EXR (*.exr)|*.exr", FileSelect::OVERWRITE_PROMPT, FilePath());
    if (path.isEmpty()) {
        return;
    }
    IFrameBuffer* frameBuffer = environment->mainFrameBuffer();
    if (!frameBuffer->saveExr(path, environment->mainCore()->getStats()->getExrStats(), PixelRect())) {
        logError(7, "Cannot write the EXR file '" + path.genericStr() + "'.", LogAttachment(), 0);
    }
}

// Saved at once as well as set, so that the next render start reads the choice back, even in a
// later session.
void WxCustomFbWindow::onSidebarToggled(bool visible) {
    if (MaxEnvironment* environment = MaxEnvironment::get()) {
        environment->setSystemSetting("VfbSidebarActive", visible ? "true" : "false");
        environment->saveSystemSettings();
    }
}

void WxCustomFbWindow::onSidebarTabChanged(int tab) {
    if (MaxEnvironment* environment = MaxEnvironment::get()) {
        environment->setSystemSetting("VfbSidebarTab", sidebarTabName(tab));
        environment->saveSystemSettings();
    }
}

// While a text field has the focus, the host's keyboard shortcuts would take the typed keys.
// onTextFocusLost() must follow, or the shortcuts stay off.
void WxCustomFbWindow::onTextFocusGained() {
    if (Host::Interface* host = Host::GetCOREInterface()) {
        host->DisableAccelerators();
    }
}

void WxCustomFbWindow::onTextFocusLost() {
    if (Host::Interface* host = Host::GetCOREInterface()) {
        host->EnableAccelerators();
    }
}

// Restarts an interactive render at the new size, and only when the size that fits the render
// aspect differs from the frame buffer's. With a 16:9 render and an 800x450 buffer, going from
// 800x800 to 800x700 still fits 800x450, so the render continues.
void WxCustomFbWindow::onViewResized(const Pixel& size) {
    // A minimised window or a hidden pane reports no area: nothing to restart for.
    if (!m_interactive || size.x < 1 || size.y < 1) {
        return;
    }
    const Pixel fitted = fitToRenderAspect(size);
    if (fitted == m_frameBuffer->getSize()) {
        return;
    }
    MaxEnvironment* environment = MaxEnvironment::get();
    if (environment && environment->activeRender()) {
        environment->cancelRender();
    }
    // The restart is only flagged and scheduled here, after the running render has been cancelled.
    PendingRenderRequests& requests = PendingRenderRequests::instance();
    requests.windowInteractivePending = true;
    requests.schedule();
}

// The docked panel ---------------------------------------------------------------------------

namespace {

// Registration, window creation and unregistration must all use this same name.
constexpr const Host::MCHAR* PANEL_CLASS = u"VelmixDockedFbWindowClass";
constexpr Host::DWORD PANEL_BACKGROUND = 0x00ffffff;
constexpr Host::DWORD PANEL_TEXT = 0x00000000;

/// The extended view "Velmix Interactive" and its panel window.
class DockedWin32Window : public Host::ViewWindow {
public:
    const Host::MCHAR* GetName() override { return u"Velmix Interactive"; }
    // A new panel has no frame buffer, so without an active render it first paints the invitation
    // to click.
    Host::HWND CreateViewWindow(Host::HWND parent, int x, int y, int width, int height) override {
        panel = Host::CreateHostWindowAt(PANEL_CLASS, u"", parent, x, y, width, height);
        shown = nullptr;
        return panel;
    }
    void DestroyViewWindow(Host::HWND window) override {
        MaxEnvironment* environment = MaxEnvironment::get();
        // A non-null shown means that a render is displayed in this panel. Without that test,
        // closing an idle panel would cancel a render that runs in another window.
        if (environment && environment->activeRender() && shown) {
            environment->cancelRender();
            PendingRenderRequests::instance().stopRequested = true;
        }
        Host::DestroyHostWindow(window);
        // Clearing the handle allows a new panel to be created and makes later repaint requests
        // skip the destroyed window.
        panel = nullptr;
        shown = nullptr;
    }
    // One panel at a time: the state below has room for a single window.
    Host::BOOL CanCreate() override { return panel ? 0 : 1; }
    int NumberCanCreate() override { return panel ? 0 : 1; }
    Host::Class_ID GetClassID() override { return HostClassIds::DOCKED_PANEL_VIEW; }

    // Non-null exactly while the host has the panel open.
    Host::HWND panel = nullptr;
    // Borrowed, not owned; set by DockedFbWindow at render start and null when no docked render is
    // shown.
    IFrameBuffer* shown = nullptr;
};

// The host receives this object's address at registration, so it has to stay at one place for the
// life of the program, which a function-local static ensures.
DockedWin32Window& docked() {
    static DockedWin32Window window;
    return window;
}

// Cancelling and requesting are posted instead of being done inside the window procedure. The task
// looks the environment up again, since it may have changed by the time it runs.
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

void copyShownToHostBitmap() { copyToNewHostBitmap(docked().shown, IFrameBuffer::ELEMENT_BEAUTY); }

// Draws the frame, centred, when it suits the panel's present size, and a line of text otherwise.
// Once the surface has been obtained, every path must reach EndHostPaint().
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
    // The image must fit and touch the panel in at least one direction. An 800x450 frame in an
    // 800x600 panel is drawn with top = 75; after the panel is widened to 1000x600 it matches
    // neither side, so the waiting text appears until a frame of the new size arrives.
    if (frameBuffer && size.x <= cx && size.y <= cy && (size.x == cx || size.y == cy)) {
        // Clears the bars beside or above and below the image; a frame that fills the panel
        // overwrites every pixel anyway.
        if (size.x < cx || size.y < cy) {
            std::fill(surface->pixels.begin(), surface->pixels.end(), 0);
        }
        const int left = (cx - size.x) / 2, top = (cy - size.y) / 2;
        const Bitmap<RgbBytes, 1> image =
            frameBuffer->getDisplayBitmap(IFrameBuffer::ELEMENT_BEAUTY, 1, 1, 7, PixelRect(0, 0, size.x, size.y));
        // The image's own dimensions limit the loops too, so a smaller display bitmap isn't read
        // past its end.
        for (int i = 0; i < size.y && i < image.getHeight(); ++i) {
            for (int j = 0; j < size.x && j < image.getWidth(); ++j) {
                const RgbBytes& c = image(j, i);
                // Rows are cx pixels of three bytes without padding, in blue, green, red order.
                // With cx = 800, left = 0 and top = 75, the first pixel lands at byte 75 * 800 * 3
                // = 180000.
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
        // The invitation to click appears only when a click would start a session; with a render
        // active, WM_LBUTTONUP does nothing.
        const String text = frameBuffer || renderActive ? String("[waiting for render/resize]")
                                                        : String("Click to start interactive session.");
        Host::DrawHostText(*surface, Host::toHost(text), Host::HostRect{0, int(0.4f * float(cy)), cx, cy}, PANEL_TEXT);
    }
    Host::EndHostPaint(window);
}

// Turns the panel's messages into render requests, host menus and repaints. Both the host and the
// environment can be null here, so each use is checked.
Host::LRESULT panelProcedure(Host::HWND window, unsigned message, Host::WPARAM wParam, Host::LPARAM lParam) {
    Host::Interface* host = Host::GetCOREInterface();
    MaxEnvironment* environment = MaxEnvironment::get();
    switch (message) {
    case Host::WM_SIZE:
        // Resizing restarts a render that is already shown; an idle panel, also one just being
        // created, waits for a click.
        if (docked().shown) {
            restartDocked();
        }
        return 0;
    case Host::WM_LBUTTONDOWN:
        // The panel needs the keyboard focus to receive the C and V keys handled below.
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
        // Host shortcuts are switched off while the panel has the focus, so that its own keys
        // reach it, and on again in WM_KILLFOCUS.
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

// Runs before each rendered frame and after the render, so that the panel's text or image follows
// the render state even when no refresh() comes.
void invalidatePanel(void*, Host::NotifyInfo*) {
    if (docked().panel) {
        Host::InvalidateHostWindow(docked().panel, true);
    }
}

} // namespace

// From here on the panel no longer reads the buffer, and resizing it doesn't start a new render.
void DockedFbWindow::onRenderEnd() { docked().shown = nullptr; }

WindowHandle DockedFbWindow::onRenderStart(RenderParams&, MaxSettings&, Host::Bitmap*, const FrameShape& frame) {
    m_region = frame.region;
    applyColorMapping(frame.colorMapping);
    docked().shown = m_frameBuffer;
    return WindowHandle();
}

// Invalidating only marks the panel for a later WM_PAINT; with now set, it is painted before this
// returns. Without an open panel there is nothing to do.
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

// The window class is registered before the view, because the host may create the panel as soon as
// it knows the view, and that needs the class.
void startDockedWindowSupport() {
    MaxEnvironment* environment = MaxEnvironment::get();
    Host::RegisterHostWindowClass(PANEL_CLASS, panelProcedure, environment ? environment->moduleInstance() : nullptr);
    if (Host::Interface* host = Host::GetCOREInterface()) {
        host->RegisterViewWindow(&docked());
    }
    Host::RegisterNotification(invalidatePanel, nullptr, Host::NOTIFY_POST_RENDER);
    Host::RegisterNotification(invalidatePanel, nullptr, Host::NOTIFY_PRE_RENDERFRAME);
}

// Undoes the start in reverse order: the class goes last, since it can't be removed while a window
// still uses it. The notifications are removed with the same function and null argument that
// registered them.
void stopDockedWindowSupport() {
    Host::UnRegisterNotification(invalidatePanel, nullptr, Host::NOTIFY_POST_RENDER);
    Host::UnRegisterNotification(invalidatePanel, nullptr, Host::NOTIFY_PRE_RENDERFRAME);
    if (Host::Interface* host = Host::GetCOREInterface()) {
        host->UnRegisterViewWindow(&docked());
    }
    MaxEnvironment* environment = MaxEnvironment::get();
    Host::UnregisterHostWindowClass(PANEL_CLASS, environment ? environment->moduleInstance() : nullptr);
}

// Null while no panel is open, so callers must check it.
Host::HWND dockedPanelWindow() { return docked().panel; }

} // namespace Velmix
