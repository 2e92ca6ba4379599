#pragma once
// Test helper: runs the built Velmix program in a folder of the test's choosing, with no display
// in its environment, and collects its exit code and output. A run that outlives its time limit
// is killed and reported as hung. A run can be started and finished apart (to signal it
// meanwhile) and can be given a file-size limit (a full disk).
//
// Time limits are given for the release build: the sanitizer builds allow proportionally more
// (Testing::allowedTime).

#include "base/io/FilePath.h"
#include "base/system/TestTiming.h"
#include "standalone/PackFileTesting.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace Velmix::Testing {

/// Polls the condition every step until it holds or the limit runs out; whether it held.
template <typename Condition>
bool waitFor(Condition condition, std::chrono::milliseconds limit,
             std::chrono::milliseconds step = std::chrono::milliseconds(2)) {
    const auto end = std::chrono::steady_clock::now() + allowedTime(limit);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(step);
    }
    return true;
}

struct ProgramResult {
    int exitCode = -1;
    bool hung = false;
    std::string out;
    std::string err;
};

/// The environment of a run: this process's without a display (unless kept), outside a
/// development environment.
inline std::vector<std::string> programEnvironment(bool keepDisplay = false) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const bool display = entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0;
        if ((keepDisplay || !display) && entry.rfind("VELMIX_DEVELOPMENT=", 0) != 0) {
            env.push_back(entry);
        }
    }
    env.push_back("VELMIX_DEVELOPMENT=0");
    return env;
}

/// The program's argument and environment vectors for posix_spawn (null-terminated, pointing
/// into the strings kept here).
struct ProgramCommand {
    /// With addressSpaceLimit the program runs through the shell with its address space limited
    /// to that many bytes (as "ulimit -v" does) and one allocation arena, so that its threads
    /// reserve little of it.
    explicit ProgramCommand(const std::vector<std::string>& args, bool keepDisplay = false,
                            std::uint64_t addressSpaceLimit = 0)
        : arguments{VELMIX_STANDALONE_EXE}, environment(programEnvironment(keepDisplay)) {
        if (addressSpaceLimit > 0) {
            arguments = {"/bin/sh", "-c", "ulimit -v " + std::to_string(addressSpaceLimit / 1024) + " && exec \"$0\" \"$@\"",
                         VELMIX_STANDALONE_EXE};
            environment.push_back("MALLOC_ARENA_MAX=1");
        }
        arguments.insert(arguments.end(), args.begin(), args.end());
        for (std::string& a : arguments) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        for (std::string& e : environment) {
            env.push_back(e.data());
        }
        env.push_back(nullptr);
    }
    ProgramCommand(const ProgramCommand&) = delete;
    ProgramCommand& operator=(const ProgramCommand&) = delete;

    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::vector<char*> argv;
    std::vector<char*> env;
};

/// A started run of the program.
struct RunningProgram {
    pid_t pid = -1;
    FilePath workingDirectory;
    std::string startError;
};

/// Starts the program in the folder; with fileSizeLimit, no file it writes may grow beyond that
/// many bytes (as on a full disk; the program then sees "File too large"); with keepDisplay it
/// runs on this process's display (its window shows); with addressSpaceLimit its address space is
/// limited (ProgramCommand).
inline RunningProgram startVelmix(const std::vector<std::string>& args, const FilePath& workingDirectory,
                                  long fileSizeLimit = 0, bool keepDisplay = false,
                                  std::uint64_t addressSpaceLimit = 0) {
    ProgramCommand command(args, keepDisplay, addressSpaceLimit);

    const FilePath outFile = workingDirectory / u".velmix-stdout";
    const FilePath errFile = workingDirectory / u".velmix-stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.nativeUtf8().c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.nativeUtf8().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.nativeUtf8().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The child inherits the limit, and SIGXFSZ at its default (which ends a process that writes
    // beyond the limit, unless the program ignores it itself); this process ignores it while the
    // limit is its own too, writes nothing meanwhile and takes both back at once.
    rlimit previousLimit{};
    struct sigaction previousAction {};
    if (fileSizeLimit > 0) {
        getrlimit(RLIMIT_FSIZE, &previousLimit);
        rlimit limit = previousLimit;
        limit.rlim_cur = rlim_t(fileSizeLimit);
        setrlimit(RLIMIT_FSIZE, &limit);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &previousAction);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    RunningProgram running;
    running.workingDirectory = workingDirectory;
    const int spawned =
        posix_spawn(&running.pid, command.argv[0], &actions, &attributes, command.argv.data(), command.env.data());
    posix_spawnattr_destroy(&attributes);
    if (fileSizeLimit > 0) {
        setrlimit(RLIMIT_FSIZE, &previousLimit);
        sigaction(SIGXFSZ, &previousAction, nullptr);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        running.pid = -1;
        running.startError = "cannot start " + command.arguments[0];
    }
    return running;
}

