#pragma once
// What an interactive renderer tells the host about its running session, through
// Renderer::GetInterface(IInteractiveRenderStatus::ID): how many runs it started, whether it is
// waiting for the next change, and what the last update translated. fakehost's interactive driver
// acts on the scene between runs with it.
//
// Thread rules: the user-interface thread.

#include "host/objects/Animatable.h"

namespace Velmix::Host {

class IInteractiveRenderStatus : public BaseInterface {
public:
    static constexpr Interface_ID ID = Interface_ID(0x5a1e0c37, 0x2b44719d);
    Interface_ID GetID() override { return ID; }
    /// Starts a session (in a window, or in the docked panel) and returns when it ended: 0 when it
    /// ran, another code when it could not start or a run failed.
    virtual int Start(bool docked) = 0;
    /// Runs of the current (or last) session started so far; the first run is 1.
    virtual int RunsStarted() = 0;
    /// Sessions started in this process (in a window or in the docked panel).
    virtual int SessionsStarted() = 0;
    /// The run has ended and the session waits for a change.
    virtual bool IsWaiting() = 0;
    /// Whether a session is running.
    virtual bool IsActive() = 0;
    /// What the last run's translation did: nodes translated, instances moved, instances whose
    /// materials alone were swapped, deleted nodes removed.
    virtual int TranslatedNodes() = 0;
    virtual int MovedInstances() = 0;
    virtual int MaterialSwaps() = 0;
    virtual int RemovedNodes() = 0;
    /// The passes after which a run of a session started now ends and waits for a change; 0: no
    /// limit, a run renders until the next change or the session's stop.
    virtual int RunPassLimit() = 0;
    /// The session's image (each finished run is in it); null when no session runs.
    virtual class Bitmap* SessionBitmap() = 0;
};

} // namespace Velmix::Host
