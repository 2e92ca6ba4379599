#include "base/system/ChildProcess.h"

#include "base/common/Exception.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Velmix {

namespace {

/// The environment with the given variables set (replacing entries of the same name).
std::vector<std::string> childEnvironment(const Stack<std::pair<String, String>>& extra) {
    std::vector<std::string> names;
    for (const auto& v : extra) {
        names.push_back(v.first.toUtf8() + "=");
    }
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& n : names) {
            replaced = replaced || entry.rfind(n, 0) == 0;
        }
        if (!replaced) {
            out.push_back(entry);
        }
    }
    for (const auto& v : extra) {
        out.push_back(v.first.toUtf8() + "=" + v.second.toUtf8());
    }
    return out;
}

} // namespace

AutoPtr<ChildProcess> ChildProcess::start(const ChildProcessOptions& options) {
    const std::string program = options.program.nativeUtf8();
    std::vector<std::string> args{program};
    for (const String& a : options.arguments) {
        args.push_back(a.toUtf8());
    }
    std::vector<std::string> env = childEnvironment(options.environment);
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string output = options.outputFile.isEmpty() ? std::string() : options.outputFile.nativeUtf8();
    const std::string errors =
        options.outputFile.isEmpty() || options.errorFile.isEmpty() ? std::string() : options.errorFile.nativeUtf8();
    for (const std::string* file : {&output, &errors}) {
        if (file->empty()) {
            continue;
        }
        // Opened here first, so that a file that cannot be written is reported to the caller.
        const int probe = ::open(file->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (probe < 0) {
            const String reason = String::fromUtf8(std::strerror(errno));
            posix_spawn_file_actions_destroy(&actions);
            throw Exception("Cannot start " + options.program.nativeStr() + ": its output file " +
                            String::fromUtf8(*file) + " cannot be written (" + reason + ")");
        }
        ::close(probe);
    }
    if (!output.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
        if (errors.empty()) {
            posix_spawn_file_actions_adddup2(&actions, 1, 2);
        } else {
            posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
        }
    }
    const std::string folder = options.workingDirectory.isEmpty() ? std::string() : options.workingDirectory.nativeUtf8();
    if (!folder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // A new session is also a process group of its own (whose id is the child's).
    posix_spawnattr_setflags(&attributes, short((options.newSession ? POSIX_SPAWN_SETSID : POSIX_SPAWN_SETPGROUP) |
                                                POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));

    pid_t pid = 0;
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        throw Exception("Cannot start " + options.program.nativeStr() + " (" + String::fromUtf8(std::strerror(error)) +
                        ")");
    }
    return AutoPtr<ChildProcess>(new ChildProcess(pid));
}

ChildProcess::~ChildProcess() {
    if (!m_ended.load()) {
        terminate(2000);
    }
}

bool ChildProcess::reap(bool block) {
    std::lock_guard<std::mutex> lock(m_reapLock);
    if (m_ended.load()) {
        return true;
    }
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r == m_pid) {
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        m_endSignal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        m_ended.store(true);
        return true;
    }
    if (r < 0) {
        // Reaped elsewhere, or no such child: it is not running.
        m_ended.store(true);
        return true;
    }
    return false;
}

bool ChildProcess::isRunning() {
    return !reap(false);
}

Optional<int> ChildProcess::wait(int timeoutMs) {
    if (timeoutMs < 0) {
        reap(true);
        return m_exitCode;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (reap(false)) {
            return m_exitCode;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void ChildProcess::terminate(int graceMs) {
    if (reap(false)) {
        // Once the leader is reaped its id may name another group: nothing more is sent.
        return;
    }
    ::kill(-m_pid, SIGTERM);
    // Waits without reaping, so that the group id stays ours for the final kill of what the
    // program left behind.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(graceMs, 0));
    for (;;) {
        siginfo_t info{};
        const int r = ::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (r != 0 || info.si_pid == m_pid || std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(-m_pid, SIGKILL);
    reap(true);
}

} // namespace Velmix
