#include "base/common/Utils.h"

#include "base/io/TestDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Velmix {

TEST(UtilsTest, DebugLineFormat) {
    EXPECT_EQ(Utils::Detail::formatDebugLine(u"abc", 9, 5, 7), String(u"#VELMIX (9:5:7)  abc\n"));
    EXPECT_EQ(Utils::Detail::formatDebugLine(u"", 23, 59, 0), String(u"#VELMIX (23:59:0)  \n"));
}

TEST(UtilsTest, DebugPrintIsSilentOutsideDevelopment) {
    // The test runner sets VELMIX_DEVELOPMENT=0.
    const char* value = std::getenv("VELMIX_DEVELOPMENT");
    if (value && std::strcmp(value, "1") == 0) {
        GTEST_SKIP() << "running in a development environment";
    }
    EXPECT_FALSE(Utils::isDevelopmentEnviro());
    ::testing::internal::CaptureStderr();
    DEBUG_PRINT(u"should not appear");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(UtilsTest, DevelopmentEnvironmentWritesTheLine) {
    // A freshly started child, so that the once-computed answer of this process stays untouched.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("VELMIX_DEVELOPMENT", "1", 1);
            DEBUG_PRINT(u"hello \u00E9");
            std::exit(Utils::isDevelopmentEnviro() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "#VELMIX \\([0-9]+:[0-9]+:[0-9]+\\)  hello \xC3\xA9\n");
    EXPECT_EXIT(
        {
            setenv("VELMIX_DEVELOPMENT", "yes", 1);
            std::exit(Utils::isDevelopmentEnviro() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(UtilsTest, ExecutableFilepathIsThisProgram) {
    const String path = Utils::getExecutableFilepath();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(path[0], u'/');
    EXPECT_TRUE(path.endsWith(u"/VelmixLib_tests"));
    struct stat info {};
    EXPECT_EQ(stat(path.toUtf8().c_str(), &info), 0);
}

TEST(UtilsTest, LongLinkTargetsAreReadWhole) {
    const TestDirectory dir;
    const std::string link = (dir.native() / "link").string();
    for (std::size_t length : {1020u, 1021u, 1024u, 3000u}) {
        std::string target(length, 'a');
        target[0] = '/';
        ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
        const String read = Utils::Detail::readSymlink(link.c_str());
        EXPECT_EQ(read.length(), int(length));
        EXPECT_EQ(read.toUtf8(), target);
        unlink(link.c_str());
    }
    EXPECT_TRUE(Utils::Detail::readSymlink("/nonexistent/link").isEmpty());
}

TEST(UtilsTest, FontScaleIsMeasuredOnce) {
    static int queries = 0;
    Utils::Detail::resetFontScaleCache();
    Utils::setScreenDpiProvider([]() -> float {
        ++queries;
        return 120.0f;
    });
    EXPECT_FLOAT_EQ(Utils::getFontScale(), 1.25f);
    EXPECT_FLOAT_EQ(Utils::getFontScale(), 1.25f);
    EXPECT_EQ(queries, 1);

    Utils::Detail::resetFontScaleCache();
    Utils::setScreenDpiProvider(nullptr);
    EXPECT_FLOAT_EQ(Utils::getFontScale(), 1.0f); // no display
    Utils::Detail::resetFontScaleCache();
}

TEST(UtilsTest, DetectsTracer) {
    if (Utils::isDebuggerAttached()) {
        GTEST_SKIP() << "the tests run under a debugger";
    }
    // The child asks to be traced by this process, which then counts as its debugger.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            _exit(2);
        }
        _exit(Utils::isDebuggerAttached() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) {
        GTEST_SKIP() << "ptrace is not permitted here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(UtilsTest, SecureRandom) {
    std::uint8_t a[1000] = {};
    std::uint8_t b[1000] = {};
    ASSERT_TRUE(Utils::secureRandom(a, sizeof(a)));
    ASSERT_TRUE(Utils::secureRandom(b, sizeof(b)));
    EXPECT_NE(std::memcmp(a, b, sizeof(a)), 0);
    int zeros = 0;
    for (std::uint8_t byte : a) {
        zeros += byte == 0;
    }
    EXPECT_LT(zeros, 30); // about 4 expected

    EXPECT_TRUE(Utils::secureRandom(a, 0));
    EXPECT_FALSE(Utils::secureRandom(nullptr, 4));
    EXPECT_FALSE(Utils::secureRandom(a, -1));
}

TEST(UtilsTest, MainThreadIdIsTheLoadingThread) {
    EXPECT_EQ(Utils::getMainThreadId(), std::uint32_t(gettid()));
}

} // namespace Velmix
