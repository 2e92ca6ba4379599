#pragma once
// Process-wide state of the core library behind the ICore statics, as the core's windows use it.
// Set and read on the host's user-interface thread.

#include "core/api/ICore.h"

namespace Velmix {

/// The host provider's main window, or a null handle without a provider.
WindowHandle getMainWindowHandle();

/// Tells the host's window-event callback about a window of the library; nothing without one.
void notifyWindowEvent(WindowHandle handle, WindowEvent event);

/// The application id given to the last initLib.
ApplicationId getApplicationId();

/// The hidden window of the toolkit's timers, found by initLib; null when the toolkit has none
/// (GTK runs its timers without a window).
WindowHandle getTimerWindow();

} // namespace Velmix
