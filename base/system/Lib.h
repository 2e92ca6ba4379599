#pragma once
// Start-up and shut-down of the library's process-wide services, reference counted: the first
// startup() starts them, the shutdown() matching the last startup() stops them, every other call
// only counts.
//
// Services: the image decoders of GdiUtils, the assertion window, the global scheduler (Scheduler::highPriorityInstance()),
// wxWidgets' non-graphical part (wxInitialize, no logging, the PNG, JPEG, ICO, BMP, GIF, TIFF and
// TGA image handlers, sockets) and a 2000 ms timer that runs wxWidgets' idle processing from the
// starting thread's event loop. None of it needs a display; windows bring up the graphical part
// themselves when one is shown.
//
// Thread rules: both may be called from any thread; a caller that finds the services starting or
// stopping on another thread waits for that to finish. The start and stop work runs on the calling
// thread with no lock of the library held. wxWidgets makes the thread that starts it its main thread
// and must be stopped on it: the shutdown that stops the services has to run on the thread whose
// startup started them (hosts call both from their main thread).

namespace Velmix::Lib {

/// Counts a start; the first starts the services. Always true; when the system cannot start the
/// scheduler's threads the Exception passes on and nothing is counted.
bool startup();

/// Counts a stop; the one matching the last start stops the services. A shutdown without a start
/// to match is ignored.
void shutdown();

/// Number of starts not yet matched by a shutdown.
int startupCount();

} // namespace Velmix::Lib
