/*
 * Opens or closes the host's extended view and plays a scripted list of user actions on it, such
 * as clicks, keys, resizes and drawing to a file. The whole list is split and checked first; then
 * a driver hooked into the host's idle processing runs one step a call. This lets an interactive
 * session that renders inside event processing carry on between steps. Clicks and resizes record
 * how many sessions and runs have started so far, and a later wait compares against these counts.
 * The first failure ends the list and stops a running session.
 */
#include "host/programs/ExtendedViewSteps.h"

#include "base/common/String.h"
#include "host/app/HostApplication.h"
#include "host/app/InteractiveRender.h"
#include "host/app/Renderer.h"
#include "host/materials/Bitmap.h"
#include "host/objects/HostText.h"
#include "host/ui/HostWindows.h"
#include "host/ui/UiDrawing.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <vector>

namespace Velmix::Host {

namespace {

std::string utf8(const MSTR& text) { return fromHost(text).toUtf8(); }

// Splits at semicolons, trims spaces around each step and drops empty ones: "click 3 4; wait;;"
// gives "click 3 4" and "wait". When no semicolon is left, end becomes the length of the text, and
// the next start lies past it, which ends the loop.
std::vector<std::string> splitSteps(const std::string& value) {
    std::vector<std::string> steps;
    std::size_t at = 0;
    while (at <= value.size()) {
        const std::size_t end = std::min(value.find(';', at), value.size());
        const std::string step = value.substr(at, end - at);
        at = end + 1;
        const std::size_t first = step.find_first_not_of(' ');
        if (first != std::string::npos) {
            steps.push_back(step.substr(first, step.find_last_not_of(' ') - first + 1));
        }
    }
    return steps;
}

// Null when there is no current renderer or it does not offer the interface; callers have to
// handle both the same way.
IInteractiveRenderStatus* interactiveStatus(HostApplication& host) {
    Renderer* renderer = host.GetCurrentRenderer(true);
    return renderer ? static_cast<IInteractiveRenderStatus*>(renderer->GetInterface(IInteractiveRenderStatus::ID))
                    : nullptr;
}

/// Why the step cannot run (its form); empty when it can.
std::string stepError(const std::string& step) {
    int x = 0, y = 0;
    char word[32] = {}, extra = 0;
    // The width 31 leaves room for the terminating zero in word.
    if (std::sscanf(step.c_str(), "%31s", word) != 1) {
        return "an empty step";
    }
    const std::string kind = word;
    if (kind == "click" || kind == "rightclick") {
        // The last %c matches only if something follows the numbers, so exactly 3 means a complete
        // step: "click 3 4 5" and "click 3 4x" give 4, "click 3" gives 2.
        return std::sscanf(step.c_str(), "%31s %d %d %c", word, &x, &y, &extra) == 3
                   ? std::string()
                   : "the step is " + kind + " X Y (whole numbers)";
    }
    if (kind == "resize") {
        const bool form = std::sscanf(step.c_str(), "resize %d %d %c", &x, &y, &extra) == 2;
        return form && x >= 1 && y >= 1 && x <= 8192 && y <= 8192 ? std::string()
                                                                  : "the step is resize W H (1 to 8192 each)";
    }
    if (kind == "key") {
        const std::string key = step.size() > 4 ? step.substr(4) : std::string();
        // The cast matters because std::isalnum is undefined for negative char values.
        const bool letter = key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]));
        const bool code = std::sscanf(key.c_str(), "%d %c", &x, &extra) == 1 && x > 0 && x < 256;
        return letter || code ? std::string() : "the key is a letter, a digit or a key code 1 to 255";
    }
    if (kind == "draw") {
        // More than five characters means that something follows "draw ".
        return step.size() > 5 ? std::string() : "the step is draw FILE.png";
    }
    // These steps take no arguments, so the word must be the whole step; "wait 5" falls through to
    // the error below.
    if ((kind == "wait" || kind == "texts" || kind == "close") && step == kind) {
        return std::string();
    }
    return "unknown step (click X Y, rightclick X Y, key K, resize W H, wait, texts, draw FILE, close)";
}

