#pragma once
// Windows of the headless host: named window classes with a window procedure, windows made from
// them, and a queue of posted messages that the host's user-interface thread runs
// (ProcessHostMessages). Any thread may post; procedures run on the thread that processes the
// queue. Messages posted to a window that is destroyed before they run are handed to the
// window's procedure as WM_NCDESTROY_DROPPED so that their owner can free what they carry.

#include "host/objects/HostTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Velmix::Host {

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LONG_PTR = std::intptr_t;
using INT_PTR = std::intptr_t;
using UINT = unsigned;
using WNDPROC = LRESULT (*)(HWND window, unsigned message, WPARAM wParam, LPARAM lParam);

constexpr unsigned WM_DESTROY = 0x0002;
constexpr unsigned WM_SIZE = 0x0005;
constexpr unsigned WM_SETFOCUS = 0x0007;
constexpr unsigned WM_KILLFOCUS = 0x0008;
constexpr unsigned WM_PAINT = 0x000F;
constexpr unsigned WM_KEYDOWN = 0x0100;
constexpr unsigned WM_TIMER = 0x0113;
constexpr unsigned WM_LBUTTONDOWN = 0x0201;
constexpr unsigned WM_LBUTTONUP = 0x0202;
constexpr unsigned WM_RBUTTONUP = 0x0205;
constexpr unsigned WM_USER = 0x0400;

/// A point's client coordinates packed as a mouse message's lParam (x low, y high word).
constexpr LPARAM MakePointParam(int x, int y) { return LPARAM((std::uint32_t(y) << 16) | (std::uint32_t(x) & 0xffff)); }
constexpr int PointParamX(LPARAM p) { return int(std::int16_t(p & 0xffff)); }
constexpr int PointParamY(LPARAM p) { return int(std::int16_t((p >> 16) & 0xffff)); }

struct HostRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    constexpr bool operator==(const HostRect& o) const = default;
};

/// A window's client area as drawn: 24-bit pixels (blue, green, red), rows from the bottom up,
/// and the texts drawn on it with their rectangles (the layer renders no glyphs).
struct HostSurface {
    struct Text {
        MSTR text;
        HostRect rect;
        /// 0x00bbggrr.
        DWORD colour = 0;
    };
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    std::vector<Text> texts;

    /// Blue, green, red of pixel (x, y), y counted from the top.
    const std::uint8_t* PixelAt(int x, int y) const {
        return pixels.data() + (std::size_t(height - 1 - y) * std::size_t(width) + std::size_t(x)) * 3;
    }
};
/// A posted message that will never run: its window was destroyed. lParam and wParam are the
/// original ones, the original message number is in HostWindowDroppedMessage().
constexpr unsigned WM_NCDESTROY_DROPPED = 0x7ff0;

/// False when a class of that name exists.
bool RegisterHostWindowClass(const MCHAR* name, WNDPROC procedure, HINSTANCE module);
/// False when no class of that name exists or windows of it are still alive.
bool UnregisterHostWindowClass(const MCHAR* name, HINSTANCE module);
/// A window of the class; null when the class is not registered.
HWND CreateHostWindow(const MCHAR* className, const MCHAR* title, HWND parent);
/// The same with a position and client size in its parent.
HWND CreateHostWindowAt(const MCHAR* className, const MCHAR* title, HWND parent, int x, int y, int width,
                        int height);
/// Drops the window's pending messages (see WM_NCDESTROY_DROPPED) and destroys it.
bool DestroyHostWindow(HWND window);
bool IsHostWindow(HWND window);
/// Queues a message for the window; false when the window does not exist. Thread-safe.
bool PostHostMessage(HWND window, unsigned message, WPARAM wParam, LPARAM lParam);
/// Calls the window procedure now on the calling thread.
LRESULT SendHostMessage(HWND window, unsigned message, WPARAM wParam, LPARAM lParam);
/// The default procedure: answers 0.
LRESULT DefHostWindowProc(HWND window, unsigned message, WPARAM wParam, LPARAM lParam);
/// Runs the toolkit's waiting events (ToolkitEvents.h), then queued messages in posting order (at
/// most maxMessages; all when negative), including those posted meanwhile; returns how many
/// messages ran. Call on the user-interface thread.
int ProcessHostMessages(int maxMessages = -1);
/// Queued messages not yet run, and one more while the toolkit has events waiting.
int PendingHostMessages();
/// Queued messages not yet run (the host's own queue only).
int QueuedHostMessages();
/// While WM_NCDESTROY_DROPPED is delivered: the message number that was dropped.
unsigned HostWindowDroppedMessage();
// Client areas and painting.
/// Changes the client size and sends WM_SIZE (lParam: width low, height high word).
void SetHostWindowSize(HWND window, int width, int height);
/// False when the window does not exist.
bool GetHostClientRect(HWND window, HostRect& rect);
/// Marks the client area for repainting (erase: clear the surface first).
void InvalidateHostWindow(HWND window, bool erase = true);
/// Sends WM_PAINT now when the window is marked.
void UpdateHostWindow(HWND window);
/// Inside WM_PAINT: the window's surface, sized to the client area; EndHostPaint clears the mark.
HostSurface* BeginHostPaint(HWND window);
void EndHostPaint(HWND window);
void FillHostRect(HostSurface& surface, const HostRect& rect, DWORD colour);
void DrawHostText(HostSurface& surface, const MSTR& text, const HostRect& rect, DWORD colour);
/// The last painted content of the window; null when it never painted.
const HostSurface* HostWindowSurface(HWND window);
/// Keyboard focus.
void SetHostFocus(HWND window);
HWND GetHostFocus();

/// The window's children (the layer's windows have none, unless made with a parent).
int HostWindowChildCount(HWND window);
HWND HostWindowChild(HWND window, int i);
HWND GetParent(HWND window);
const MCHAR* HostWindowClassName(HWND window);

// Window state of the kind dialogs and controls keep (HostDialogs.h): the slots of
// Set/GetWindowLongPtr, the enabled and shown states, the text and the place in the parent.
constexpr int GWLP_USERDATA = -21;
constexpr int GWLP_ID = -12;
/// The extended style (WS_EX_ACCEPTFILES: files may be dropped on the window).
constexpr int GWL_EXSTYLE = -20;
constexpr LONG_PTR WS_EX_ACCEPTFILES = 0x10;
/// The previous value; 0 for a window that does not exist or an unknown slot.
LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtr(HWND window, int index);
/// Whether the window was disabled before (Win32's answer).
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;
/// Whether the window was visible before.
BOOL ShowWindow(HWND window, int command);
/// Shown itself and every parent shown.
BOOL IsWindowVisible(HWND window);
BOOL SetWindowText(HWND window, const MCHAR* text);
/// Copies at most size - 1 characters and a terminating 0; the number copied.
int GetWindowText(HWND window, MCHAR* buffer, int size);
int GetWindowTextLength(HWND window);
MSTR HostWindowText(HWND window);
/// The place of the window in its parent's client area (pixels).
void MoveHostWindow(HWND window, const HostRect& bounds);
HostRect HostWindowBounds(HWND window);
/// State a window's owner (a control class of the layer) keeps with the window; it ends with the
/// window.
void SetHostWindowData(HWND window, std::shared_ptr<void> data);
void* HostWindowData(HWND window);

} // namespace Velmix::Host
