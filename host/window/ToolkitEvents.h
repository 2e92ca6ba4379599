#pragma once
// The toolkit's part of the host's message loop. Windows a plug-in opens with the toolkit (the
// renderer's frame-buffer window) live on the host's user-interface thread; the host runs their
// events with its own queued messages, as one message loop runs both (HostWindows.h).
//
// Thread rules: any thread; only the toolkit's main thread counts or runs the toolkit's events
// (elsewhere there are none).

namespace Velmix::Host {

/// Whether the graphical toolkit has events waiting for this thread: its windows' input and
/// paints, due timers, calls posted to it.
bool ToolkitEventsPending();
/// Runs the toolkit's waiting events once (and its idle work); nothing without a graphical
/// toolkit.
void RunToolkitEvents();

} // namespace Velmix::Host
