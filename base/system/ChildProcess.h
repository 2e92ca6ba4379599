#pragma once
// A program started with an argument vector (never through a shell, so every argument reaches it
// exactly as given), in a process group of its own so that it can be ended with everything it
// started.
//
// Thread rules: one thread at a time uses an object; isRunning and terminate may be called from
// another thread than the one that waits.

#include "base/common/AutoPtr.h"
#include "base/common/Memory.h"
#include "base/common/Optional.h"
#include "base/common/Stack.h"
#include "base/common/String.h"
#include "base/io/FilePath.h"

#include <atomic>
#include <mutex>
#include <sys/types.h>
#include <utility>

namespace Velmix {

struct ChildProcessOptions {
    /// The program's path.
    FilePath program;
    /// The arguments after the program's own name.
    Stack<String> arguments;
    /// Variables set for the child on top of this process's environment.
    Stack<std::pair<String, String>> environment;
    /// When set, standard output and standard error are appended to this file; otherwise they are
    /// this process's. Standard input is always empty.
    FilePath outputFile;
    /// When set (with outputFile), standard error is appended to this file instead.
    FilePath errorFile;
    /// The working folder of the child (empty: this process's).
    FilePath workingDirectory;
    /// A session of its own (and so a process group of its own) instead of only a process group.
    /// Where the kernel groups scheduling by session (autogroup), the child and what it starts
    /// then share the processors with other sessions as another machine's programs would.
    bool newSession = false;
    /// The child is killed (SIGKILL) when the thread that started it ends, and so when this
    /// process ends in any way, a SIGKILL included; a child whose starter ended before it was set
    /// up does not run its program. For children that must not outlive their starter.
    bool endWithParent = false;
};

class ChildProcess : public Noncopyable {
public:
    /// Starts the program; throws Exception naming the program and the reason when it cannot be
    /// started (missing, not executable, the output file cannot be opened).
    static AutoPtr<ChildProcess> start(const ChildProcessOptions& options);
    /// Ends the process group when the child still runs (see terminate).
    ~ChildProcess();

    pid_t pid() const { return m_pid; }
    bool isRunning();
    /// Waits up to the time (negative: no limit) for the end; the exit code (128 + signal for a
    /// child ended by a signal), or empty when it still runs.
    Optional<int> wait(int timeoutMs);
    /// Asks the whole process group to end (SIGTERM), then kills it (SIGKILL) after graceMs, and
    /// reaps the child.
    void terminate(int graceMs);
    /// After the end: the signal that ended the child, 0 when it exited by itself.
    int endSignal() const { return m_endSignal; }

private:
    explicit ChildProcess(pid_t pid) : m_pid(pid) {}
    /// Reaps the child when it has ended; true when it has.
    bool reap(bool block);

    pid_t m_pid;
    std::atomic<bool> m_ended{false};
    int m_exitCode = -1;
    int m_endSignal = 0;
    std::mutex m_reapLock;
};

} // namespace Velmix
