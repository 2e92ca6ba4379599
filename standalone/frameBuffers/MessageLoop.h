#pragma once
// The main thread's message loop of a render shown in a window: it keeps the window alive, ticks
// at the window's refresh interval and hands the render driver the messages other threads and
// the window post (the window was closed, the render finished, a restart was asked for).
//
// Thread rules: run on the main thread; post from any thread.

#include "base/common/Function.h"
#include "base/common/Memory.h"

#include <cstdint>

namespace Velmix::Abstract {

class MessageLoop : public Polymorphic {
public:
    enum Message : int {
        WINDOW_CLOSED = 0x800F,
        /// param: the generation of the render that finished.
        RENDER_FINISHED = 0x8010,
        RESTART_RENDER = 0x8011,
    };

    /// Queues a message for the loop; one posted while no loop runs waits for the next run.
    virtual void post(int message, std::uint64_t param) = 0;
    /// From any thread: ends the run as WINDOW_CLOSED does, also while a modal dialog of the
    /// loop's thread is open (a signal must not wait for the user): every such dialog is
    /// cancelled, as its Cancel button or close box would.
    virtual void interrupt() { post(WINDOW_CLOSED, 0); }
    /// Runs until onMessage answers true: onTick every tickMilliseconds, onMessage for each
    /// message in the order posted. onMessage is never re-entered: what is posted while it runs
    /// (also while a modal dialog it opened runs its own loop) follows its return.
    virtual void run(int tickMilliseconds, const Function<void()>& onTick,
                     const Function<bool(int, std::uint64_t)>& onMessage) = 0;
};

} // namespace Velmix::Abstract
