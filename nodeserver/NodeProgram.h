#pragma once
// The program Gantrel: its command line and the two ways it runs. With a display it shows its
// log window (and a tray icon where the desktop has one); with --noGui (-n), or without a display,
// it runs without any window until SIGINT or SIGTERM, writing its log to DrLog.txt and standard
// output. --help (-h, -?) prints the usage and starts nothing.

#include "base/common/Stack.h"
#include "base/common/String.h"
#include "nodeserver/DrConfig.h"

#include <iosfwd>

namespace Velmix::Gantrel {

struct CommandLine {
    /// "-h", "--help" or "-?": print the usage, start nothing.
    bool help = false;
    /// "-n" or "--noGui": no window, tray icon or message box.
    bool noGui = false;
    /// Every other argument, in order: warned about and ignored (the server still starts).
    Stack<String> unknown;
};

CommandLine parseCommandLine(const Stack<String>& arguments);

/// The usage text.
void printUsage(std::ostream& out);

/// The lines every start logs after the node is up: the ports, the renderers per host year and
/// the warnings about them.
void logStartup(NodeLog& log, const DrConfig& config);

/// Runs without a window until a stop signal or a fatal error; the exit code.
int runHeadless(const String& reason);

/// Runs with the window (nodeserver/window); the exit code. Needs the graphical application to
/// run.
int runWithWindow();

} // namespace Velmix::Gantrel
