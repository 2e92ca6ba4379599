#pragma once
// Test support over a connection of the test's own to the X server (no toolkit involved): finding
// a program's shown top-level window by its title, and a user's input to it as the server gives
// it: a window manager's close and resize, the pointer (XTest). Users of the pointer link Xtst.

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
// Xlib's macros collide with names of the tests.
#undef None
#undef Status
#undef Bool
#undef Always

namespace Velmix::Testing {

/// The bytes of a window's property of the type (a 32-bit format's items as longs); empty for none.
inline std::string windowProperty(Display* display, Window window, Atom name, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string bytes;
    if (XGetWindowProperty(display, window, name, 0, 1024, False, type, &actual, &format, &items, &after, &data) ==
            Success &&
        data) {
        const std::size_t size = format == 32 ? sizeof(long) : std::size_t(format / 8);
        bytes.assign(reinterpret_cast<const char*>(data), items * size);
        XFree(data);
    }
    return bytes;
}

/// The shown top-level window whose title (_NET_WM_NAME) starts with prefix and, when pid is not
/// 0, that the process owns (_NET_WM_PID); 0 for none.
inline Window findShownWindow(Display* display, const char* prefix, long pid = 0) {
    Window root = DefaultRootWindow(display);
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count)) {
        return 0;
    }
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom netPid = XInternAtom(display, "_NET_WM_PID", False);
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) {
            continue;
        }
        if (windowProperty(display, children[i], netName, utf8).rfind(prefix, 0) != 0) {
            continue;
        }
        const std::string owner = pid != 0 ? windowProperty(display, children[i], netPid, XA_CARDINAL) : std::string();
        if (pid == 0 || (owner.size() >= sizeof(long) && *reinterpret_cast<const long*>(owner.data()) == pid)) {
            found = children[i];
        }
    }
    if (children) {
        XFree(children);
    }
    return found;
}

/// Resizes the window as a window manager does when the user drags its border.
inline void resizeWindow(Display* display, Window window, int width, int height) {
    XResizeWindow(display, window, unsigned(width), unsigned(height));
    XSync(display, False);
}

/// A real press of the pointer's left button at a point of the window (in its coordinates),
/// released after holdMs at the point moved by (dx, dy): a click, or a held dropdown button's item
/// chosen.
inline void pressPointer(Display* display, Window window, int x, int y, int holdMs = 60, int dx = 0, int dy = 0) {
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, -1, rootX, rootY, 0);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XTestFakeButtonEvent(display, 1, True, 0);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
    if (dx != 0 || dy != 0) {
        XTestFakeMotionEvent(display, -1, rootX + dx, rootY + dy, 0);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    XTestFakeButtonEvent(display, 1, False, 0);
    XSync(display, False);
}

/// Asks the window to close as a window manager does for its close box.
inline void askToClose(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

} // namespace Velmix::Testing
