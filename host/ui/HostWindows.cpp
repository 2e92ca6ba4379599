/*
 * Keeps an in-process model of windows: a class table, a map of live windows and one message
 * queue, all in a single WindowSystem behind one lock. A class must be registered before a window
 * of it can be created, and the window then carries its own copy of the class's procedure.
 * Messages reach that procedure directly through SendHostMessage, or later, when
 * ProcessHostMessages drains the queue. Procedures are called with the lock released, so they may
 * call back into these functions. Painting runs from invalidation through UpdateHostWindow to a
 * begin and end pair that draws into a surface owned by the window.
 */
#include "host/ui/HostWindows.h"

#include "host/window/ToolkitEvents.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace Velmix::Host {

// The address of this object is the window's handle. The map in WindowSystem owns it, so a handle
// is dereferenced only after a lookup, or through a parent link that DestroyHostWindow keeps
// valid.
class HostWindow {
public:
    MSTR className;
    MSTR title;
    WNDPROC procedure = nullptr;
    HWND parent = nullptr;
    // Not owned. Destroying a window removes it from its parent's list, so no entry is left
    // pointing at a dead window.
    std::vector<HWND> children;
    // Starts at 0,0 whenever it is set, with width and height clamped to zero or more; the
    // position is kept in bounds.
    HostRect client;
    bool invalid = false;
    // Stays set until EndHostPaint once an invalidation has asked for it.
    bool erase = false;
    std::unique_ptr<HostSurface> surface;
    LONG_PTR userData = 0;
    LONG_PTR id = 0;
    LONG_PTR exStyle = 0;
    bool enabled = true;
    bool visible = true;
    HostRect bounds;
    // The shared pointer remembers how to delete the real type, so the data is released properly
    // although its type is void here. It goes when it is replaced or with the window, unless
    // another owner remains.
    std::shared_ptr<void> data;
};

namespace {

struct Message {
    HWND window;
    unsigned message;
    WPARAM wParam;
    LPARAM lParam;
};

struct WindowSystem {
    // Recursive, so code that runs while it is held, such as the deleter of a window's data, can
    // take it again on the same thread.
    std::recursive_mutex lock;
    std::map<MSTR, std::pair<WNDPROC, HINSTANCE>> classes;
    std::map<HWND, std::unique_ptr<HostWindow>> windows;
    std::deque<Message> queue;
};

WindowSystem& system() {
    // Never deleted, so calls made while static objects are being destroyed at exit still find the
    // system alive.
    static WindowSystem* windows = new WindowSystem();
    return *windows;
}

// The number of the message being dropped by DestroyHostWindow on this thread, and 0 at other
// times. It is per thread, so a procedure called elsewhere does not see it.
thread_local unsigned t_droppedMessage = 0;
HWND g_focus = nullptr;

// Compares the handle with the map keys without dereferencing it, so null or the handle of a
// destroyed window gives null. The caller must hold the lock while it uses the result.
HostWindow* findWindow(WindowSystem& windows, HWND window) {
    auto found = windows.windows.find(window);
    return found == windows.windows.end() ? nullptr : found->second.get();
}

} // namespace

bool RegisterHostWindowClass(const MCHAR* name, WNDPROC procedure, HINSTANCE module) {
    if (!name || !procedure) {
        return false;
    }
    WindowSystem& windows = system();
    std::lock_guard<std::recursive_mutex> guard(windows.lock);
    // emplace leaves an existing entry alone, so registering a name twice returns false and the
    // first procedure stays in force.
    return windows.classes.emplace(MSTR(name), std::make_pair(procedure, module)).second;
}

bool UnregisterHostWindowClass(const MCHAR* name, HINSTANCE module) {
    if (!name) {
        return false;
    }
    WindowSystem& windows = system();
    std::lock_guard<std::recursive_mutex> guard(windows.lock);
    // A class stays registered while any window of it is alive.
    for (const auto& [handle, window] : windows.windows) {
        if (window->className == name) {
            return false;
        }
    }
    return windows.classes.erase(MSTR(name)) == 1;
}