/// The steps of --view-ui, run in order; those after a click that starts a session run from the
/// host's event processing while it renders.
class ExtendedViewDriver {
public:
    // The status interface is looked up once, here. markEdit runs in the body, after the members
    // are set, and gives a first wait its starting counts.
    ExtendedViewDriver(HostApplication& host, std::vector<std::string> steps, std::FILE* out, std::FILE* err)
        : m_host(host), m_status(interactiveStatus(host)), m_steps(std::move(steps)), m_out(out), m_err(err) {
        markEdit();
    }

    /// Runs the next step when it is due, one a call: between two steps the host runs what the
    /// last one posted, as a user's next look comes after the host's message loop ran. At the
    /// end stops a session that still renders.
    void poll() {
        if (!m_failed && m_next < m_steps.size()) {
            // A step that returns false stays the current one. A wait is thus asked again at the
            // next call, and a failed step ends the list through m_failed.
            if (runStep(m_steps[m_next])) {
                ++m_next;
            }
            return;
        }
        // Reached once no step is left. m_stopped keeps later calls from asking for the stop a
        // second time.
        if (!m_failed && m_status && m_status->IsActive() && !m_stopped) {
            m_stopped = true;
            std::fprintf(m_out, "View: the steps ended: stopping the session\n");
            if (Renderer* renderer = m_host.GetCurrentRenderer(false)) {
                renderer->StopRendering();
            }
        }
    }
    // A failure also counts as finished, otherwise the loop that runs the steps would never end.
    bool finished() const { return m_failed || m_next >= m_steps.size(); }
    bool failed() const { return m_failed; }

private:
    // Always returns false, so that a step can report its error and leave in one statement. A
    // session that still renders is stopped as well, because it runs inside the host's event
    // processing and would hold up the end of the loop.
    bool fail(const std::string& step, const std::string& why) {
        std::fprintf(m_err, "fakehost: --view-ui %s: %s\n", step.c_str(), why.c_str());
        m_failed = true;
        if (m_status && m_status->IsActive()) {
            if (Renderer* renderer = m_host.GetCurrentRenderer(false)) {
                renderer->StopRendering();
            }
        }
        return false;
    }
    /// What `wait` counts from: the sessions and runs so far.
    void markEdit() {
        // Both counts are 0 when the renderer has no interactive interface; only a wait step
        // treats that as an error.
        m_sessionsAtEdit = m_status ? m_status->SessionsStarted() : 0;
        m_runsAtEdit = m_status ? m_status->RunsStarted() : 0;
        // The zero time means that no wait has begun.
        m_waitStart = {};
    }
    // A null result has already been reported as a failure, so callers just return false.
    HWND view(const std::string& step) {
        HWND window = m_host.extendedViewWindow();
        if (!window) {
            fail(step, "no extended view is shown (--extended-view first)");
        }
        return window;
    }
    void texts(HWND window) {
        const HostSurface* surface = HostWindowSurface(window);
        std::string line;
        // A window without a surface gives an empty temporary list, which the loop keeps alive
        // while it runs. Texts are joined with " | ".
        for (const HostSurface::Text& text : surface ? surface->texts : std::vector<HostSurface::Text>()) {
            line += (line.empty() ? "" : " | ") + utf8(text.text);
        }
        std::fprintf(m_out, "View shows: %s\n", line.empty() ? "(no text)" : line.c_str());
    }

