#pragma once
// Test support for windows under a (virtual) display: event pumping, simulated mouse and key
// events sent straight to a window's handler, and reading back what a window shows.

#include <chrono>
#include <functional>
#include <thread>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/window.h>

#include "base/platform/gui/NativeHandles.h"
#include "base/platform/gui/NoDisplay.h"
// Xlib, without its macros that collide with names of the tests.
#include "base/platform/gui/XWindows.h"

namespace Velmix::Testing {

/// Runs the toolkit's pending events, idle handlers and timers for about the given time; without
/// a started toolkit (a case skipped for want of a display) it only waits.
inline void pumpEvents(int milliseconds = 50) {
    if (!isGuiRunning()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        wxTheApp->Yield(true);
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < end);
}

/// Pumps events until the condition holds or the time runs out; the condition's last answer.
inline bool pumpUntil(const std::function<bool()>& condition, int milliseconds = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return condition();
        }
        pumpEvents(5);
    }
    return true;
}

/// Answers every modal dialog without showing it, with what answer returns for the dialog (the
/// case records what the dialog was made with, fills it in and gives the button's id).
class DialogAnswer : public wxModalDialogHook {
public:
    std::function<int(wxDialog*)> answer;
    int entered = 0;

    DialogAnswer() { Register(); }
    ~DialogAnswer() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override {
        ++entered;
        return answer ? answer(dialog) : int(wxID_CANCEL);
    }
    void Exit(wxDialog*) override {}
};

/// A mouse event of the type at a client point of the window, handled by the window.
inline bool sendMouse(wxWindow* window, wxEventType type, const wxPoint& at, int wheelRotation = 0,
                      bool leftDown = false) {
    wxMouseEvent event(type);
    event.SetEventObject(window);
    event.SetId(window->GetId());
    event.SetPosition(at);
    event.m_wheelRotation = wheelRotation;
    event.m_wheelDelta = 120;
    event.m_leftDown = leftDown;
    return window->GetEventHandler()->ProcessEvent(event);
}

/// A key event (key down or up) with modifiers, handled by the window; whether it was passed on.
inline bool sendKey(wxWindow* window, wxEventType type, int keyCode, bool control = false, bool shift = false) {
    wxKeyEvent event(type);
    event.SetEventObject(window);
    event.m_keyCode = keyCode;
    event.m_controlDown = control;
    event.m_shiftDown = shift;
    event.m_rawCode = keyCode;
    return !window->GetEventHandler()->ProcessEvent(event) || event.GetSkipped();
}

/// The screen as the X server shows it now, whole or the area given (screen coordinates): the root
/// window read over a connection of its own (as a screenshot tool does), so the toolkit's own
/// drawing is not involved. Needs X11 linked.
inline wxImage grabScreen(const wxRect& area = wxRect()) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return wxImage();
    }
    const Window root = DefaultRootWindow(display);
    wxRect shown = area;
    if (shown.IsEmpty()) {
        XWindowAttributes attributes;
        XGetWindowAttributes(display, root, &attributes);
        shown = wxRect(0, 0, attributes.width, attributes.height);
    }
    XImage* shot = XGetImage(display, root, shown.x, shown.y, unsigned(shown.width), unsigned(shown.height), AllPlanes,
                             ZPixmap);
    wxImage image;
    if (shot) {
        image.Create(shown.width, shown.height, false);
        for (int y = 0; y < shown.height; ++y) {
            for (int x = 0; x < shown.width; ++x) {
                const unsigned long p = XGetPixel(shot, x, y);
                image.SetRGB(x, y, (p & shot->red_mask) >> 16, (p & shot->green_mask) >> 8, p & shot->blue_mask);
            }
        }
        XDestroyImage(shot);
    }
    XCloseDisplay(display);
    return image;
}

} // namespace Velmix::Testing
