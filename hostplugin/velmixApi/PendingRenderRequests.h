#pragma once
// Requests that wait until no render job is open: a production render asked for while the
// interactive session runs, and starts or restarts of interactive rendering in the docked panel
// or in a window; and the user interface's request to stop interactive rendering. The first
// waiting request runs on the user-interface thread once the last open job closed.
//
// Thread rules: the user-interface thread only (requests run through the hidden window).

namespace Velmix {

struct PendingRenderRequests {
    int openRenders = 0;
    bool productionRenderPending = false;
    bool dockedInteractivePending = false;
    bool windowInteractivePending = false;
    bool stopRequested = false;

    /// The process's record.
    static PendingRenderRequests& instance();

    /// A job opened (VelmixMax::Open).
    void renderOpened() { ++openRenders; }
    /// A job closed: clears the stop request; the last one posts runPending.
    void renderClosed();
    void requestProductionRender();
    /// Posts runPending when no job is open; otherwise the closing job will.
    void schedule();
    /// Carries out at most one waiting request, only while no job is open.
    void runPending();
    /// Whether a request ends the running interactive session.
    bool endsInteractiveSession() const {
        return productionRenderPending || dockedInteractivePending || windowInteractivePending || stopRequested;
    }

private:
    void post();
};

} // namespace Velmix