    /// One step; false while it waits, or when it failed.
    bool runStep(const std::string& step) {
        int x = 0, y = 0;
        char word[32] = {}, extra = 0;
        // Accepts the same form as stepError, which has checked the whole list before the driver
        // starts.
        if (std::sscanf(step.c_str(), "%31s %d %d %c", word, &x, &y, &extra) == 3 &&
            (std::string(word) == "click" || std::string(word) == "rightclick")) {
            HWND window = view(step);
            if (!window) {
                return false;
            }
            const bool left = std::string(word) == "click";
            const LPARAM at = MakePointParam(x, y);
            // A click that (re)starts rendering is what the next wait waits for.
            markEdit();
            if (left) {
                // A left click is sent as press and release, a right click as release only.
                SendHostMessage(window, WM_LBUTTONDOWN, 0, at);
                SendHostMessage(window, WM_LBUTTONUP, 0, at);
            } else {
                SendHostMessage(window, WM_RBUTTONUP, 0, at);
            }
            std::fprintf(m_out, "View: %s at %d %d\n", word, x, y);
            return true;
        }
        if (std::sscanf(step.c_str(), "resize %d %d %c", &x, &y, &extra) == 2) {
            HWND window = view(step);
            if (!window) {
                return false;
            }
            // Taken before the size changes, so that a run started by the resize counts as new.
            markEdit();
            // The viewport keeps the size as well, since a view opened later takes its size from
            // there.
            m_host.viewport().width = x;
            m_host.viewport().height = y;
            SetHostWindowSize(window, x, y);
            std::fprintf(m_out, "View: resized to %d x %d\n", x, y);
            return true;
        }
        if (step.rfind("key ", 0) == 0) {
            HWND window = view(step);
            if (!window) {
                return false;
            }
            const std::string key = step.substr(4);
            WPARAM code = 0;
            // Letters are sent as their upper-case code, so "key a" sends 65. A single digit means
            // the character: "key 9" sends 57, while "key 09" is read as the number and sends 9.
            if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) {
                code = WPARAM(std::toupper(static_cast<unsigned char>(key[0])));
            } else {
                std::sscanf(key.c_str(), "%d", &x);
                code = WPARAM(x);
            }
            // Counted before the key is sent, so that the loop below lists only the bitmaps this
            // key has opened.
            const int bitmaps = DisplayedBitmapCount();
            SendHostMessage(window, WM_KEYDOWN, code, 0);
            std::fprintf(m_out, "View: key %s\n", key.c_str());
            for (int i = bitmaps; i < DisplayedBitmapCount(); ++i) {
                Bitmap* shown = DisplayedBitmapAt(i);
                std::fprintf(m_out, "Shows a bitmap: \"%s\", %d x %d\n", utf8(shown->DisplayTitle()).c_str(),
                             shown->Width(), shown->Height());
            }
            return true;
        }
        if (step == "wait") {
            return waitForRun(step);
        }
        if (step == "texts") {
            HWND window = view(step);
            if (!window) {
                return false;
            }
            // What the user sees now.
            InvalidateHostWindow(window, true);
            // Paints at once instead of waiting for the message loop, so the texts read next
            // belong to the current state.
            UpdateHostWindow(window);
            texts(window);
            return true;
        }
        if (step.rfind("draw ", 0) == 0) {
            HWND window = view(step);
            if (!window) {
                return false;
            }
            InvalidateHostWindow(window, true);
            // The picture is taken from the window's contents, so these have to be brought up to
            // date first.
            UpdateHostWindow(window);
            const UiPicture picture = DrawHostWindow(window);
            MSTR error;
            if (!SavePicture(picture, FilePath(String::fromUtf8(step.substr(5))), error)) {
                return fail(step, utf8(error));
            }
            std::fprintf(m_out, "View: drew %s (%d x %d)\n", step.substr(5).c_str(), picture.width, picture.height);
            return true;
        }
        if (step == "close") {
            if (!view(step)) {
                return false;
            }
            // Closing the view ends what it shows: no stop of ours is needed after it.
            m_stopped = m_status && m_status->IsActive();
            m_host.closeExtendedView();
            std::fprintf(m_out, "View: closed\n");
            return true;
        }
        // Reached only by a step that matches none of the forms above, and stepError supplies the
        // reason.
        return fail(step, stepError(step));
    }

    /// Done once a run that started after the last click or resize has finished (or its session
    /// ended); fails when nothing is going to start one.
    bool waitForRun(const std::string& step) {
        if (!m_status) {
            return fail(step, "the current renderer has no interactive rendering");
        }
        // The clock starts at the first call for this wait and keeps its value over the repeated
        // calls, so the time limit covers the whole wait.
        if (m_waitStart.time_since_epoch().count() == 0) {
            m_waitStart = std::chrono::steady_clock::now();
        }
        const bool newSession = m_status->SessionsStarted() > m_sessionsAtEdit;
        // Without a pass limit a run never reaches its end, so this fails at once instead of using
        // up the time limit.
        if (m_status->IsActive() && !m_status->IsWaiting() && m_status->RunPassLimit() <= 0) {
            return fail(step, "the runs have no pass limit (interactive.passLimit is 0), so no run finishes");
        }
        if (m_status->IsActive()) {
            // IsWaiting means that the session is idle between runs. A run number above the
            // recorded one proves a new run: 2 recorded and 3 now. A new session counts by itself,
            // because its run number need not be above that of the session before.
            if (m_status->IsWaiting() && (newSession || m_status->RunsStarted() > m_runsAtEdit)) {
                std::fprintf(m_out, "View: run %d of the session has finished\n", m_status->RunsStarted());
                // Moves the starting counts on, so a second wait in a row needs another run and
                // does not report this one again.
                markEdit();
                return true;
            }
        } else if (newSession) {
            // A session that started and ended between two calls also fulfils the wait.
            std::fprintf(m_out, "View: the session has ended\n");
            markEdit();
            // With messages still queued a session may yet start, so this case passes on to the
            // time limit and is tried again.
            return true;
        } else if (QueuedHostMessages() == 0) {
            // Nothing is queued that could start a session: the click started none.
            return fail(step, "no interactive session started");
        }
        // Bounds the wait if a session hangs or the queue never empties.
        if (std::chrono::steady_clock::now() - m_waitStart > std::chrono::minutes(5)) {
            return fail(step, "the session did not finish a run");
        }
        return false;
    }

    HostApplication& m_host;
    // Null when the current renderer has no interactive rendering.
    IInteractiveRenderStatus* m_status;
    std::vector<std::string> m_steps;
    std::FILE* m_out;
    std::FILE* m_err;
    // Index of the step to run next; it stays where it is while a step waits.
    std::size_t m_next = 0;
    // Session and run counts at the last click, resize or finished wait; waitForRun looks for
    // values above these.
    int m_sessionsAtEdit = 0;
    int m_runsAtEdit = 0;
    bool m_failed = false;
    // Set once the session needs no stop from the driver, either because it has asked for one or
    // because the view was closed.
    bool m_stopped = false;
    std::chrono::steady_clock::time_point m_waitStart{};
};

} // namespace

