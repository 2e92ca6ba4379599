#pragma once
// Runs the render of a standalone job: one core session, the frame rendered on the driver's own
// thread "_VELMIX_STANDALONE_Thread" while the main thread waits (silent) or keeps the window
// alive, restarted as often as the window asks.
//
// A failed render (an exception out of ICore::renderFrame) ends the session and is rethrown on
// the main thread by run(), so the run ends with the error and writes no outputs.
//
// Thread rules: run() and everything but the render job on the main thread; restartRequested
// is shared with the render thread.

#include "base/common/Function.h"
#include "base/common/Memory.h"
#include "base/common/SharedPtr.h"
#include "base/common/String.h"
#include "base/thread/StandbyThread.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Velmix {

struct StandaloneJob;

namespace Abstract {
class FbWindow;
class MessageLoop;
} // namespace Abstract

class RenderDriver : public Noncopyable {
public:
    /// The process's driver, made on the first call.
    static RenderDriver& instance();
    /// Deletes the process's driver (joins its thread); the next instance() makes a new one.
    static void destroyInstance();

    /// A driver of its own (tests); configures the render thread.
    RenderDriver();
    ~RenderDriver();

    /// Renders the job's scene in one session: checks the settings, begins the session, renders
    /// (again while a restart is pending), applies the render stamp after each render and ends
    /// the session. Rethrows the render's exception after the session has ended. Each render
    /// starts with the job's saveOutputs set: a cancel drops the outputs of its own render only.
    ///
    /// Silent (or with a window without a message loop) the main thread waits for each render.
    /// With a window the main thread runs the window's message loop: the window is refreshed every
    /// system.vfbUpdateInterval milliseconds while the render runs and once at its end, and stays
    /// open after it until the user closes it (which also stops a render still going) or asks for
    /// a new render. A render's end that arrives after a restart (of an earlier render) is
    /// ignored.
    void run(Abstract::FbWindow& window, bool silent);

    /// Stops the render the way closing the window does (ICore::stopRender), from any thread: the
    /// render running now, or the next one as soon as its session begins; a window run ends as
    /// if its window were closed, whatever dialog of the window is open (it is cancelled). Holds
    /// until clearStopRequest.
    void requestStop();
    void clearStopRequest();

    /// Called on the main thread about every intervalMs while it waits for a render (progress on
    /// a terminal); an empty pointer removes it.
    void setWaitCallback(const SharedPtr<Function<void()>>& callback, int intervalMs);

    /// Called on the main thread once a render has ended by itself (at its limits, neither
    /// stopped nor cancelled by the user, and without an error): in a window run from the
    /// window's loop, with the window still open (a modal dialog it opens keeps the loop until it
    /// closes); silent, after the render. An empty pointer removes it.
    void setEndedByItselfCallback(const SharedPtr<Function<void()>>& callback) { m_endedByItself = callback; }
    /// The user stopped or cancelled the render that runs (the window's Stop or Cancel): it has
    /// not ended by itself. The core's own stop at the time limit is no such stop.
    void noteUserStop() { m_userStopped = true; }
    /// Whether the window's loop has handled the end of the render that ran last (its end
    /// message, after which the window knows the render is over). Main thread only.
    bool windowToldOfEnd() const { return m_windowToldOfEnd; }

    /// Set by the window's restart requests; cleared when a render begins.
    std::atomic<bool> restartRequested{false};
    /// The job of the run; stored by the entry before run().
    StandaloneJob* job = nullptr;

private:
    /// Whether the render that ended did so by itself (see setEndedByItselfCallback).
    bool endedByItself();
    /// The window's message loop for one render, until the window is closed, a restart is asked
    /// for, or the render ended with failed() true.
    void runWindowLoop(Abstract::MessageLoop& loop, Abstract::FbWindow& window, std::uint64_t generation,
                       const String& stampText, bool stampUse, const Function<bool()>& failed);

    // Guards the session's beginning and end against requestStop from another thread.
    std::mutex m_stopLock;
    bool m_stopRequested = false;
    bool m_sessionOpen = false;
    // The loop of a window run while it runs (requestStop ends it).
    Abstract::MessageLoop* m_activeLoop = nullptr;
    // Tells a render's end from that of an earlier render.
    std::uint64_t m_generation = 0;
    // Whether the window loop already told the window of the render's end.
    bool m_windowToldOfEnd = false;
    StandbyThread m_renderThread;
    SharedPtr<Function<void()>> m_waitCallback;
    SharedPtr<Function<void()>> m_endedByItself;
    // Set by noteUserStop and requestStop; cleared when a render begins.
    std::atomic<bool> m_userStopped{false};
    int m_waitIntervalMs = 1000;
};

} // namespace Velmix
