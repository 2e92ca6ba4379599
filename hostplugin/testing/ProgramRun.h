#pragma once
// Test helper: runs a shell command line (fakehost, fakehostcmd, the standalone renderer) and
// collects its exit code and its standard output and error together. A run can also be started
// and finished apart, to signal the program meanwhile.

#include "base/system/TestTiming.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

extern char** environ;

namespace Velmix::Testing {

struct ProgramRun {
    /// The exit code; -1 when the command could not be run or did not exit.
    int code = -1;
    std::string output;
};

inline ProgramRun runProgram(const std::string& commandLine) {
    ProgramRun run;
    std::FILE* pipe = popen((commandLine + " 2>&1").c_str(), "r");
    if (!pipe) {
        return run;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        run.output.append(buffer, n);
    }
    const int status = pclose(pipe);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

/// The text as one shell word.
inline std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

/// A started command line: the program's process (the shell gives way to it) and the file that
/// collects its output.
struct StartedProgram {
    pid_t pid = -1;
    std::string outputFile;
    /// What the program wrote so far.
    std::string output() const {
        std::ifstream in(outputFile);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

/// Starts the command line (one program, with its arguments quoted for the shell), its standard
/// output and error going to outputFile.
inline StartedProgram startProgram(const std::string& commandLine, const std::string& outputFile) {
    StartedProgram started;
    started.outputFile = outputFile;
    const std::string script = "exec " + commandLine + " > " + shellQuoted(outputFile) + " 2>&1";
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    if (posix_spawn(&started.pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        started.pid = -1;
    }
    return started;
}

/// Waits for the program's end (killed after the time limit, code -1) and collects its exit code
/// (128 + the signal for a run a signal ended) and output.
inline ProgramRun finishProgram(const StartedProgram& started, std::chrono::milliseconds limit) {
    ProgramRun run;
    if (started.pid < 0) {
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + allowedTime(limit);
    int status = 0;
    bool hung = false;
    while (waitpid(started.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(started.pid, SIGKILL);
            waitpid(started.pid, &status, 0);
            hung = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.code = hung ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.output = started.output();
    return run;
}

} // namespace Velmix::Testing