HWND CreateHostWindow(const MCHAR* className, const MCHAR* title, HWND parent) {
    if (!className) {
        return nullptr;
    }
    WindowSystem& windows = system();
    std::lock_guard<std::recursive_mutex> guard(windows.lock);
    auto found = windows.classes.find(MSTR(className));
    if (found == windows.classes.end()) {
        return nullptr;
    }
    auto window = std::make_unique<HostWindow>();
    window->className = className;
    window->title = title ? title : u"";
    window->procedure = found->second.first;
    // Read before the move below, which leaves the local pointer null.
    HWND handle = window.get();
    // A parent that is not a live window is ignored and the new window becomes a top-level one.
    // The lookup must come first, because the next lines write through the handle.
    if (parent && windows.windows.count(parent)) {
        window->parent = parent;
        parent->children.push_back(handle);
    }
    windows.windows.emplace(handle, std::move(window));
    return handle;
}

HWND CreateHostWindowAt(const MCHAR* className, const MCHAR* title, HWND parent, int x, int y, int width,
                        int height) {
    HWND window = CreateHostWindow(className, title, parent);
    if (window) {
        WindowSystem& windows = system();
        std::lock_guard<std::recursive_mutex> guard(windows.lock);
        window->client = HostRect{0, 0, std::max(width, 0), std::max(height, 0)};
        window->bounds = HostRect{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    }
    return window;
}

void SetHostWindowSize(HWND window, int width, int height) {
    {
        WindowSystem& windows = system();
        std::lock_guard<std::recursive_mutex> guard(windows.lock);
        HostWindow* found = findWindow(windows, window);
        if (!found) {
            return;
        }
        found->client = HostRect{0, 0, std::max(width, 0), std::max(height, 0)};
    }
    // Sent after the new size is stored and the lock released, so a procedure that asks for the
    // client rectangle while handling WM_SIZE gets the new one.
    SendHostMessage(window, WM_SIZE, 0, MakePointParam(width, height));
}

bool GetHostClientRect(HWND window, HostRect& rect) {
    WindowSystem& windows = system();
    std::lock_guard<std::recursive_mutex> guard(windows.lock);
    HostWindow* found = findWindow(windows, window);
    if (!found) {
        return false;
    }
    rect = found->client;
    return true;
}

// Only marks the window and queues no message; WM_PAINT follows when UpdateHostWindow is called.
void InvalidateHostWindow(HWND window, bool erase) {
    WindowSystem& windows = system();
    std::lock_guard<std::recursive_mutex> guard(windows.lock);
    if (HostWindow* found = findWindow(windows, window)) {
        found->invalid = true;
        found->erase = found->erase || erase;
    }
}

void UpdateHostWindow(HWND window) {
    bool invalid = false;
    {
        WindowSystem& windows = system();
        std::lock_guard<std::recursive_mutex> guard(windows.lock);
        HostWindow* found = findWindow(windows, window);
        invalid = found && found->invalid;
    }
    // The mark is cleared by EndHostPaint, not here. A procedure that ignores WM_PAINT is
    // therefore sent it again on the next update.
    if (invalid) {
        SendHostMessage(window, WM_PAINT, 0, 0);
    }
}

HostSurface* BeginHostPaint(HWND window) {
    WindowSystem& windows = system();
    std::lock_guard<std::recursive_mutex> guard(windows.lock);
    HostWindow* found = findWindow(windows, window);
    if (!found) {
        return nullptr;
    }
    if (!found->surface) {
        found->surface = std::make_unique<HostSurface>();
    }
    HostSurface& surface = *found->surface;
    const int width = found->client.right - found->client.left;
    const int height = found->client.bottom - found->client.top;
    // A new size or a pending erase gives a zeroed buffer of three bytes per pixel, so 4 by 2
    // takes 24 bytes. Otherwise the earlier pixels stay and a paint may redraw just a part.
    if (surface.width != width || surface.height != height || found->erase) {
        surface.width = width;
        surface.height = height;
        surface.pixels.assign(std::size_t(width) * std::size_t(height) * 3, 0);
    }
    // Texts do not persist as pixels do: each paint has to draw all its texts again.
    surface.texts.clear();
    return &surface;
}

void EndHostPaint(HWND window) {
    WindowSystem& windows = system();
    std::lock_guard<std::recursive_mutex> guard(windows.lock);
    if (HostWindow* found = findWindow(windows, window)) {
        found->invalid = false;
        found->erase = false;
    }
}

void FillHostRect(HostSurface& surface, const HostRect& rect, DWORD colour) {
    // Clipping to the surface keeps the writes inside the buffer; a rectangle wholly outside
    // leaves an empty range and draws nothing.
    const int x0 = std::max(rect.left, 0), x1 = std::min(rect.right, surface.width);
    const int y0 = std::max(rect.top, 0), y1 = std::min(rect.bottom, surface.height);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            // Rows are stored bottom first. On a surface 4 wide and 3 high, the pixel x=1, y=0
            // lies in stored row 2, at byte (2*4+1)*3 = 27. A colour of 0x112233 is written as the
            // bytes 11, 22, 33 in hexadecimal.
            std::uint8_t* p = surface.pixels.data() + (std::size_t(surface.height - 1 - y) * std::size_t(surface.width) + std::size_t(x)) * 3;
            p[0] = std::uint8_t((colour >> 16) & 0xff);
            p[1] = std::uint8_t((colour >> 8) & 0xff);
            p[2] = std::uint8_t(colour & 0xff);
        }
    }
}