bool runExtendedViewOption(HostApplication& host, const std::string& value, std::FILE* out, std::FILE* err) {
    // The word "off" is taken first, so a view of that name cannot be opened through this option.
    if (value == "off") {
        host.closeExtendedView();
        std::fprintf(out, "Viewport: the scene\n");
        return true;
    }
    const MSTR name = toHost(String::fromUtf8(value));
    // The view opens at the size the viewport has now.
    const int width = host.viewport().width, height = host.viewport().height;
    if (!host.openExtendedView(name, width, height)) {
        const std::vector<MSTR> names = host.extendedViewNames();
        std::string known;
        for (const MSTR& n : names) {
            known += (known.empty() ? "" : ", ") + ("\"" + utf8(n) + "\"");
        }
        // Separates two failures: a listed name means that the view exists but could not be made,
        // any other name is unknown and gets the list of known ones.
        const bool exists = std::find(names.begin(), names.end(), name) != names.end();
        std::fprintf(err, "fakehost: --extended-view %s: %s\n", value.c_str(),
                     exists ? "the view cannot be made now"
                            : ("no extended view of that name (the views: " + (known.empty() ? std::string("none") : known) +
                               ")")
                                  .c_str());
        return false;
    }
    std::fprintf(out, "Viewport: %s, %d x %d\n", value.c_str(), width, height);
    return true;
}

bool runExtendedViewSteps(HostApplication& host, const std::string& value, std::FILE* out, std::FILE* err) {
    // Every step is checked before the first runs: a bad one acts on nothing.
    const std::vector<std::string> steps = splitSteps(value);
    // With "click 3 4; jump" the second step is refused here, so the click is never sent.
    for (const std::string& step : steps) {
        if (const std::string why = stepError(step); !why.empty()) {
            std::fprintf(err, "fakehost: --view-ui %s: %s\n", step.c_str(), why.c_str());
            return false;
        }
    }
    ExtendedViewDriver driver(host, steps, out, err);
    // The hook refers to the local driver, so it has to be removed before this function returns.
    host.setIdleHook([&driver] { driver.poll(); });
    // The host's event processing runs the steps, one at a time after its messages; a session
    // started by a step runs inside it, and the steps go on from there.
    while (!driver.finished()) {
        host.ProcessEvents();
    }
    // All steps are done or one has failed. After a success this last poll stops a session that is
    // still active, and the event processing that follows lets the host act on it.
    driver.poll();
    host.ProcessEvents();
    host.setIdleHook(nullptr);
    return !driver.failed();
}

} // namespace Velmix::Host
