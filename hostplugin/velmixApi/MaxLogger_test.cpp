/*
 * Sends messages, stages and raw entries to the environment's logger and compares what arrives in
 * the log files and in the host's system log. Each test first drains the host log, so later
 * comparisons see just the entries it caused. Host log entries are posted to the user-interface
 * thread, which is why reading them runs the host's event queue first. The last test also runs the
 * action of a select button against a live node and a deleted one.
 */
#include "hostplugin/velmixApi/MaxLogger.h"

#include "host/objects/Hold.h"
#include "host/objects/HostText.h"
#include "hostplugin/testing/RendererTesting.h"

#include <fstream>

namespace Velmix {
namespace {

using Testing::RendererFixture;

class MaxLoggerTest : public RendererFixture {
public:
    MaxLogger& logger() { return *MaxEnvironment::get()->logger(); }
    // Reads the file through a second stream while the logger still has it open, so only text
    // already flushed by the logger is seen.
    std::string file(const char* suffix) {
        std::ifstream in((MaxEnvironment::get()->workingDirectory() / ("VelmixMax2017_" + String(suffix))).nativeUtf8());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    /// The host log's entries made since the last call.
    std::vector<std::string> newHostLogLines() {
        // Posted entries wait in the event queue; without this call the newest ones would be
        // missing from the result.
        host->ProcessEvents();
        std::vector<std::string> lines;
        const std::vector<Host::MSTR> since = host->logLinesSince(m_seen);
        for (const Host::MSTR& line : since) {
            lines.push_back(Host::fromHost(line).toUtf8());
        }
        // Moves past the entries just returned: with 3 seen and 2 new ones the next call starts at
        // 5.
        m_seen += since.size();
        return lines;
    }

private:
    std::size_t m_seen = 0;
};

TEST_F(MaxLoggerTest, HostLogEntriesAreEscapedAndCut) {
    newHostLogLines();
    logger().printToHostLog("100% done in C:\\scenes\\a.max\nnext line", false);
    logger().printToHostLog(String(std::string(500, 'x').c_str()), true);
    const std::vector<std::string> lines = newHostLogLines();
    // Stops the test on a wrong count, because the indexing below needs both entries.
    ASSERT_EQ(lines.size(), 2u);
    // The host log formats its entries: the text is an argument, its "%" stays one.
    EXPECT_EQ(lines[0], "Velmix Renderer Log [info]: VELMIX : 100% done in C:/scenes/a.max next line");
    // "VELMIX ERROR: " takes 14 characters, so 382 of the 500 remain; with the three dots the text
    // is 399 long, within the limit of 400. The host log's own "[error]" part is not counted.
    const std::string expected = "Velmix Renderer Log [error]: VELMIX ERROR: " + std::string(396 - 14, 'x') + "...";
    EXPECT_EQ(lines[1], expected);
}

TEST_F(MaxLoggerTest, MessagesGoWhereTheirTypeSays) {
    newHostLogLines();
    logger().log(LogMessage(LogMessage::PASS_TEXT, "Pass 1/10"));
    logger().log(LogMessage(LogMessage::PASS_TEXT, "Pass 1/10"));
    logger().log(LogMessage(LogMessage::INFO, "information only"));
    logError(5, "an error", LogAttachment(), 0);
    logWarning(33, "a warning", LogAttachment(), 0);
    // Status texts belong in the interactive file. The five lines expected in log.txt are the two
    // passes, the information, the error and the warning.
    logger().log(LogMessage(LogMessage::STATUS, "NEXT_RUN"));
    logger().log(LogMessage(LogMessage::STATUS, "interactive status"));
    const std::string log = file("log.txt");
    const std::string errors = file("errors.txt");
    const std::string interactive = file("interactive.txt");
    // The same pass text twice: twice in the file, once in the host log.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 5);
    EXPECT_NE(log.find("  information only\n"), std::string::npos);
    EXPECT_EQ(errors.find("a warning"), std::string::npos);
    EXPECT_NE(errors.find("  an error\n"), std::string::npos);
    EXPECT_EQ(log.find("interactive status"), std::string::npos);
    EXPECT_NE(interactive.find("\n\n"), std::string::npos);
    EXPECT_NE(interactive.find(" interactive status\n"), std::string::npos);
    const std::vector<std::string> lines = newHostLogLines();
    // The repeated pass counts once, and neither the information nor the status texts reach the
    // host log.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("VELMIX : Pass 1/10"), std::string::npos);
    EXPECT_NE(lines[1].find("VELMIX ERROR: an error"), std::string::npos);
    EXPECT_NE(lines[2].find("VELMIX : a warning"), std::string::npos);
    EXPECT_EQ(helpLink(5), String("https://help.velmixrenderer.com/message/1055"));
}

/// A progress display that takes everything.
class NullProgress : public Host::RendProgressCallback {
public:
    void SetTitle(const Host::MCHAR*) override {}
    int Progress(int, int) override { return Host::RENDPROG_CONTINUE; }
};

TEST_F(MaxLoggerTest, StagesAreTimedAndAMessageButtonSelectsItsNode) {
    newHostLogLines();
    // Without a progress display (an interactive run) the stages are timed but not logged: no
    // empty entry, no pass text again.
    logger().log(LogMessage(LogMessage::PASS_TEXT, "Pass 6/8"));
    logger().setStage(1);
    logger().setStage(7);
    std::vector<std::string> lines = newHostLogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Velmix Renderer Log [info]: VELMIX : Pass 6/8");
    // The timing line is written when stage 1 gives way to stage 7, and it needs no progress
    // display.
    EXPECT_NE(file("log.txt").find("  Scene parsing took "), std::string::npos);
    NullProgress progress;
    logger().setProgressCallback(&progress);
    logger().setStage(1);
    logger().setStage(7);
    // The logger keeps a plain pointer to the local display, so it is cleared before that object
    // goes out of scope.
    logger().setProgressCallback(nullptr);
    lines = newHostLogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Velmix Renderer Log [info]: VELMIX : Parsing the scene");
    EXPECT_EQ(lines[1], "Velmix Renderer Log [info]: VELMIX : Rendering");
    // Messages without text make no entry.
    logger().printToHostLog("", false);
    // The newline becomes a blank, which leaves nothing but blanks; such a text counts as empty.
    logger().printToHostLog(" \n", true);
    logWarning(33, "", LogAttachment(), 0);
    EXPECT_TRUE(newHostLogLines().empty());

    Host::Testing::Thing* thing = new Host::Testing::Thing();
    Host::INode* node = host->CreateObjectNode(thing, u"Target");
    const LogAttachment attachment = makeSelectAttachment(node, "Select object");
    EXPECT_EQ(attachment.label, String("Select object"));
    (*attachment.action)();
    ASSERT_EQ(host->GetSelNodeCount(), 1);
    EXPECT_EQ(host->GetSelNode(0), node);
    // The action changes the selection under an undo record with this name.
    EXPECT_EQ(Host::theHold.LastRecordName(), u"Select");
    // A node deleted before the button is pressed selects nothing.
    host->ClearNodeSelection();
    node->DeleteMe();
    (*attachment.action)();
    EXPECT_EQ(host->GetSelNodeCount(), 0);
    // Without a node there is nothing to select, so the attachment has no label.
    EXPECT_TRUE(makeSelectAttachment(nullptr, "x").label.isEmpty());
}

} // namespace
} // namespace Velmix