// Records the text with its rectangle and colour; the pixels are not touched.
void DrawHostText(HostSurface& surface, const MSTR& text, const HostRect& rect, DWORD colour) {
    surface.texts.push_back(HostSurface::Text{text, rect, colour});
}

const HostSurface* HostWindowSurface(HWND window) {
    WindowSystem& windows = system();
    std::lock_guard<std::recursive_mutex> guard(windows.lock);
    HostWindow* found = findWindow(windows, window);
    return found ? found->surface.get() : nullptr;
}

void SetHostFocus(HWND window) {
    HWND old = g_focus;
    if (old == window) {
        return;
    }
    // Changed before either message goes out, so a procedure that calls GetHostFocus while losing
    // the focus already sees the new window.
    g_focus = window;
    if (old && IsHostWindow(old)) {
        SendHostMessage(old, WM_KILLFOCUS, 0, 0);
    }
    if (window) {
        SendHostMessage(window, WM_SETFOCUS, 0, 0);
    }
}

HWND GetHostFocus() { return g_focus; }

// Works in three steps: take the window's messages off the queue under the lock, hand them to its
// procedure without the lock, then lock again to unlink and erase it. The window is still in the
// map during the second step, so its procedure can read its data. With nothing queued the
// procedure is not called at all.
bool DestroyHostWindow(HWND window) {
    WindowSystem& windows = system();
    std::vector<Message> dropped;
    WNDPROC procedure = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(windows.lock);
        auto found = windows.windows.find(window);
        if (found == windows.windows.end()) {
            return false;
        }
        procedure = found->second->procedure;
        for (auto it = windows.queue.begin(); it != windows.queue.end();) {
            if (it->window == window) {
                dropped.push_back(*it);
                it = windows.queue.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The owner of the window frees what the dropped messages carry.
    for (const Message& message : dropped) {
        // The procedure receives WM_NCDESTROY_DROPPED in place of the original number, which it
        // needs to know how to read the parameters; HostWindowDroppedMessage returns it during
        // this call.
        t_droppedMessage = message.message;
        procedure(window, WM_NCDESTROY_DROPPED, message.wParam, message.lParam);
        t_droppedMessage = 0;
    }
    if (g_focus == window) {
        g_focus = nullptr;
    }
    std::lock_guard<std::recursive_mutex> guard(windows.lock);
    // Looked up again because the procedure may have destroyed the window while the lock was free.
    // It is gone either way, hence true.
    auto found = windows.windows.find(window);
    if (found == windows.windows.end()) {
        return true;
    }
    // Children are not destroyed with their parent. They become top-level windows, and clearing
    // the link keeps them from pointing at freed memory.
    for (HWND child : found->second->children) {
        if (auto c = windows.windows.find(child); c != windows.windows.end()) {
            c->second->parent = nullptr;
        }
    }
    if (HWND parent = found->second->parent) {
        auto& siblings = parent->children;
        std::erase(siblings, window);
    }
    windows.windows.erase(found);
    return true;
}

bool IsHostWindow(HWND window) {
    WindowSystem& windows = system();
    std::lock_guard<std::recursive_mutex> guard(windows.lock);
    return windows.windows.count(window) != 0;
}

bool PostHostMessage(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) {
    WindowSystem& windows = system();
    std::lock_guard<std::recursive_mutex> guard(windows.lock);
    if (!windows.windows.count(window)) {
        return false;
    }
    windows.queue.push_back({window, message, wParam, lParam});
    return true;
}

// Copies the procedure under the lock and calls it after release, so it may destroy its own
// window. An unknown window gives 0.
LRESULT SendHostMessage(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) {
    WNDPROC procedure = nullptr;
    {
        WindowSystem& windows = system();
        std::lock_guard<std::recursive_mutex> guard(windows.lock);
        auto found = windows.windows.find(window);
        if (found == windows.windows.end()) {
            return 0;
        }
        procedure = found->second->procedure;
    }
    return procedure(window, message, wParam, lParam);
}

LRESULT DefHostWindowProc(HWND, unsigned, WPARAM, LPARAM) { return 0; }

int ProcessHostMessages(int maxMessages) {
    // The toolkit's windows share the thread: their events run with the host's messages.
    RunToolkitEvents();
    int ran = 0;
    WindowSystem& windows = system();
    // A negative limit runs until the queue is empty, including messages posted by the procedures
    // meanwhile. With five queued and a limit of 2, three remain.
    while (maxMessages < 0 || ran < maxMessages) {
        Message message;
        WNDPROC procedure = nullptr;
        {
            std::lock_guard<std::recursive_mutex> guard(windows.lock);
            if (windows.queue.empty()) {
                break;
            }
            message = windows.queue.front();
            windows.queue.pop_front();
            auto found = windows.windows.find(message.window);
            // A message can outlast its window when it was posted while DestroyHostWindow was
            // handing over the dropped ones. It is discarded and not counted.
            if (found == windows.windows.end()) {
                continue;
            }
            procedure = found->second->procedure;
        }
        procedure(message.window, message.message, message.wParam, message.lParam);
        ++ran;
    }
    return ran;
}

int QueuedHostMessages() {
    WindowSystem& windows = system();
    std::lock_guard<std::recursive_mutex> guard(windows.lock);
    return int(windows.queue.size());
}

// Toolkit events add at most one, however many wait: three queued messages with toolkit work
// pending give 4. The result tells whether there is work, not its exact amount.
int PendingHostMessages() { return QueuedHostMessages() + (ToolkitEventsPending() ? 1 : 0); }

unsigned HostWindowDroppedMessage() { return t_droppedMessage; }

int HostWindowChildCount(HWND window) {
    WindowSystem& windows = system();
    std::lock_guard<std::recursive_mutex> guard(windows.lock);
    auto found = windows.windows.find(window);
    return found == windows.windows.end() ? 0 : int(found->second->children.size());
}

// Children come in the order they were created; an index outside the list or an unknown window
// gives null.
HWND HostWindowChild(HWND window, int i) {
    WindowSystem& windows = system();
    std::lock_guard<std::recursive_mutex> guard(windows.lock);
    auto found = windows.windows.find(window);
    if (found == windows.windows.end() || i < 0 || i >= int(found->second->children.size())) {
        return nullptr;
    }
    return found->second->children[std::size_t(i)];
}

HWND GetParent(HWND window) {
    WindowSystem& windows = system();
    std::lock_guard<std::recursive_mutex> guard(windows.lock);
    HostWindow* found = findWindow(windows, window);
    return found ? found->parent : nullptr;
}

const MCHAR* HostWindowClassName(HWND window) {
    WindowSystem& windows = system();
    std::lock_guard<std::recursive_mutex> guard(windows.lock);
    HostWindow* found = findWindow(windows, window);
    // The pointer refers to the window's own string and is valid until the window is destroyed.
    return found ? found->className.c_str() : u"";
}

LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value) {
    WindowSystem& windows = system();
    std::lock_guard<std::recursive_mutex> guard(windows.lock);
    HostWindow* found = findWindow(windows, window);
    if (!found) {
        return 0;
    }
    // An index other than these three has no slot, so nothing is stored and 0 is returned, the
    // same answer as for an old value of 0.
    LONG_PTR* slot = index == GWLP_USERDATA ? &found->userData
                     : index == GWLP_ID     ? &found->id
                     : index == GWL_EXSTYLE ? &found->exStyle
                                            : nullptr;
    if (!slot) {
        return 0;
    }
    const LONG_PTR old = *slot;
    *slot = value;
    return old;
}

LONG_PTR GetWindowLongPtr(HWND window, int index) {
    WindowSystem& windows = system();
    std::lock_guard<std::recursive_mutex> guard(windows.lock);
    HostWindow* found = findWindow(windows, window);
    if (!found) {
        return 0;
    }
    return index == GWLP_USERDATA ? found->userData
           : index == GWLP_ID     ? found->id
           : index == GWL_EXSTYLE ? found->exStyle
                                  : 0;
}

BOOL EnableWindow(HWND window, BOOL enable) {
    WindowSystem& windows = system();
    std::lock_guard<std::recursive_mutex> guard(windows.lock);
    HostWindow* found = findWindow(windows, window);
    if (!found) {
        return 0;
    }
    // The result is the earlier state, not success: disabling a new window returns 0, and enabling
    // it again returns 1.
    const bool wasDisabled = !found->enabled;
    found->enabled = enable != 0;
    return wasDisabled ? 1 : 0;
}

BOOL IsWindowEnabled(HWND window) {
    WindowSystem& windows = system();
    std::lock_guard<std::recursive_mutex> guard(windows.lock);
    HostWindow* found = findWindow(windows, window);
    return found && found->enabled ? 1 : 0;
}

BOOL ShowWindow(HWND window, int command) {
    WindowSystem& windows = system();
    std::lock_guard<std::recursive_mutex> guard(windows.lock);
    HostWindow* found = findWindow(windows, window);
    if (!found) {
        return 0;
    }
    // Returns whether the window's own flag was set before. Every command except SW_HIDE sets it.
    const bool was = found->visible;
    found->visible = command != SW_HIDE;
    return was ? 1 : 0;
}

BOOL IsWindowVisible(HWND window) {
    WindowSystem& windows = system();
    std::lock_guard<std::recursive_mutex> guard(windows.lock);
    // Climbs from the window to its top-level ancestor, and one hidden window on the way hides all
    // below it. An unknown window skips the loop and counts as not visible.
    for (HostWindow* found = findWindow(windows, window); found; found = findWindow(windows, found->parent)) {
        if (!found->visible) {
            return 0;
        }
        if (!found->parent) {
            return 1;
        }
    }
    return 0;
}

BOOL SetWindowText(HWND window, const MCHAR* text) {
    WindowSystem& windows = system();
    std::lock_guard<std::recursive_mutex> guard(windows.lock);
    HostWindow* found = findWindow(windows, window);
    if (!found) {
        return 0;
    }
    found->title = text ? text : u"";
    return 1;
}

int GetWindowText(HWND window, MCHAR* buffer, int size) {
    if (!buffer || size <= 0) {
        return 0;
    }
    const MSTR text = HostWindowText(window);
    // One place is kept for the terminator: "Title" with a size of 4 is cut to "Tit" and returns
    // 3.
    const int n = std::min(int(text.size()), size - 1);
    std::copy(text.begin(), text.begin() + n, buffer);
    buffer[n] = 0;
    return n;
}

int GetWindowTextLength(HWND window) { return int(HostWindowText(window).size()); }

// Returns a copy, so the caller's text is unaffected by a later SetWindowText or by the end of the
// window.
MSTR HostWindowText(HWND window) {
    WindowSystem& windows = system();
    std::lock_guard<std::recursive_mutex> guard(windows.lock);
    HostWindow* found = findWindow(windows, window);
    return found ? found->title : MSTR();
}

void MoveHostWindow(HWND window, const HostRect& bounds) {
    {
        WindowSystem& windows = system();
        std::lock_guard<std::recursive_mutex> guard(windows.lock);
        HostWindow* found = findWindow(windows, window);
        if (!found) {
            return;
        }
        found->bounds = bounds;
    }
    // The bounds are stored first, so the WM_SIZE handler sees the new position as well. Bounds of
    // 10,20,110,70 give a client size of 100 by 50; a pure move sends WM_SIZE too.
    SetHostWindowSize(window, std::max(bounds.right - bounds.left, 0), std::max(bounds.bottom - bounds.top, 0));
}

HostRect HostWindowBounds(HWND window) {
    WindowSystem& windows = system();
    std::lock_guard<std::recursive_mutex> guard(windows.lock);
    HostWindow* found = findWindow(windows, window);
    return found ? found->bounds : HostRect();
}

void SetHostWindowData(HWND window, std::shared_ptr<void> data) {
    WindowSystem& windows = system();
    std::lock_guard<std::recursive_mutex> guard(windows.lock);
    if (HostWindow* found = findWindow(windows, window)) {
        found->data = std::move(data);
    }
}

// The window keeps its ownership, so the pointer must not be deleted by the caller.
void* HostWindowData(HWND window) {
    WindowSystem& windows = system();
    std::lock_guard<std::recursive_mutex> guard(windows.lock);
    HostWindow* found = findWindow(windows, window);
    return found ? found->data.get() : nullptr;
}

} // namespace Velmix::Host
