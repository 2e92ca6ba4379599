#include "base/system/ChildProcess.h"

#include "base/common/Exception.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <pthread.h>
#include <sys/prctl.h>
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
            throw Exception("Cannot start " + options.program.nativeStr() + ": its output file " +
                            String::fromUtf8(*file) + " cannot be written (" + reason + ")");
        }
        ::close(probe);
    }
    const std::string folder = options.workingDirectory.isEmpty() ? std::string() : options.workingDirectory.nativeUtf8();

    // The child reports a step that failed before its program ran through this pipe, which the
    // program's start closes.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        throw Exception("Cannot start " + options.program.nativeStr() + " (" + String::fromUtf8(std::strerror(errno)) +
                        ")");
    }
    // No handler of this process runs in the child before its signals are set back.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here on: another thread may have held any lock.
        ::close(report[0]);
        const auto fail = [&]() {
            const int error = errno;
            [[maybe_unused]] const ssize_t n = ::write(report[1], &error, sizeof(error));
            ::_exit(127);
        };
        if (options.endWithParent) {
            // Set before anything else, then checked: a parent that ended before the setting
            // sends no signal, and the child is someone else's by then.
            if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
                fail();
            }
            if (::getppid() != parent) {
                ::_exit(127);
            }
        }
        if ((options.newSession ? ::setsid() : ::setpgid(0, 0)) < 0) {
            fail();
        }
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        for (const int signal : {SIGPIPE, SIGTERM, SIGINT}) {
            ::sigaction(signal, &defaults, nullptr);
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // Each file onto its descriptor, the descriptor it was opened on closed again.
        const auto place = [&](int fd, int target) {
            if (fd < 0 || (fd != target && ::dup2(fd, target) < 0)) {
                fail();
            }
        };
        const auto closeUnless = [](int fd, int kept) {
            if (fd > 2 && fd != kept) {
                ::close(fd);
            }
        };
        const int input = ::open("/dev/null", O_RDONLY);
        place(input, 0);
        closeUnless(input, -1);
        if (!output.empty()) {
            const int out = ::open(output.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
            place(out, 1);
            const int err = errors.empty() ? out : ::open(errors.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
            place(err, 2);
            closeUnless(out, -1);
            closeUnless(err, out);
        }
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
            fail();
        }
        ::execve(program.c_str(), argv.data(), envp.data());
        fail();
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(report[1]);
    if (pid < 0) {
        const int error = errno;
        ::close(report[0]);
        throw Exception("Cannot start " + options.program.nativeStr() + " (" + String::fromUtf8(std::strerror(error)) +
                        ")");
    }
    int error = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &error, sizeof(error));
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n > 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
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
