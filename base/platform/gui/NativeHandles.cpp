#include "base/platform/gui/NativeHandles.h"

#include "base/common/String.h"

#include <dlfcn.h>

#include <mutex>

#include <wx/app.h>
#include <wx/string.h>

namespace Velmix {

bool isGuiRunning() {
    const wxAppConsole* app = wxAppConsole::GetInstance();
    return app && app->IsGUI();
}

bool isDisplayUsable() {
    // GTK is loaded with wxWidgets. Opening the display through GDK answers without initialising
    // GTK: a failed wxApp initialisation would leave wxWidgets without timers when the
    // environment names an unreachable display, and GTK must not be initialised before
    // wxWidgets itself keeps it from changing the locale (numbers must keep "C" rules).
    using DisplayOpen = void* (*)(const char*);
    const auto open = reinterpret_cast<DisplayOpen>(dlsym(RTLD_DEFAULT, "gdk_display_open"));
    if (!open) {
        return false;
    }
    // The display stays open for the process, and once one is open the answer stays yes. Closed,
    // it could leave the X server without a client, and a server that resets then (a virtual one
    // does) refuses the toolkit's own connection that follows at once; closing one also lets the
    // GL library the toolkit probes with unload its driver, which keeps allocations of its own.
    static std::mutex heldLock;
    static void* held = nullptr;
    std::lock_guard lock(heldLock);
    if (!held) {
        held = open(nullptr);
    }
    return held != nullptr;
}

wxString toWxString(const String& text) {
    return wxString::FromUTF8(text.toUtf8());
}

String fromWxString(const wxString& text) {
    return String::fromUtf8(text.utf8_string());
}

} // namespace Velmix
