#pragma once
// Test helper: runs a shell command line (fakehost, fakehostcmd, the standalone renderer) and
// collects its exit code and its standard output and error together.

#include <sys/wait.h>

#include <cstdio>
#include <string>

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

} // namespace Velmix::Testing
