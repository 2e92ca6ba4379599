/*
 * Drives the logger with string streams for the console, real log files in a temporary directory
 * and a clock set by hand. Each test makes its own loggers, feeds them messages, stages or
 * progress, then compares the exact lines in the file, on the console and on the two error
 * streams. Covered are the routing by message type, the error window, the status line, stage
 * timing, the fallback folder, failing writes and calls from several threads at once.
 */
#include "standalone/StandaloneLogger.h"

#include "base/common/Exception.h"
#include "base/common/Utils.h"
#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "core/api/NullCoreTesting.h"
#include "core/common/Stats.h"
#include "standalone/Console.h"
#include "standalone/PackFileTesting.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

namespace Velmix {
namespace {

// Milliseconds, moved only by the timing test. The value outlives a test, so tests may rely on
// differences but not on the clock starting at zero.
std::int32_t g_clockMs = 0;
std::int32_t testClock() {
    return g_clockMs;
}

// The logger's own problems go to "errors" and the logged warnings and errors to "consoleErrors",
// so a test can tell them apart. The shared console has no status line; tests that need one build
// their own.
class StandaloneLoggerTest : public ::testing::Test {
protected:
    FilePath logFile() const { return dir / u"VelmixStandalone_log.txt"; }

    TestDirectory dir;
    Stats stats{testClock};
    std::ostringstream out;
    std::ostringstream errors;
    std::ostringstream consoleErrors;
    Console console{out, consoleErrors, false};
};

TEST_F(StandaloneLoggerTest, MessagesGoToTheFileAndWarningsAndErrorsToStandardError) {
    {
        StandaloneLogger logger(&stats, logFile(), dir / u"fallback", console, errors);
        logger.log(LogMessage(LogMessage::INFO, u"first"));
        // Only the text is written: neither the number nor the link may appear in the expected
        // lines.
        logger.log(LogMessage(LogMessage::ERROR, 7, u"an error", u"https://example.invalid"));
        // The character U+00E9 must come out as the two UTF-8 bytes C3 A9, in the file as well as
        // on the console.
        logger.log(LogMessage(LogMessage::WARNING, u"caf\u00e9"));
        logger.log(LogMessage(LogMessage::STATISTICS, u"Samples/s: 5"));
        logger.log(LogMessage(LogMessage::PASS_TEXT, u"Pass 1/2"));
    }
    EXPECT_EQ(Testing::linesOf(out.str()), (std::vector<std::string>{"first", "Samples/s: 5", "Pass 1/2"}));
    EXPECT_EQ(Testing::linesOf(consoleErrors.str()), (std::vector<std::string>{"an error", "caf\xc3\xa9"}));
    EXPECT_EQ(Testing::linesOf(Testing::readBytes(logFile())),
              (std::vector<std::string>{"first", "an error", "caf\xc3\xa9", "Samples/s: 5", "Pass 1/2"}));
    // Stays empty because the first log path opened and every write succeeded.
    EXPECT_EQ(errors.str(), "");
}

TEST_F(StandaloneLoggerTest, WarningsAndErrorsBeforeTheErrorWindowReachItWhenItComes) {
    // The error window's core: what it was shown, and the user's filter.
    struct RecordingCore : Testing::NullCore {
        std::vector<String> shown;
        ErrorFilter filter;
        void showErrorWindow(const LogMessage& message) override { shown.push_back(message.text); }
        ErrorFilter getErrorFilter() const override { return filter; }
    };
    // The filter's first value lets errors through, the second warnings. With {1, 0} the held
    // warning "ignored argument" is therefore left out, while both errors arrive in the order they
    // were logged.
    struct Case {
        const char* name;
        ErrorFilter filter;
        std::vector<String> shown;
    } cases[] = {
        {"both shown", ErrorFilter{1, 1}, {u"settings line", u"ignored argument", u"later error"}},
        {"errors only", ErrorFilter{1, 0}, {u"settings line", u"later error"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCore core;
        core.filter = c.filter;
        StandaloneLogger logger(&stats, logFile(), dir / u"fallback", console, errors);
        logger.log(LogMessage(LogMessage::ERROR, u"settings line"));
        // Neither a warning nor an error, so it is not held and must be missing from both expected
        // lists.
        logger.log(LogMessage(LogMessage::INFO, u"an info"));
        logger.log(LogMessage(LogMessage::WARNING, u"ignored argument"));
        EXPECT_TRUE(core.shown.empty());
        logger.setErrorWindow(&core);
        // Reaches the window directly, as a core is set by now, and so comes after the held
        // messages.
        logger.log(LogMessage(LogMessage::ERROR, u"later error"));
        EXPECT_EQ(core.shown, c.shown);
        // Shown once: a window set again gets only what came while there was none.
        logger.setErrorWindow(nullptr);
        logger.setErrorWindow(&core);
        EXPECT_EQ(core.shown, c.shown);
    }
}

TEST_F(StandaloneLoggerTest, StatusNotesOfTheCoreAreForDevelopmentOnly) {
    // The tests run outside a development environment (VELMIX_DEVELOPMENT unset).
    ASSERT_FALSE(Utils::isDevelopmentEnviro());
    {
        StandaloneLogger logger(&stats, logFile(), dir / u"fallback", console, errors);
        logger.log(LogMessage(LogMessage::STATUS, LogMessage::NO_CODE, u"VelmixCore::renderFrame before core->onFrame",
                              String()));
        // Shows that the logger does write, so the missing status note was dropped on purpose and
        // not lost with everything else.
        logger.log(LogMessage(LogMessage::INFO, u"after"));
    }
    EXPECT_EQ(out.str(), "after\n");
    EXPECT_EQ(Testing::readBytes(logFile()), "after\n");
}

TEST_F(StandaloneLoggerTest, OnATerminalTheStatusLineShowsPassAndProgress) {
    std::ostringstream terminal;
    // The last argument turns the status line on, which makes hasStatusLine() true and keeps pass
    // and progress lines off this stream.
    Console withStatus{terminal, consoleErrors, true};
    StandaloneLogger logger(&stats, logFile(), dir / u"fallback", withStatus, errors);
    EXPECT_FALSE(logger.progress().hasValue());
    withStatus.showStatus(u"Rendering | pass 1");
    logger.log(LogMessage(LogMessage::PASS_TEXT, u"Pass 1/10"));
    // Moves by more than a fifth, yet prints no "Done: " line here; the value is still stored for
    // progress().
    logger.setProgress(0.5f);
    // Differs from "Pass 1/10", so the file gets a second line although the terminal shows nothing
    // new.
    logger.log(LogMessage(LogMessage::PASS_TEXT, u"Pass 6/10"));
    // Only the status line; the file keeps the pass lines.
    EXPECT_EQ(terminal.str(), "\r\033[KRendering | pass 1");
    EXPECT_EQ(Testing::readBytes(logFile()), "Pass 1/10\nPass 6/10\n");
    ASSERT_TRUE(logger.progress().hasValue());
    EXPECT_EQ(*logger.progress(), 0.5f);
    // A warning clears the status line before it goes to standard error.
    logger.log(LogMessage(LogMessage::WARNING, u"careful"));
    // The added "\r\033[K" returns to the line's start and erases it. The warning's own text goes
    // to the other stream.
    EXPECT_EQ(terminal.str(), "\r\033[KRendering | pass 1\r\033[K");
    EXPECT_EQ(consoleErrors.str(), "careful\n");
}

TEST_F(StandaloneLoggerTest, InALogOrPipeEachPassIsSaidOnceWithoutProgressLinesBetween) {
    // The renderers say the pass they are in every second, and the progress beside it.
    StandaloneLogger logger(&stats, logFile(), dir / u"fallback", console, errors);
    // No stage was open before, so this call prints no timing line. The 0.3 that follows is at
    // least a fifth above zero and gives "Done: 30%".
    logger.setStage(3);
    logger.setProgress(0.3f);
    logger.setStage(7);
    // Six reports of three different passes must leave three lines. The 0.6 and 0.9 after each of
    // them would print if no pass text had been stored for the stage.
    for (const char16_t* pass : {u"Pass 1/16", u"Pass 1/16", u"Pass 2/16", u"Pass 2/16", u"Pass 2/16", u"Pass 5/16"}) {
        logger.log(LogMessage(LogMessage::PASS_TEXT, pass));
        logger.setProgress(0.6f);
        logger.setProgress(0.9f);
    }
    // A stage without passes says its progress again.
    logger.setStage(8);
    // Entering stage 8 cleared the pass text and set the printed progress back to zero, so 0.5
    // gives a line although the stage before it had reached 0.9.
    logger.setProgress(0.5f);
    // A new render in the same run says its first pass again.
    logger.setStage(7);
    logger.log(LogMessage(LogMessage::PASS_TEXT, u"Pass 1/16"));
    const std::vector<std::string> passes = {"Pass 1/16", "Pass 2/16", "Pass 5/16"};
    // The clock stands still during this test, hence "0 seconds" throughout.
    std::vector<std::string> expected = {"Done: 30%", "Preparing geometry took 0 seconds"};
    expected.insert(expected.end(), passes.begin(), passes.end());
    expected.insert(expected.end(), {"Rendering took 0 seconds", "Done: 50%", "Denoising took 0 seconds", "Pass 1/16"});
    EXPECT_EQ(Testing::linesOf(out.str()), expected);
    // The same sequence without the two "Done: " lines, which go to the console only.
    std::vector<std::string> logged = {"Preparing geometry took 0 seconds"};
    logged.insert(logged.end(), passes.begin(), passes.end());
    logged.insert(logged.end(), {"Rendering took 0 seconds", "Denoising took 0 seconds", "Pass 1/16"});
    EXPECT_EQ(Testing::linesOf(Testing::readBytes(logFile())), logged);
}

// Passed to the console as its source of the terminal width.
int eightColumns() {
    return 8;
}

TEST_F(StandaloneLoggerTest, TheStatusLineIsCutToTheTerminalsWidth) {
    // A status line that wrapped would leave its first part behind at every update.
    std::ostringstream terminal;
    Console narrow{terminal, consoleErrors, true, eightColumns};
    // With eight columns only seven characters are shown: "Rendering | pass 3 | 20%" becomes
    // "Renderi". "Short" has five and stays whole.
    narrow.showStatus(u"Rendering | pass 3 | 20%");
    narrow.showStatus(u"Short");
    // Ordinary output first erases the status line and then prints all 19 characters, although
    // that is more than the width.
    narrow.writeLine(u"a line is never cut");
    EXPECT_EQ(terminal.str(), "\r\033[KRenderi\r\033[KShort\r\033[Ka line is never cut\n");
}

TEST_F(StandaloneLoggerTest, ClosedStageGetsItsTimingLine) {
    StandaloneLogger logger(&stats, logFile(), dir / u"fallback", console, errors);
    g_clockMs = 1000;
    logger.setStage(1);
    // Entering the first stage closes none, so nothing is printed yet.
    EXPECT_EQ(out.str(), "");
    g_clockMs = 2500;
    // Closes stage 1 after 2500 - 1000 = 1500 ms, which gives "1.5 seconds". The next two changes
    // each come 250 ms later and give "0.25 seconds".
    logger.setStage(3);
    g_clockMs = 2750;
    logger.setStage(7);
    g_clockMs = 3000;
    logger.setStage(9);
    EXPECT_EQ(stats.getCurrentStage(), 9);
    // Stage 9 is still open at the end and so has no line.
    const std::vector<std::string> expected = {"Scene parsing took 1.5 seconds", "Preparing geometry took 0.25 seconds",
                                               "Rendering took 0.25 seconds"};
    EXPECT_EQ(Testing::linesOf(out.str()), expected);
}

TEST_F(StandaloneLoggerTest, ProgressPrintsWhenItMovedByAFifth) {
    StandaloneLogger logger(&stats, logFile(), dir / u"fallback", console, errors);
    // 0.1 is too close to the start; 0.25 prints. 0.3 is only 0.05 further, 0.5 is 0.25 further
    // and prints. 0.6 is again too close, and 1 prints at a distance of 0.5.
    for (const float fraction : {0.1f, 0.25f, 0.3f, 0.5f, 0.6f, 1.f}) {
        logger.setProgress(fraction);
    }
    const std::vector<std::string> expected = {"Done: 25%", "Done: 50%", "Done: 100%"};
    EXPECT_EQ(Testing::linesOf(out.str()), expected);
    // Progress lines are for the console only.
    EXPECT_EQ(Testing::readBytes(logFile()), "");
}

TEST_F(StandaloneLoggerTest, RunsAppendToOneFileAndAnUnwritableFolderFallsBack) {
    // Each round opens the file anew; the second must add to the first one's line and not replace
    // it.
    for (const char16_t* text : {u"run one", u"run two"}) {
        StandaloneLogger logger(&stats, logFile(), dir / u"fallback", console, errors);
        logger.log(LogMessage(LogMessage::INFO, text));
    }
    EXPECT_EQ(Testing::readBytes(logFile()), "run one\nrun two\n");

    // The parent folders do not exist and the logger does not create them for the first path, so
    // opening fails. The two missing levels of the fallback folder are created.
    const FilePath unwritable = dir / u"no/such/folder/VelmixStandalone_log.txt";
    const FilePath fallback = dir / u"fallback/VelmixRenderer/VelmixStandalone_log.txt";
    {
        StandaloneLogger logger(&stats, unwritable, dir / u"fallback/VelmixRenderer", console, errors);
        // logFile() must name the file really open, not the one asked for.
        EXPECT_EQ(logger.logFile(), fallback);
    }
    // The log that is not where the user looks says where it is, and why, in itself and on
    // standard error.
    const std::string notice = "The log goes to '" + fallback.genericStr().toUtf8() + "': Cannot open/read/write file '" +
                               unwritable.genericStr().toUtf8() + "': No such file or directory";
    EXPECT_EQ(errors.str(), notice + "\n");
    EXPECT_EQ(Testing::readBytes(fallback), notice + "\n");
}

TEST_F(StandaloneLoggerTest, EveryLineIsInTheFileAsSoonAsItIsLogged) {
    StandaloneLogger logger(&stats, logFile(), dir / u"fallback", console, errors);
    // A second run in the same folder at the same time appends to the same file.
    StandaloneLogger other(&stats, logFile(), dir / u"fallback", console, errors);
    logger.log(LogMessage(LogMessage::INFO, u"first"));
    // Read while both loggers still have the file open: this holds only because each line is
    // flushed when it is logged.
    EXPECT_EQ(Testing::readBytes(logFile()), "first\n");
    other.log(LogMessage(LogMessage::INFO, u"other run"));
    logger.logToFile(u"ERROR: only in the file");
    EXPECT_EQ(Testing::readBytes(logFile()), "first\nother run\nERROR: only in the file\n");
    // The text given to logToFile() must not show up here.
    EXPECT_EQ(Testing::linesOf(out.str()), (std::vector<std::string>{"first", "other run"}));
    // Opening a file that another logger already holds must succeed; otherwise the second logger
    // would have moved to the fallback.
    EXPECT_FALSE(Io::fileExists(dir / u"fallback/VelmixStandalone_log.txt"));
    EXPECT_EQ(errors.str(), "");
    EXPECT_FALSE(logger.writeFailure().hasValue());
}

TEST_F(StandaloneLoggerTest, ALogThatCannotBeWrittenIsReportedOnceAndTheConsoleGoesOn) {
    // A Linux device that opens normally but refuses every write for lack of space. The failure
    // thus comes with the first line and not in the constructor, so the fallback folder is not
    // used.
    if (!Io::fileExists(FilePath(u"/dev/full"))) {
        GTEST_SKIP() << "no /dev/full";
    }
    StandaloneLogger logger(&stats, FilePath(u"/dev/full"), dir / u"fallback", console, errors);
    logger.log(LogMessage(LogMessage::INFO, u"one"));
    logger.log(LogMessage(LogMessage::INFO, u"two"));
    const std::string failure =
        "The log file could not be written: Cannot open/read/write file '/dev/full': No space left on device";
    // Both writes fail, but the text stands here once, and writeFailure() keeps that same first
    // message.
    EXPECT_EQ(errors.str(), failure + "\n");
    ASSERT_TRUE(logger.writeFailure().hasValue());
    EXPECT_EQ(logger.writeFailure()->toUtf8(), failure);
    EXPECT_EQ(Testing::linesOf(out.str()), (std::vector<std::string>{"one", "two"}));
}

TEST_F(StandaloneLoggerTest, NoLogFileAnywhereIsAnError) {
    // A regular file cannot contain anything, so neither the log below "blocker/x" nor the
    // fallback folder "blocker/y" can be made, and the constructor's second attempt throws.
    Testing::writeBytes(dir / u"blocker", "a file where folders should be");
    EXPECT_THROW(StandaloneLogger(&stats, dir / u"blocker/x/log.txt", dir / u"blocker/y", console, errors), Exception);
}

TEST_F(StandaloneLoggerTest, LinesFromManyThreadsStayWhole) {
    {
        StandaloneLogger logger(&stats, logFile(), dir / u"fallback", console, errors);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            // The counter is captured by value because the loop changes it while threads run. The
            // logger is captured by reference and must outlive the joins below.
            threads.emplace_back([&logger, t] {
                for (int i = 0; i < 500; ++i) {
                    logger.log(LogMessage(LogMessage::INFO, u"thread " + toString(t) + u" message " + toString(i)));
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    for (const std::string& text : {out.str(), Testing::readBytes(logFile())}) {
        const std::vector<std::string> lines = Testing::linesOf(text);
        // 8 threads with 500 messages each give 4000 lines, in the file and on the console alike.
        // Merged or split lines would change the count or fail the pattern; the order between
        // threads is left open.
        ASSERT_EQ(lines.size(), 4000u);
        for (const std::string& line : lines) {
            ASSERT_EQ(line.rfind("thread ", 0), 0u) << line;
            ASSERT_NE(line.find(" message "), std::string::npos) << line;
        }
    }
}

} // namespace
} // namespace Velmix
