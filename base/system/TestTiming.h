#pragma once
// Test helpers for time limits that must hold on a busy machine and in the sanitizer builds: the
// factor by which this build runs slower than the release build, to scale the time a test allows
// for work, and the processor time of the calling thread, which unlike the wall clock does not run
// while the thread waits for a processor that other programs keep busy.

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Velmix::Testing {

/// How many times longer work takes in this build than in the release build: the sanitizer builds
/// check every memory access, the thread checker every synchronisation too.
#if defined(__SANITIZE_THREAD__)
inline constexpr int BUILD_SLOWDOWN = 10;
#elif defined(__SANITIZE_ADDRESS__)
inline constexpr int BUILD_SLOWDOWN = 3;
#else
inline constexpr int BUILD_SLOWDOWN = 1;
#endif

/// The time to allow in this build for work that the release build may take releaseTime for.
template <typename Rep, typename Period>
constexpr std::chrono::duration<Rep, Period> allowedTime(std::chrono::duration<Rep, Period> releaseTime) {
    return releaseTime * BUILD_SLOWDOWN;
}

/// Processor time the calling thread has used so far.
inline std::chrono::duration<double> threadProcessorTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::duration<double>(double(now.tv_sec) + double(now.tv_nsec) * 1e-9);
}

/// Processor time (user and system, all threads) a running process has used so far; zero once it
/// is gone. Another program's work is measured by it where the wall clock would count the time it
/// waited for a processor on a loaded machine.
inline std::chrono::duration<double> processProcessorTime(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return std::chrono::duration<double>(0);
    }
    // The command name, in parentheses, may hold blanks: the fields are counted after its end.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) {
        return std::chrono::duration<double>(0);
    }
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    // Fields 3 to 13 (state .. cmajflt), then utime and stime in clock ticks.
    for (int i = 3; i <= 13 && fields >> field; ++i) {
    }
    unsigned long long user = 0;
    unsigned long long system = 0;
    fields >> user >> system;
    return std::chrono::duration<double>(double(user + system) / double(sysconf(_SC_CLK_TCK)));
}

/// Processor time that a running process and every process below it (its children, theirs ...)
/// have used so far: what the commands a shell runs are doing, seen from the shell.
inline std::chrono::duration<double> processTreeProcessorTime(pid_t root) {
    // Parents of every process, from /proc/<pid>/stat (field 4, after the command's parentheses).
    std::vector<std::pair<pid_t, pid_t>> parents;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", std::filesystem::directory_options::skip_permission_denied)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) {
            continue;
        }
        std::istringstream fields(line.substr(line.rfind(')') + 2));
        std::string state;
        long parent = 0;
        if (fields >> state >> parent) {
            parents.emplace_back(pid_t(std::stol(name)), pid_t(parent));
        }
    }
    std::vector<pid_t> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        for (const auto& [pid, parent] : parents) {
            if (parent == tree[i]) {
                tree.push_back(pid);
            }
        }
    }
    std::chrono::duration<double> total(0);
    for (const pid_t pid : tree) {
        total += processProcessorTime(pid);
    }
    return total;
}

} // namespace Velmix::Testing