/// Waits until the condition holds while the program is at work: the limit counts the processor
/// time the program uses from now on (all its threads), not the wall clock, so the time a loaded
/// machine keeps it from a processor does not count; a program that gains no processor time for
/// idleLimit (it waits for something that does not come) is given up on too. Both are the release
/// build's figures, scaled for the sanitizer builds.
template <typename Condition>
bool waitWhileWorking(pid_t pid, Condition condition, std::chrono::milliseconds processorLimit,
                      std::chrono::milliseconds idleLimit = std::chrono::seconds(60)) {
    const auto start = processProcessorTime(pid);
    auto used = start;
    auto lastProgress = std::chrono::steady_clock::now();
    while (!condition()) {
        const auto now = processProcessorTime(pid);
        if (now > used) {
            used = now;
            lastProgress = std::chrono::steady_clock::now();
        }
        if (used - start > allowedTime(processorLimit) ||
            std::chrono::steady_clock::now() - lastProgress > allowedTime(idleLimit)) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

/// The exit code (128 + the signal for a run a signal ended) and output of an ended run.
inline ProgramResult endedRun(const RunningProgram& running, int status, bool hung) {
    ProgramResult result;
    result.hung = hung;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const FilePath outFile = running.workingDirectory / u".velmix-stdout";
    const FilePath errFile = running.workingDirectory / u".velmix-stderr";
    result.out = readBytes(outFile);
    result.err = readBytes(errFile);
    unlink(outFile.nativeUtf8().c_str());
    unlink(errFile.nativeUtf8().c_str());
    return result;
}

/// Waits for the run by `waitUntilEnded(status)`, which says whether it ended (else it is killed and
/// reported as hung), and collects its exit code and output; a run that never started gives its
/// start error.
template <class WaitUntilEnded>
ProgramResult finishRun(const RunningProgram& running, WaitUntilEnded waitUntilEnded) {
    if (running.pid < 0) {
        ProgramResult result;
        result.err = running.startError;
        return result;
    }
    int status = 0;
    const bool ended = waitUntilEnded(status);
    if (!ended) {
        kill(running.pid, SIGKILL);
        waitpid(running.pid, &status, 0);
    }
    return endedRun(running, status, !ended);
}

/// Waits for the run to end (killing it after the time limit, reported as hung) and collects
/// its exit code (128 + the signal for a run a signal ended) and output.
inline ProgramResult finishVelmix(const RunningProgram& running,
                                  std::chrono::milliseconds limit = std::chrono::seconds(300)) {
    return finishRun(running, [&](int& status) {
        const auto deadline = std::chrono::steady_clock::now() + allowedTime(limit);
        while (waitpid(running.pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    });
}

/// finishVelmix with the limit counted in the program's processor time (waitWhileWorking).
inline ProgramResult finishVelmixWhileWorking(const RunningProgram& running, std::chrono::milliseconds processorLimit) {
    return finishRun(running, [&](int& status) {
        return waitWhileWorking(running.pid, [&] { return waitpid(running.pid, &status, WNOHANG) != 0; },
                                processorLimit);
    });
}

inline ProgramResult runVelmix(const std::vector<std::string>& args, const FilePath& workingDirectory,
                               std::chrono::milliseconds limit = std::chrono::seconds(300), long fileSizeLimit = 0) {
    return finishVelmix(startVelmix(args, workingDirectory, fileSizeLimit), limit);
}

/// The program run with pipes on its standard input and output, for conversations: the test
/// writes, reads answers as they come, closes the input and collects the rest. Standard error
/// goes to a file. The destructor kills a program still running.
class PipedVelmix {
public:
    PipedVelmix(const std::vector<std::string>& args, const FilePath& workingDirectory)
        : m_errFile(workingDirectory / u".velmix-stderr") {
        int input[2];
        int output[2];
        if (pipe(input) != 0 || pipe(output) != 0) {
            return;
        }
        ProgramCommand command(args);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.nativeUtf8().c_str());
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        posix_spawn_file_actions_addopen(&actions, 2, m_errFile.nativeUtf8().c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        if (posix_spawn(&m_pid, command.argv[0], &actions, nullptr, command.argv.data(), command.env.data()) != 0) {
            m_pid = 0;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);
        close(output[1]);
        m_in = input[1];
        m_out = output[0];
        // A program that has ended must not end this process through SIGPIPE.
        signal(SIGPIPE, SIG_IGN);
    }

    ~PipedVelmix() {
        closeInput();
        if (m_pid != 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) {
            close(m_out);
        }
        unlink(m_errFile.nativeUtf8().c_str());
    }

    bool started() const { return m_pid != 0; }

    /// Writes all bytes to the program's input; false when it no longer reads.
    bool write(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_in, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                return false;
            }
            done += std::size_t(n);
        }
        return true;
    }

    void closeInput() {
        if (m_in >= 0) {
            close(m_in);
            m_in = -1;
        }
    }

    /// The next count bytes of the program's output, fewer when it ends or the time runs out.
    std::string read(std::size_t count, std::chrono::seconds limit) {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + allowedTime(limit);
        while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd poll{m_out, POLLIN, 0};
            if (::poll(&poll, 1, 50) <= 0) {
                continue;
            }
            char buffer[256];
            const ssize_t n = ::read(m_out, buffer, std::min(sizeof(buffer), count - got.size()));
            if (n <= 0) {
                break;
            }
            got.append(buffer, std::size_t(n));
        }
        return got;
    }

    /// Closes the input, collects the rest of the output and waits for the end (killing the
    /// program after limit: hung).
    ProgramResult finish(std::chrono::seconds limit) {
        closeInput();
        ProgramResult result;
        result.out = read(std::size_t(-1) / 2, limit);
        const auto deadline = std::chrono::steady_clock::now() + allowedTime(std::chrono::seconds(5));
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                result.hung = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_pid = 0;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.err = readBytes(m_errFile);
        return result;
    }

private:
    FilePath m_errFile;
    pid_t m_pid = 0;
    int m_in = -1;
    int m_out = -1;
};

} // namespace Velmix::Testing
