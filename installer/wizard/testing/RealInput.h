#pragma once
// Test support of the wizard: real pointer and key input through the X server (the XTest
// extension, as a user's mouse and keyboard give it), and reading back what the screen shows.
// The toolkit sees these events exactly as it sees a user's: it hit-tests, captures, focuses and
// draws by itself. Needs X11 and Xtst linked.

// The extension's header needs Xlib's macros, which the window test support undefines.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "base/platform/gui/WindowTesting.h"
#include "base/platform/gui/XWindows.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include <wx/image.h>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace Velmix::Installer::Testing {

class RealInput {
public:
    RealInput() : m_display(XOpenDisplay(nullptr)) {}
    ~RealInput() {
        if (m_display) {
            XCloseDisplay(m_display);
        }
    }
    RealInput(const RealInput&) = delete;
    RealInput& operator=(const RealInput&) = delete;

    /// Whether the display is there and has the extension.
    bool usable() {
        int event = 0, error = 0, major = 0, minor = 0;
        return m_display && XTestQueryExtension(m_display, &event, &error, &major, &minor);
    }

    /// Moves the pointer to a screen point.
    void moveTo(const wxPoint& screen) {
        XTestFakeMotionEvent(m_display, -1, screen.x, screen.y, 0);
        settle();
    }
    /// Moves the pointer to a client point of the window.
    void moveTo(wxWindow* window, const wxPoint& client) { moveTo(window->ClientToScreen(client)); }
    void moveToCentre(wxWindow* window) { moveTo(window, centreOf(window)); }

    void press(unsigned button = 1) {
        XTestFakeButtonEvent(m_display, button, True, 0);
        settle();
    }
    void release(unsigned button = 1) {
        XTestFakeButtonEvent(m_display, button, False, 0);
        settle();
    }
    /// A left click at a client point of the window (its middle by default).
    void click(wxWindow* window, const wxPoint& client) {
        moveTo(window, client);
        press();
        release();
    }
    void click(wxWindow* window) { click(window, centreOf(window)); }

    /// Presses and releases the key of the symbol, with Control and/or Shift held.
    void key(KeySym symbol, bool control = false, bool shift = false) {
        const KeyCode code = XKeysymToKeycode(m_display, symbol);
        if (code == 0) {
            ADD_FAILURE() << "no key for the symbol " << symbol;
            return;
        }
        if (!shift && symbol < 0x100) {
            // A character on the upper level of its key needs Shift (capitals, ':', '_', ...).
            shift = unshiftedSymbol(code) != symbol;
        }
        const KeyCode controlKey = XKeysymToKeycode(m_display, XK_Control_L);
        const KeyCode shiftKey = XKeysymToKeycode(m_display, XK_Shift_L);
        if (control) {
            XTestFakeKeyEvent(m_display, controlKey, True, 0);
        }
        if (shift) {
            XTestFakeKeyEvent(m_display, shiftKey, True, 0);
        }
        XTestFakeKeyEvent(m_display, code, True, 0);
        XTestFakeKeyEvent(m_display, code, False, 0);
        if (shift) {
            XTestFakeKeyEvent(m_display, shiftKey, False, 0);
        }
        if (control) {
            XTestFakeKeyEvent(m_display, controlKey, False, 0);
        }
        settle();
    }
    /// Types printable ASCII text key by key.
    void type(const std::string& text) {
        for (const char c : text) {
            key(c == ' ' ? XK_space : KeySym(static_cast<unsigned char>(c)));
        }
    }

    /// Turns the mouse wheel by that many notches: down (away from the user) for a positive count.
    void wheel(int clicks) {
        for (int i = 0; i < std::abs(clicks); ++i) {
            XTestFakeButtonEvent(m_display, clicks > 0 ? 5 : 4, True, 0);
            XTestFakeButtonEvent(m_display, clicks > 0 ? 5 : 4, False, 0);
        }
        settle();
    }

    /// Fills the screen's background with the colour, so that whatever a window's shape cuts away
    /// shows in it.
    void paintScreen(const wxColour& colour) {
        const Window root = DefaultRootWindow(m_display);
        XSetWindowBackground(m_display, root,
                             (unsigned long)(colour.Red()) << 16 | (unsigned long)(colour.Green()) << 8 | colour.Blue());
        XClearWindow(m_display, root);
        settle();
    }

    /// What the screen shows in the rectangle (screen coordinates).
    wxImage grab(const wxRect& screen) {
        XSync(m_display, False);
        return Velmix::Testing::grabScreen(screen);
    }

    /// Gives the keyboard to the top-level window, as a window manager does when it is clicked.
    void focus(wxTopLevelWindow* topLevel) {
        XSetInputFocus(m_display, xWindowOf(topLevel), RevertToParent, CurrentTime);
        settle();
    }

    /// Resizes the top-level window through the X server, as a window manager does.
    void resize(wxTopLevelWindow* topLevel, int width, int height) {
        XResizeWindow(m_display, xWindowOf(topLevel), unsigned(width), unsigned(height));
        settle();
    }

private:
    static wxPoint centreOf(wxWindow* window) {
        const wxSize size = window->GetClientSize();
        return wxPoint(size.x / 2, size.y / 2);
    }
    /// The shown top-level X window of the window's title.
    Window xWindowOf(wxTopLevelWindow* topLevel) {
        const std::string title = topLevel->GetTitle().utf8_string();
        const Window found = Velmix::Testing::findShownWindow(m_display, title.c_str());
        EXPECT_NE(found, 0u) << "no shown window \"" << title << "\"";
        return found;
    }
    /// The symbol of the key without Shift.
    KeySym unshiftedSymbol(KeyCode code) {
        int perCode = 0;
        KeySym* map = XGetKeyboardMapping(m_display, code, 1, &perCode);
        const KeySym symbol = map && perCode > 0 ? map[0] : 0;
        if (map) {
            XFree(map);
        }
        return symbol;
    }
    /// Lets the server deliver the events and the toolkit handle them.
    void settle() {
        XSync(m_display, False);
        Velmix::Testing::pumpEvents(30);
    }

    Display* m_display;
};

} // namespace Velmix::Installer::Testing
