/*
 * Runs real system programs through ChildProcess::start and judges them by what they leave behind:
 * exit codes, appended output files, process ids and /proc entries. Each test fills a
 * ChildProcessOptions, starts a child and then waits for it or terminates it, with files kept in a
 * TestDirectory. Together they cover argument passing, start failures, the link to the starting
 * thread and the ending of a whole process group. Waits are bounded, so a stuck child fails a
 * check instead of hanging the run.
 */
#include "base/system/ChildProcess.h"

#include "base/common/Exception.h"
#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <signal.h>
#include <thread>
#include <unistd.h>

namespace Velmix {
namespace {

// A file that cannot be opened gives an empty string, which the grandchild check below relies on
// once the /proc entry has vanished.
std::string readAll(const FilePath& path) {
    std::ifstream in(path.nativeUtf8());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ChildProcess, ArgumentsReachTheProgramExactlyAsGivenWithNoShell) {
    TestDirectory dir;
    ChildProcessOptions options;
    options.program = FilePath(u"/usr/bin/printf");
    // Text a shell would act on: every piece must arrive as one argument, untouched.
    for (const char16_t* a : {u"[%s]\\n", u"Cam \"1\"; touch pwned", u"$(id)", u"`id`", u"a b", u""}) {
        // The first argument is printf's format, whose backslash and n printf itself turns into a
        // newline. It is reused for each of the five texts left, so a split argument would show as
        // an extra bracketed line and a lost empty one as a missing "[]".
        options.arguments.push(String(a));
    }
    options.environment.push({u"VelmixDrSlave", u"SlaveMode"});
    options.outputFile = dir / u"out.txt";
    options.workingDirectory = dir.path();
    AutoPtr<ChildProcess> p = ChildProcess::start(options);
    const Optional<int> code = p->wait(10000);
    ASSERT_TRUE(code.hasValue());
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(readAll(options.outputFile), "[Cam \"1\"; touch pwned]\n[$(id)]\n[`id`]\n[a b]\n[]\n");
    EXPECT_FALSE(Io::fileExists(dir / u"pwned"));

    // The variable reaches the child; the output file is appended to.
    ChildProcessOptions env;
    env.program = FilePath(u"/usr/bin/env");
    env.environment.push({u"VelmixDrSlave", u"SlaveMode"});
    env.outputFile = options.outputFile;
    ASSERT_EQ(*ChildProcess::start(env)->wait(10000), 0);
    const std::string text = readAll(options.outputFile);
    // The printf output still leading the file shows that the second child appended and did not
    // truncate.
    EXPECT_EQ(text.rfind("[Cam", 0), 0u);
    EXPECT_NE(text.find("\nVelmixDrSlave=SlaveMode\n"), std::string::npos);
}

TEST(ChildProcess, AProgramThatCannotStartIsReported) {
    ChildProcessOptions options;
    // This failure comes from execve in the child and travels back through the pipe; the one below
    // is found by the parent's trial open, before any fork.
    options.program = FilePath(u"/nonexistent/renderer");
    EXPECT_THROW(ChildProcess::start(options), Exception);
    TestDirectory dir;
    options.program = FilePath(u"/bin/true");
    options.outputFile = dir / u"no-such-folder/out.txt";
    EXPECT_THROW(ChildProcess::start(options), Exception);
}

// A child that must not outlive its starter is killed when the thread that started it ends;
// another one runs on.
TEST(ChildProcess, AChildStartedToEndWithItsStarterEndsWithIt) {
    for (const bool endWithParent : {true, false}) {
        SCOPED_TRACE(endWithParent);
        ChildProcessOptions options;
        options.program = FilePath(u"/bin/sleep");
        options.arguments.push(u"30");
        options.endWithParent = endWithParent;
        AutoPtr<ChildProcess> child;
        // The parent-death signal follows the starting thread, not the process, so joining this
        // thread is enough to trigger it.
        std::thread starter([&] { child = ChildProcess::start(options); });
        starter.join();
        ASSERT_TRUE(child);
        // The kill may land slightly after the join, hence the long limit; the unlinked sleep must
        // still be running after 300 ms.
        const Optional<int> code = child->wait(endWithParent ? 10000 : 300);
        EXPECT_EQ(code.hasValue(), endWithParent);
        EXPECT_EQ(child->endSignal(), endWithParent ? SIGKILL : 0);
        child->terminate(0);
    }
}

TEST(ChildProcess, TerminateEndsTheProgramAndWhatItStarted) {
    for (const bool newSession : {false, true}) {
        SCOPED_TRACE(newSession ? "session of its own" : "process group of its own");
        TestDirectory dir;
        ChildProcessOptions options;
        options.program = FilePath(u"/bin/sh");
        // The shell starts a grandchild that would outlive it; both sit in the group.
        options.arguments.push(u"-c");
        // The sleep starts before the trap, so SIGTERM still ends it, while the shell ignores that
        // signal.
        options.arguments.push(u"sleep 300 & echo $! > grandchild; trap '' TERM; wait");
        options.workingDirectory = dir.path();
        options.newSession = newSession;
        AutoPtr<ChildProcess> p = ChildProcess::start(options);
        const FilePath pidFile = dir / u"grandchild";
        // The redirection creates the file before echo fills it, so the loop waits for content,
        // for about 2 seconds at most.
        for (int i = 0; i < 200 && Io::fileSize(pidFile) <= 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const pid_t grandchild = pid_t(std::stol(readAll(pidFile)));
        EXPECT_EQ(::getpgid(p->pid()), p->pid());
        EXPECT_EQ(::getpgid(grandchild), p->pid());
        EXPECT_EQ(::getsid(p->pid()), newSession ? p->pid() : ::getsid(0));
        EXPECT_TRUE(p->isRunning());
        EXPECT_FALSE(p->wait(50).hasValue());
        const auto start = std::chrono::steady_clock::now();
        p->terminate(300);
        EXPECT_FALSE(p->isRunning());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        // Gone, or a zombie waiting for a reaper that this container may not have.
        bool gone = false;
        for (int i = 0; i < 200 && !gone; ++i) {
            const std::string stat = readAll(FilePath(String::fromUtf8("/proc/" + std::to_string(grandchild) + "/stat")));
            // The state letter follows the last parenthesis and a space: in "123 (sleep) Z" the
            // parenthesis is at 10 and the state at 12.
            const std::size_t close = stat.rfind(')');
            gone = stat.empty() || (close != std::string::npos && stat.compare(close + 2, 1, "Z") == 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(gone);
    }
}

} // namespace
} // namespace Velmix
