#pragma once
// The process's one window for errors and warnings, with the display filter hosts read and the
// set of message codes the user chose to ignore.
//
// Stand-in: no window exists yet. report() writes the message as a debug line (development
// environment only), close() does nothing; the filter and the ignored set are kept, so the
// core's interface behaves as it will with the window.
//
// Thread rules: the user-interface thread; the filter may be read from any thread.

#include "core/api/ErrorFilter.h"

namespace Velmix {

class LogMessage;

class ErrorWindow {
public:
    ErrorWindow() = delete;

    /// Sets the colour set of the core's windows (library start-up).
    static void initColors();
    /// Shows a message, creating the window on first use.
    static void report(const LogMessage& message);
    /// Closes the window when it exists.
    static void close();
    /// Forgets every code the user chose to ignore.
    static void clearIgnored();
    /// Number of ignored codes.
    static int ignoredCount();

    static void setFilter(ErrorFilter filter);
    static ErrorFilter getFilter();
};

} // namespace Velmix
