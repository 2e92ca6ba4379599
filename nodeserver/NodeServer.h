#pragma once
// The node server Gantrel: what every part of it shares. It runs on each render machine of a
// distributed render, answers discovery, takes one master's job at a time, starts the renderer
// named in its configuration on the received scene and relays the renderer's partial images and
// messages to the master.

#include "base/common/LogBudget.h"
#include "base/common/String.h"
#include "base/io/FilePath.h"

#include <cstdint>

namespace Velmix::Gantrel {

/// "1.4 (hotfix 1)": the window title's version, also sent as the node server's CoreVersion.
String getServerVersion();

/// The data folder: $XDG_DATA_HOME (else ~/.local/share, else the working folder) +
/// "VelmixRenderer/DrData/", with "/" at its end. Computed once.
FilePath getDataFolder();

/// Milliseconds of a steady clock.
std::int64_t clockMs();

/// Where the node server's lines go: the log file, the window and standard output. Callable from
/// any thread; lines are kept until the next flush.
class NodeLog {
public:
    virtual ~NodeLog() = default;
    /// Adds one line: the local date and time, three spaces, the text.
    virtual void log(const String& text) = 0;
    /// log(text), and a message box when a window is shown.
    virtual void showError(const String& text) = 0;
    /// Asks the program to close (from any thread).
    virtual void requestClose() = 0;

    /// Logs a line about a source outside the node server (a peer's address, discovery pings, the
    /// local renderer) within that source's allowance (LogBudget), so that no peer can fill the
    /// log; lines beyond it are counted, and the count is logged when the source's lines resume.
    /// Peer text in the line must be escaped (Str::escapeForLog).
    void logFrom(const String& source, const String& text);

private:
    LogBudget m_sourceBudget;
};

} // namespace Velmix::Gantrel
