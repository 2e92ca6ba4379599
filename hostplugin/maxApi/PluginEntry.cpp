// The renderer plug-in's entry points: its class list (the renderer, the render elements, the
// bake elements), start-up (the core library, the parameter block, the environment, the
// notification handlers and the scene filters) and shut-down in the reverse order.

#include "base/common/Exception.h"
#include "base/common/Utils.h"
#include "core/api/ICore.h"
#include "core/api/TextureFiles.h"
#include "host/app/Interface.h"
#include "host/app/PluginApi.h"
#include "host/objects/HostText.h"
#include "host/objects/Notifications.h"
#include "host/ui/HostWindows.h"
#include "hostplugin/maxApi/VelmixFp.h"
#include "hostplugin/maxApi/VelmixFpTest.h"
#include "hostplugin/maxApi/VelmixPb.h"
#include "hostplugin/renderElements/RenderElements.h"
#include "hostplugin/ui/SceneFilters.h"
#include "hostplugin/velmixApi/MaxEnvironment.h"
#include "hostplugin/velmixApi/RenderRecord.h"

#include <chrono>
#include <thread>

using namespace Velmix;

namespace {

// Offers the host the plug-in's classes by index and ties the core library's life to the
// plug-in's. The module handle is stored while the library loads, because LibInitialize later
// passes it to MaxEnvironment::init. Window events of the core end in registerWindowTree, while
// host notifications act on whatever MaxEnvironment holds at that moment. LibInitialize and
// LibShutdown share g_coreStarted, which pairs each core start with one shutdown.
Host::HINSTANCE g_module = nullptr;

// What the host's loader does with the library's entry function: remember the module.
__attribute__((constructor)) void rememberModule() { g_module = Host::ModuleOfAddress(&g_module); }

// Registering and unregistering both loop over this one list, so a code added here is also removed
// at shut-down.
constexpr int SCENE_CHANGE_CODES[] = {5, 7, 9, 73};
constexpr int CLEAR_IGNORED_CODE = 189;

// Handles the window first and then its children recursively, so a window with two childless
// children takes three calls. The walk sees only the children present at that moment.
void registerWindowTree(Host::HWND window, bool registering) {
    Host::Interface* host = Host::GetCOREInterface11();
    if (!host) {
        return;
    }
    if (registering) {
        host->RegisterDlgWnd(window);
    } else {
        host->UnRegisterDlgWnd(window);
    }
    for (int i = 0; i < Host::HostWindowChildCount(window); ++i) {
        registerWindowTree(Host::HostWindowChild(window, i), registering);
    }
}

void onCoreWindowEvent(WindowHandle handle, WindowEvent event) {
    Host::HWND window = static_cast<Host::HWND>(handle.native());
    switch (event) {
    // The whole tree is registered again after a content change, which matches CONTENT_CHANGING
    // removing the whole tree, top window included.
    case WindowEvent::CREATED:
    case WindowEvent::CONTENT_CHANGED:
        registerWindowTree(window, true);
        break;
    case WindowEvent::CLOSING:
    case WindowEvent::CONTENT_CHANGING:
        registerWindowTree(window, false);
        break;
    // A new WindowEvent value needs a case of its own above, or it stops here.
    default:
        VELMIX_STOP();
    }
}

// Ignored when there is no environment or no active render. Otherwise the notifying thread pauses
// for 200 ms after the cancel request, before the host carries on.
void onSceneChangeNotification(void*, Host::NotifyInfo*) {
    MaxEnvironment* environment = MaxEnvironment::get();
    if (environment && environment->activeRender()) {
        environment->cancelRender();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

void onClearIgnoredMessagesNotification(void*, Host::NotifyInfo*) {
    MaxEnvironment* environment = MaxEnvironment::get();
    if (environment && environment->mainCore()) {
        environment->mainCore()->clearIgnoredMessages();
    }
}

void reportStartUpFailure(const String& reason) {
    if (Host::Interface* host = Host::GetCOREInterface()) {
        // The text goes through a "%s" format, so a percent sign in the reason is printed and not
        // read as a format.
        host->Log()->LogEntry(Host::SYSLOG_ERROR, 0, u"Velmix Renderer Log", u"%s",
                              Host::toHost("VELMIX ERROR: The renderer plug-in cannot start: " + reason).c_str());
    }
}

// Set only once initLib has returned and cleared after shutdownLib, so a core that failed to start
// is not shut down and a started one is not shut down twice.
bool g_coreStarted = false;

} // namespace

// The static is built on the first call and keeps its address, so shut-down unregisters the same
// object that start-up registered.
VelmixDisplayFilter& Velmix::velmixDisplayFilter() {
    static VelmixDisplayFilter filter;
    return filter;
}

VelmixSelectFilter& Velmix::velmixSelectFilter() {
    static VelmixSelectFilter filter;
    return filter;
}

VELMIX_PLUGIN_EXPORT const Host::MCHAR* LibDescription() { return u"Velmix rendering core driver"; }

VELMIX_PLUGIN_EXPORT int LibNumberClasses() { return 1 + renderElementClassCount() + bakeElementClassCount(); }

// Index 0 is the renderer, then come the render elements, then the bake elements. With 3 render
// elements, index 3 gives render element 2 and index 4 gives bake element 0 (4 - 3 - 1). The order
// must agree with the sum in LibNumberClasses.
VELMIX_PLUGIN_EXPORT Host::ClassDesc* LibClassDesc(int i) {
    const int elements = renderElementClassCount();
    if (i == 0) {
        return &velmixClassDesc();
    }
    if (i >= 1 && i <= elements) {
        return renderElementClassDesc(i - 1);
    }
    return bakeElementClassDesc(i - elements - 1);
}

VELMIX_PLUGIN_EXPORT Host::ULONG LibVersion() { return Host::Get3ZUREVVersion(); }

/// A step that fails is undone with the steps before it and reported in the host's log; the
/// host then refuses the plug-in instead of running it half started.
VELMIX_PLUGIN_EXPORT int LibInitialize() {
    Host::Interface* host = Host::GetCOREInterface();
    try {
        // Both callbacks are set before initLib, so they are in place while the core starts. The
        // provider asks for the interface on each call and gives an empty handle without a host or
        // in network rendering.
        ICore::setMainWindowHandleProvider(makeFunction<WindowHandle()>([] {
            Host::Interface* current = Host::GetCOREInterface();
            if (!current || current->IsNetRenderMode()) {
                return WindowHandle();
            }
            return WindowHandle(current->GetMAXHWnd());
        }));
        ICore::setWindowEventCallback(makeFunction<void(WindowHandle, WindowEvent)>(&onCoreWindowEvent));
        ICore::initLib(ApplicationId::HOST);
        g_coreStarted = true;
        if (host && host->IsNetRenderMode()) {
            TextureFiles::setModificationCheckEnabled(false);
        }
        buildRendererParamBlock();
        velmixClassDesc().AddInterface(&velmixFp());
        velmixClassDesc().AddInterface(&velmixFpTest());
        MaxEnvironment::init(g_module);
    } catch (const std::exception& e) {
        // Reported before the undoing starts, while the exception's text is at hand.
        reportStartUpFailure(String::fromUtf8(e.what()));
        MaxEnvironment::shutdown();
        if (g_coreStarted) {
            ICore::shutdownLib();
            g_coreStarted = false;
        }
        return 0;
    }
    // Registration waits until everything that can throw into the handler above is done, so the
    // failure path has no notifications or filters to remove.
    for (int code : SCENE_CHANGE_CODES) {
        Host::RegisterNotification(onSceneChangeNotification, nullptr, code);
    }
    Host::RegisterNotification(onClearIgnoredMessagesNotification, nullptr, CLEAR_IGNORED_CODE);
    if (host) {
        host->RegisterDisplayFilter(&velmixDisplayFilter());
        host->RegisterSelectFilter(&velmixSelectFilter());
    }
    return 1;
}

VELMIX_PLUGIN_EXPORT int LibShutdown() {
    // Notifications go first, so that none reaches the environment while it is being taken down.
    Host::UnRegisterNotification(onClearIgnoredMessagesNotification, nullptr, CLEAR_IGNORED_CODE);
    for (int code : SCENE_CHANGE_CODES) {
        Host::UnRegisterNotification(onSceneChangeNotification, nullptr, code);
    }
    if (Host::Interface* host = Host::GetCOREInterface()) {
        host->UnRegisterDisplayFilter(&velmixDisplayFilter());
        host->UnRegisterSelectFilter(&velmixSelectFilter());
    }
    stopCallsDuringRender();
    MaxEnvironment::shutdown();
    if (g_coreStarted) {
        ICore::shutdownLib();
        g_coreStarted = false;
    }
    // Cleared last, so the core can still report its windows and ask for the main window during
    // shutdownLib. An empty pointer removes the callback.
    ICore::setWindowEventCallback(SharedPtr<WindowEventCallback>());
    ICore::setMainWindowHandleProvider(SharedPtr<MainWindowHandleProvider>());
    return 1;
}

// Zero tells the host not to defer loading, so LibInitialize runs at the host's start and the
// handlers are there from then on.
VELMIX_PLUGIN_EXPORT Host::ULONG CanAutoDefer() { return 0; }
