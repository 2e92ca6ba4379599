#pragma once
// Ctrl-C (SIGINT) and SIGTERM in the command-line renderers (the standalone renderer and the
// headless host's fakehostcmd).
//
// The signals are taken by a thread of their own, never by an asynchronous handler. The first
// signal during a render stops it through the render's own stop path (the outputs are still
// written, the run then ends with 130 after SIGINT or 143 after SIGTERM); at any other time, and
// at a second signal, the program ends at once: the temporary files being written are removed and
// a last line goes to the log (which holds every earlier line already, written line by line).
//
// Thread rules: install and uninstall on the main thread before and after every other thread;
// everything else from any thread.

#include "base/common/Memory.h"
#include "base/common/String.h"
#include "base/io/FilePath.h"

#include <functional>

namespace Velmix::Interruption {

/// Blocks SIGINT and SIGTERM in the calling thread, so in every thread it starts afterwards, and
/// starts the thread that takes them. Call before any other thread exists.
void install();
/// Ends that thread and unblocks the signals; a signal that arrived is kept for exitCode().
void uninstall();

/// 130 after SIGINT, 143 after SIGTERM (the first signal), 0 when none arrived.
int exitCode();

/// While it lives, the first signal calls stop (on the signal thread) instead of ending the
/// program. Scopes nest; the innermost one acts.
class StopScope : public Noncopyable {
public:
    explicit StopScope(std::function<void()> stop);
    ~StopScope();
};

/// While it lives, messages about signals go to log (the log file and the console) as well as to
/// standard error.
class LogScope : public Noncopyable {
public:
    explicit LogScope(std::function<void(const String&)> log);
    ~LogScope();
};

/// A file being written under a temporary name, or a temporary folder (removed when it is empty by
/// then): removed when the program ends at a signal while it exists, the latest made first.
class TemporaryFile : public Noncopyable {
public:
    explicit TemporaryFile(const FilePath& path);
    ~TemporaryFile();

private:
    FilePath m_path;
};

} // namespace Velmix::Interruption
