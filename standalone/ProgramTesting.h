#pragma once
// Test helper: runs the built Velmix program in a folder of the test's choosing, with no display
// in its environment, and collects its exit code and output. A run that outlives its time limit
// is killed and reported as hung.

#include "base/io/FilePath.h"
#include "standalone/PackFileTesting.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace Velmix::Testing {

struct ProgramResult {
    int exitCode = -1;
    bool hung = false;
    std::string out;
    std::string err;
};

inline ProgramResult runVelmix(const std::vector<std::string>& args, const FilePath& workingDirectory,
                               std::chrono::seconds limit = std::chrono::seconds(300)) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
            entry.rfind("VELMIX_DEVELOPMENT=", 0) != 0) {
            env.push_back(entry);
        }
    }
    env.push_back("VELMIX_DEVELOPMENT=0");
    std::vector<std::string> argv = {VELMIX_STANDALONE_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argvPointers;
    for (std::string& a : argv) {
        argvPointers.push_back(a.data());
    }
    argvPointers.push_back(nullptr);
    std::vector<char*> envPointers;
    for (std::string& e : env) {
        envPointers.push_back(e.data());
    }
    envPointers.push_back(nullptr);

    const FilePath outFile = workingDirectory / u".velmix-stdout";
    const FilePath errFile = workingDirectory / u".velmix-stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.nativeUtf8().c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.nativeUtf8().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.nativeUtf8().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ProgramResult result;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argvPointers[0], &actions, nullptr, argvPointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        result.err = "cannot start " + argv[0];
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.hung = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readBytes(outFile);
    result.err = readBytes(errFile);
    unlink(outFile.nativeUtf8().c_str());
    unlink(errFile.nativeUtf8().c_str());
    return result;
}

} // namespace Velmix::Testing
