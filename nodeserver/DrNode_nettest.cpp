/*
 * Runs a DrNode inside the test process, or a whole node server as a child process, and plays the
 * master against it over loopback sockets. Expectations are checked from three sides: the messages
 * the master gets back, the lines the node logs, and the record file the test renderer writes. The
 * test renderer is steered through environment variables, so a test sets its behaviour and its
 * configuration file before it starts the node. The node listens on fixed ports and shares one
 * data folder per process, so one node has to be gone before the next starts. The last tests need
 * no node: they call the configuration reader and the message parsers directly.
 */
#include "nodeserver/DrNode.h"

#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "base/platform/net/Framing.h"
#include "base/platform/net/SocketTesting.h"
#include "base/system/ChildProcess.h"
#include "base/system/TestTiming.h"
#include "base/xml/XmlMessage.h"
#include "base/xml/XmlWriterNode.h"
#include "nodeserver/NodeMessages.h"
#include "nodeserver/NodeProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>
#include <csignal>
#include <sys/stat.h>
#include <vector>

namespace Velmix::Gantrel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Testing::allowedTime;

/// One data and configuration home for the whole program (the data folder is fixed per process).
class Homes : public ::testing::Environment {
public:
    // gtest runs this before the first test, so the variables are set before a test asks for the
    // data folder. They also pass to the renderers started from here, which is how the test
    // renderer learns where to write its record.
    void SetUp() override {
        // Held by a plain pointer and deleted in TearDown, so the folder goes at a defined moment
        // after the last test and not during the destruction of statics.
        dir = new TestDirectory();
        ::setenv("XDG_DATA_HOME", (dir->path() / u"data").nativeUtf8().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir->path() / u"config").nativeUtf8().c_str(), 1);
        ::setenv("GANTREL_TEST_RECORD", (dir->path() / u"record.txt").nativeUtf8().c_str(), 1);
    }
    void TearDown() override { delete dir; }
    static inline TestDirectory* dir = nullptr;
};
// Registered while statics are initialised, ahead of the run of the tests. gtest takes ownership
// of the object, so it must not be deleted here.
const auto* const g_homes = ::testing::AddGlobalTestEnvironment(new Homes);

// A file that cannot be opened reads as an empty string, so callers can poll for a file that does
// not exist yet.
std::string readText(const FilePath& path) {
    std::ifstream in(path.nativeUtf8());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The node logs from its own threads while the test reads, so the lines are touched only under the
// lock. Every check works on a snapshot: a line may arrive right after count() or all() returns.
class RecordingLog : public NodeLog {
public:
    void log(const String& text) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_lines.push_back(text.toUtf8());
    }
    // Takes no lock of its own, because log() takes it and std::mutex must not be locked twice by
    // one thread. The "(box) " prefix lets a test tell a shown error from a logged one.
    void showError(const String& text) override { log("(box) " + text); }
    void requestClose() override { closeRequested = true; }

    // Counts lines, not occurrences: a line that holds the part twice adds one.
    int count(const std::string& part) {
        std::lock_guard<std::mutex> guard(m_lock);
        int n = 0;
        for (const std::string& line : m_lines) {
            n += line.find(part) != std::string::npos ? 1 : 0;
        }
        return n;
    }
    bool contains(const std::string& part) { return count(part) > 0; }
    /// Waits until at least times lines hold part.
    bool waitFor(const std::string& part, std::chrono::milliseconds limit = 15000ms, int times = 1) {
        // Polls every 10 ms and releases the lock in between, so the node can go on logging. The
        // limit is a ceiling and not a delay: a line that is already there returns at once.
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            if (count(part) >= times) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        // One last look, for a line that came during the final sleep.
        return count(part) >= times;
    }
    std::string all() {
        std::lock_guard<std::mutex> guard(m_lock);
        std::string out;
        for (const std::string& line : m_lines) {
            out += line + "\n";
        }
        return out;
    }

    std::atomic<bool> closeRequested{false};

private:
    std::mutex m_lock;
    std::vector<std::string> m_lines;
};

/// A master's end of the connection to the node.
class Master {
public:
    // Waits up to 5 s for the connection. The socket may be null afterwards; handshake() copes
    // with that, while the other methods dereference it, so tests that skip handshake() assert the
    // socket first.
    Master() { socket = Net::TcpSocket::connect(Net::Endpoint{Net::Endpoint::LOOPBACK, 19668}, 5000); }

    /// Sends the handshake; true when "ok" comes back.
    bool handshake(const String& camera = u"Cam 1", const String& version = u"1.4 (hotfix 1)",
                   const String& hostVersion = u"Max2017") {
        XmlWriterNode element(u"VelmixDrRemote");
        element.addChild(u"HandshakeInit", u"init");
        // The frame is fixed at 7, which the first test finds again as the renderer argument
        // "-frames:7".
        element.addChild(u"FrameName", u"7");
        element.addChild(u"HostVersion", hostVersion);
        element.addChild(u"CameraName", camera);
        // An empty version leaves the element out altogether, which is different from sending it
        // empty.
        if (!version.isEmpty()) {
            element.addChild(u"CoreVersion", version);
        }
        // The tests stop here on false, which covers a failed connection, a failed send and an
        // answer other than "ok".
        return socket && Net::sendText(*socket, element.toString(false), 2000) && accepted();
    }
    // False means that no "ok" came within the wait, whatever the reason: a closed connection,
    // another answer or mere silence. After silence it can be called again to go on waiting for
    // the same answer, without a new handshake.
    bool accepted(int waitMs = 10000) {
        String reply;
        return Net::receiveText(*socket, reply, waitMs, 10000) == Net::ReadResult::OK &&
               hasChildValue(reply, u"VelmixDrRemote", u"HandshakeResponse", u"ok");
    }
    bool sendScene(const std::string& bytes = "a scene") {
        return Net::sendBlob(*socket, reinterpret_cast<const std::uint8_t*>(bytes.data()), std::int64_t(bytes.size()),
                             2000);
    }
    /// The next message; its dump's bytes when it announces one.
    std::string next(std::string* dump = nullptr, int waitMs = 15000) {
        String text;
        // A closed connection, a timeout and a broken message all become "(none)", so a test can
        // compare the result directly with the text it expects.
        if (Net::receiveText(*socket, text, waitMs, 10000) != Net::ReadResult::OK) {
            return "(none)";
        }
        // The bytes of a dump follow its DumpExr message on the same stream. Without a place for
        // the dump they are left unread, and the next call would take them for a message; pass one
        // wherever a dump can come. A dump over 1 MiB (1 << 20 bytes) is not taken.
        if (dump && xmlMessageChild(text, u"VelmixDrCommand", u"Command").getOr(String()) == String(u"DumpExr")) {
            Net::Blob blob;
            if (Net::receiveBlob(*socket, blob, 1 << 20, 5000, 5000) == Net::ReadResult::OK) {
                *dump = std::string(blob.begin(), blob.end());
            }
        }
        return text.toUtf8();
    }
    void endRender() { Net::sendText(*socket, u"<VelmixDrCommand><Command>EndRender</Command></VelmixDrCommand>", 2000); }

    AutoPtr<Net::TcpSocket> socket;
};

// The log is declared before the node because the node is built on it and must be destroyed first.
// TearDown() releases the node explicitly, after the masters local to a test body have closed
// their sockets.
class DrNodeTest : public ::testing::Test {
protected:
    // The data folder is the same for all tests in the process, so files of the previous test are
    // removed first. The order matters: the configuration lies in that folder too and has to be
    // written after the clean-up.
    void SetUp() override {
        Io::createDirs(getDataFolder());
        for (const FilePath& f : Io::getFiles(getDataFolder(), Io::LIST_FILES)) {
            Io::removeFile(f);
        }
        // The start timeout of 3 s keeps the tests with a silent renderer short, and it shows up
        // in their expected text "within 3 s".
        writeConfig("2017 " + String::fromUtf8(GANTREL_TEST_RENDERER) + "\nSlaveStartTimeout = 3\n");
        behave("render");
        ::unsetenv("GANTREL_TEST_VERSION");
        // Several tests take a missing record as proof that no renderer was started, so an old one
        // must not survive.
        Io::removeFile(record());
    }
    void TearDown() override { node.reset(); }

    // Replaces the whole file, and the temporary stream is closed before the method returns. The
    // name is appended without a separator, so the path of the data folder has to end in one. Call
    // it before start().
    static void writeConfig(const String& text) {
        std::ofstream(getDataFolder().nativeUtf8() + "DrConfig-1.00.txt") << text.toUtf8();
    }
    // Takes effect for renderers started afterwards, since a process gets its environment when it
    // starts.
    static void behave(const char* behaviour) { ::setenv("GANTREL_TEST_BEHAVIOUR", behaviour, 1); }
    static FilePath record() { return Homes::dir->path() / u"record.txt"; }
    // The new node is constructed before the old one is released by the assignment, so a test that
    // starts several has to call node.reset() in between, or both would want the same ports.
    void start() { node = AutoPtr<DrNode>(new DrNode(log)); }
    /// The renderer's arguments and VelmixDrSlave, one per line.
    std::vector<std::string> recorded() {
        std::vector<std::string> lines;
        std::istringstream in(readText(record()));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    RecordingLog log;
    AutoPtr<DrNode> node;
};

// The renderer is given version 0.9 while the master announces another one, which makes the
// mismatch message the first thing on the wire.
TEST_F(DrNodeTest, AJobStartsTheRendererAndRelaysItsDumpsMessagesAndTheEnd) {
    ::setenv("GANTREL_TEST_VERSION", "0.9", 1);
    start();
    Master master;
    // The name holds quotes, spaces and two forms of command substitution. Had a shell seen it,
    // the text would have been split or replaced, and touch would have created a file named x.
    ASSERT_TRUE(master.handshake(u"Cam \"1\"; $(touch x) `id`"));
    ASSERT_TRUE(master.sendScene("scene bytes"));
    // The version difference comes first, then what the renderer sends.
    EXPECT_EQ(master.next(), "<VelmixDrMessage>&lt;Error&gt;Velmix version mismatch. Slave version: 0.9, Master "
                             "version: 1.4 (hotfix 1)&lt;/Error&gt;</VelmixDrMessage>");
    std::string dump;
    std::string messages;
    // The dump and the message are collected in whichever order they arrive. "(none)" stops the
    // test, as otherwise the loop would not end once the connection is gone.
    while (dump.empty() || messages.empty()) {
        const std::string text = master.next(&dump);
        ASSERT_NE(text, "(none)") << log.all();
        if (text.find("VelmixDrMessage") != std::string::npos) {
            messages = text;
        }
    }
    EXPECT_EQ(dump, "first dump");
    // The renderer's message goes on as it came; the log shows its text once, escaped for the log
    // alone (no markup of the wire in it).
    EXPECT_EQ(messages, "<VelmixDrMessage>&lt;Error&gt;Cannot open/read/write file &amp;apos;maps/a&amp;amp;b.png"
                        "&amp;apos;\x1b[2J&lt;/Error&gt;</VelmixDrMessage>");
    // A text from the renderer that the node does not know is logged and not passed on to the
    // master.
    EXPECT_TRUE(log.waitFor("ERROR - got unrecognized message from loopback connection: <Unrecognised/>"));
    // The text was escaped twice on the wire, and the log shows it with both layers removed:
    // "&amp;amp;apos;" becomes "&amp;apos;" and then an apostrophe, and "a&amp;amp;amp;b" becomes
    // "a&amp;b". The escape character is spelled out as the four characters \x1b.
    EXPECT_TRUE(log.waitFor(
        "Successfully forwarded message to master: Cannot open/read/write file 'maps/a&b.png'\\x1b[2J"))
        << log.all();
    EXPECT_FALSE(log.contains("&amp;")) << log.all();
    EXPECT_FALSE(log.contains("&apos;")) << log.all();
    master.endRender();
    std::string final;
    EXPECT_NE(master.next(&final), "(none)");
    EXPECT_EQ(final, "final dump");
    // The job is over once the renderer has ended and the files are gone.
    EXPECT_TRUE(log.waitFor("Ready for new connection"));

    // Each piece of the job reached the renderer as one argument of its own, through no shell.
    const std::vector<std::string> args = recorded();
    ASSERT_GE(args.size(), 11u) << readText(record());
    // rfind with position 0 can match at the start only, so a result of 0 means "begins with". The
    // rest of the scene's file name is left open.
    EXPECT_EQ(args[0].rfind(getDataFolder().nativeUtf8() + "received_scene_", 0), 0u);
    EXPECT_EQ(args[1], "-o:" + getDataFolder().nativeUtf8() + "dr_out.png");
    EXPECT_EQ(args[2], "-frames:7");
    // The camera takes two arguments, the switch at index 8 and the name at index 9. A job without
    // a camera has just the eight before them, as the NodeMessages test shows, so whatever is
    // recorded next would move up.
    EXPECT_EQ(args[8], "-camera:");
    EXPECT_EQ(args[9], "Cam \"1\"; $(touch x) `id`");
    EXPECT_EQ(args[10], "VelmixDrSlave=SlaveMode");
    EXPECT_NE(args[11].find("<DumpFilename>" + getDataFolder().genericStr().toUtf8() + "</DumpFilename>"),
              std::string::npos);
    EXPECT_FALSE(Io::fileExists(getDataFolder() / u"x"));
    // The received scene and the relayed dumps are gone.
    EXPECT_FALSE(Io::fileExists(FilePath(String::fromUtf8(args[0]))));
    EXPECT_TRUE(listDumpFiles(getDataFolder()).isEmpty());
}

TEST_F(DrNodeTest, BogusMastersAreLoggedAndTheNextMasterIsServed) {
    writeConfig("2017 " + String::fromUtf8(GANTREL_TEST_RENDERER) + "\nAllowedMasters = 127.0.0.0/8\n");
    start();
    struct Case {
        const char* what;
        std::string bytes;
        const char* logged;
    };
    // A message on the wire ends with a zero byte, which the string literals do not carry, so it
    // is appended where the message should be complete. In the overlong case 100000 characters are
    // sent but reading stops at 65536; with 1000 of them shown, 64536 are reported as left out.
    const Case cases[] = {
        {"not XML", std::string("GET / HTTP/1.0\r\n\r\n") + '\0',
         "Got bogus master connection: GET / HTTP/1.0\\x0d\\x0a"},
        {"init in capitals",
         std::string("<VelmixDrRemote><HandshakeInit>INIT</HandshakeInit></VelmixDrRemote>") + '\0',
         "Got bogus master connection: <VelmixDrRemote><HandshakeInit>INIT"},
        {"another root",
         std::string("<VelmixDrLocal><HandshakeInit>init</HandshakeInit></VelmixDrLocal>") + '\0',
         "Got bogus master connection: <VelmixDrLocal>"},
        // What came is logged up to its first 1000 characters.
        {"longer than any message", std::string(100000, '<'),
         "<<<<<<<<<<... (64536 more characters) (no complete message)"},
        {"no terminator", "<VelmixDrRemote><HandshakeInit>init",
         "Got bogus master connection: <VelmixDrRemote><HandshakeInit>init (no complete message)"},
    };
    for (const Case& c : cases) {
        Master bogus;
        ASSERT_TRUE(bogus.socket) << c.what;
        // The same words are logged for each case, so the count from before is kept and one more
        // is awaited. Otherwise the line of an earlier case would satisfy the wait.
        const int before = log.count("Got bogus master connection");
        bogus.socket->writeAll(c.bytes.data(), std::int64_t(c.bytes.size()), 2000);
        EXPECT_TRUE(log.waitFor("Got bogus master connection", 15000ms, before + 1)) << c.what;
        EXPECT_TRUE(log.contains(c.logged)) << c.what << "\n" << log.all();
        EXPECT_FALSE(bogus.accepted(100)) << c.what;
    }
    // A flood of bogus texts that would drive a terminal: escaped, and within the allowance of
    // their address (64 KiB, then 1 KiB/s) instead of 4 MB of log lines.
    std::string flood;
    // The piece has 77 characters, so thirteen of them are appended and the text reaches 1001,
    // enough to fill the 1000 characters the log shows of one message.
    while (flood.size() < 990) {
        flood += "\x1b]0;owned\x07\x1b[2J\r\n2016-07-26 14:03:05   Accepted remote connection from forged ";
    }
    // With the terminator each text is a complete message, so the node need not wait for more
    // before it rejects it.
    flood += '\0';
    for (int i = 0; i < 1000; ++i) {
        Master bogus;
        ASSERT_TRUE(bogus.socket);
        bogus.socket->writeAll(flood.data(), std::int64_t(flood.size()), 2000);
    }
    EXPECT_TRUE(
        log.waitFor("Too many lines about 127.0.0.1: further ones are left out of the log for a while"));
    const std::string all = log.all();
    // The allowance of 65536 bytes and its refill of 1024 a second stay below this bound for about
    // 131 s, other lines aside. The lines of the cases above count towards the size as well.
    EXPECT_LT(all.size(), 200000u);
    EXPECT_EQ(all.find('\x1b'), std::string::npos);
    EXPECT_EQ(all.find("\nAccepted"), std::string::npos);
    // Still serving: a proper master gets its answer.
    Master good;
    EXPECT_TRUE(good.handshake());
}

TEST_F(DrNodeTest, IdleOrTricklingPeersCannotKeepAMasterOut) {
    start();
    // Connections that never say a word are read side by side: they cost a master nothing.
    {
        // The vector keeps the sockets open while the master shakes hands; they are closed
        // together at the end of the block. The clock starts after they are connected, so only the
        // handshake is measured.
        std::vector<AutoPtr<Net::TcpSocket>> idle;
        for (int i = 0; i < 200; ++i) {
            idle.push_back(Net::TcpSocket::connect(Net::Endpoint{Net::Endpoint::LOOPBACK, 19668}, 5000));
        }
        const auto begin = Clock::now();
        Master master;
        ASSERT_TRUE(master.handshake());
        EXPECT_LT(Clock::now() - begin, 4s);
    }
    // The master above left without sending a scene. The next part starts once the node has given
    // up that job.
    EXPECT_TRUE(log.waitFor("Ready for new connection"));
    // A master that sends its scene a byte at a time, each within the wait for it, is cut off
    // when it falls behind the pace (10 s plus 256 KiB/s); the next master is served then.
    Master trickler;
    ASSERT_TRUE(trickler.handshake());
    // Announces 1000 bytes in the eight-byte length that precedes a scene. At one byte every 500
    // ms they would take 500 s, while the pace allows hardly more than its initial 10 s for so
    // small a scene.
    const std::string length = Testing::lengthBytes(1000);
    ASSERT_TRUE(trickler.socket->writeAll(length.data(), 8, 2000));
    std::thread trickle([&] {
        // A failed write ends the loop, so the thread stops soon after the node cuts the
        // connection instead of running through all 1000 rounds.
        for (int i = 0; i < 1000 && trickler.socket->writeAll("s", 1, 2000); ++i) {
            std::this_thread::sleep_for(500ms);
        }
    });
    // Makes sure the slow job occupies the node before the next master connects; the other way
    // round the next master would be served at once and prove nothing.
    ASSERT_TRUE(log.waitFor("Receiving the scene of a job"));
    const auto begin = Clock::now();
    Master next;
    // The handshake waits 10 s for its answer, about as long as the slow master is tolerated, so
    // it may come back empty. accepted() then keeps waiting on the same connection, and the
    // handshake is not sent a second time.
    EXPECT_TRUE(next.handshake() || next.accepted(30000));
    EXPECT_LT(Clock::now() - begin, 30s);
    EXPECT_TRUE(log.contains("Receiving the scene failed")) << log.all();
    // Shut down before the join, so that a write still under way fails and the thread can finish.
    trickler.socket->shutdown();
    trickle.join();
}

TEST_F(DrNodeTest, MastersOutsideTheAllowedRangesAreRefused) {
    writeConfig("2017 " + String::fromUtf8(GANTREL_TEST_RENDERER) + "\nAllowedMasters = 10.1.0.0/16, 192.168.7.7\n");
    start();
    Master master;
    ASSERT_TRUE(master.socket);
    XmlWriterNode element(u"VelmixDrRemote");
    element.addChild(u"HandshakeInit", u"init");
    // The result of the send is ignored: the refusal is judged by the log line and by the missing
    // "ok". handshake() would wait its full 10 s for an answer that must not come.
    Net::sendText(*master.socket, element.toString(false), 2000);
    EXPECT_TRUE(log.waitFor("Refused master connection from 127.0.0.1: not an allowed master"));
    EXPECT_FALSE(master.accepted(500));
}

TEST_F(DrNodeTest, AHostileJobEndsWithAnErrorAndLeavesNoFiles) {
    start();
    struct Case {
        const char* what;
        String camera;
        std::string scene;
        const char* error;
    };
    using Testing::lengthBytes;
    // The first two cases send nothing but a length, -1 and 2^40, so the node has to decide from
    // the number alone. The third promises 1000 bytes and sends 13. The last one delivers its
    // scene whole, and the job fails on the camera name alone. A null error means that the
    // connection ends without a message.
    const Case cases[] = {
        {"a negative scene length", u"Cam", lengthBytes(-1), nullptr},
        {"a scene larger than the framing", u"Cam", lengthBytes(std::int64_t(1) << 40), nullptr},
        {"a scene cut short", u"Cam", lengthBytes(1000) + "only a little", nullptr},
        {"a camera name with a line break", u"Cam\nrm -rf /", lengthBytes(5) + "scene",
         "Gantrel refused the job: the camera name holds control characters or is too long."},
    };
    for (const Case& c : cases) {
        // Taken before the connection, so that the wait below needs a line from this case and not
        // from an earlier one.
        const int served = log.count("Ready for new connection");
        Master master;
        ASSERT_TRUE(master.handshake(c.camera)) << c.what;
        if (!c.scene.empty()) {
            master.socket->writeAll(c.scene.data(), std::int64_t(c.scene.size()), 2000);
            if (std::string(c.what) == "a scene cut short") {
                // Ends the stream, so the node sees at once that the rest of the scene is not
                // coming.
                master.socket->shutdown();
            }
        }
        // A scene that does not arrive whole ends the connection; a refused job is told why.
        EXPECT_EQ(master.next(), c.error ? "<VelmixDrMessage>&lt;Error&gt;" + std::string(c.error) +
                                               "&lt;/Error&gt;</VelmixDrMessage>"
                                         : std::string("(none)"))
            << c.what;
        if (!c.error) {
            EXPECT_TRUE(log.waitFor("Receiving the scene failed")) << c.what;
        }
        EXPECT_TRUE(log.waitFor("Ready for new connection", 15000ms, served + 1)) << c.what;
        EXPECT_FALSE(Io::fileExists(record())) << c.what << ": the renderer was started";
        // Looked at only after the node reported itself ready again, since the files of a job are
        // removed before that.
        for (const FilePath& f : Io::getFiles(getDataFolder(), Io::LIST_FILES)) {
            EXPECT_EQ(f.fileName().find(u"received_scene_"), String::nPos) << c.what;
        }
    }
}

TEST_F(DrNodeTest, ARendererThatNeverConnectsEndsTheJobWithTheStartError) {
    const std::string renderer = GANTREL_TEST_RENDERER;
    const std::string output = (getDataFolder() / u"MaxLog.txt").nativeUtf8();
    struct Case {
        const char* behaviour;
        std::string why;
    };
    // The "stranger" does reach the local port, but its first text is "HELLO?" and not the
    // expected protocol. That does not count as connecting, so the job ends with the same error as
    // for a renderer that exits at once.
    const Case cases[] = {
        {"exit", "it ended with exit code 0 before it connected"},
        // Given the configured 3 seconds, then ended.
        {"silent", "it did not connect within 3 s"},
        {"stranger", "it ended with exit code 0 before it connected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        behave(c.behaviour);
        start();
        Master master;
        const auto begin = Clock::now();
        ASSERT_TRUE(master.handshake());
        ASSERT_TRUE(master.sendScene());
        EXPECT_EQ(master.next(), "<VelmixDrMessage>&lt;Error&gt;The render node could not start its renderer " +
                                     renderer + ": " + c.why + " (its output is in " + output +
                                     ")&lt;/Error&gt;</VelmixDrMessage>");
        // The slowest case uses up the configured 3 s; the rest of the 12 s is room for starting
        // and ending processes. A node that ignored the setting and waited much longer would fail
        // here.
        EXPECT_LT(Clock::now() - begin, 12s);
        EXPECT_TRUE(log.waitFor("Got no response from the renderer, aborting: " + c.why));
        if (std::string(c.behaviour) == "stranger") {
            EXPECT_TRUE(log.waitFor("WARNING: A local application connected to Gantrel, but did not follow required "
                                    "protocol. This could some other application in this computer is using port TCP "
                                    "19667. Received response is: \"HELLO?\""));
        }
        EXPECT_TRUE(log.waitFor("Ready for new connection"));
        // Releases the ports before the next round constructs its node.
        node.reset();
    }
    // A renderer that cannot be started at all is named with the reason.
    writeConfig(u"2017 /no/such/VelmixDrRender\n");
    start();
    Master master;
    ASSERT_TRUE(master.handshake());
    ASSERT_TRUE(master.sendScene());
    const std::string error = master.next();
    // Only the beginning is compared, because the reason after the colon comes from the system.
    EXPECT_EQ(error.rfind("<VelmixDrMessage>&lt;Error&gt;The render node could not start its renderer "
                          "/no/such/VelmixDrRender: ",
                          0),
              0u)
        << error;
}

// A renderer that is killed, or fails, after it took the job does not end it as finished: the
// master is told, and the log says the job failed.
TEST_F(DrNodeTest, ARendererThatIsKilledOrFailsFailsTheJob) {
    const std::string output = (getDataFolder() / u"MaxLog.txt").nativeUtf8();
    struct Case {
        const char* behaviour;
        std::string how;
    };
    const Case cases[] = {
        {"killed", "was ended by signal 9 (Killed)"},
        {"failed", "ended with exit code 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        behave(c.behaviour);
        start();
        Master master;
        // The empty version keeps CoreVersion out of the handshake.
        ASSERT_TRUE(master.handshake(u"Cam", u""));
        ASSERT_TRUE(master.sendScene());
        std::string dump;
        std::string error;
        // Reads until the connection ends, as the number of messages is not fixed. A version
        // mismatch is an error text as well and is skipped, so that the error kept is the one
        // about the renderer.
        for (std::string text; (text = master.next(&dump)) != "(none)";) {
            if (text.find("Error") != std::string::npos && text.find("mismatch") == std::string::npos) {
                error = text;
            }
        }
        // What the renderer delivered before it died still reaches the master.
        EXPECT_EQ(dump, "first dump");
        EXPECT_EQ(error, "<VelmixDrMessage>&lt;Error&gt;The renderer of the render node " + c.how +
                             " before it finished the frame (its output is in " + output +
                             ")&lt;/Error&gt;</VelmixDrMessage>");
        EXPECT_TRUE(log.waitFor("The job failed: the renderer " + c.how + " before it finished the frame"));
        EXPECT_TRUE(log.waitFor("Ready for new connection"));
        EXPECT_FALSE(log.contains("DR is finished")) << log.all();
        node.reset();
    }
}

/// A node server in a process of its own (Gantrel without window), its data and configuration
/// under home, the test renderer its renderer for 2017; started through the shell with the
/// commands of limits first ("ulimit ...; "). Up once it logs its discovery start.
struct NodeProcess {
    // The data path has to be the one the child works out from XDG_DATA_HOME, because the
    // configuration must lie there before the child starts. The constructor returns with up false
    // when the log line does not come in time; callers assert on it before they connect.
    NodeProcess(const FilePath& home, const std::string& limits) : data(home / u"VelmixRenderer/DrData/") {
        Io::createDirs(data);
        std::ofstream(data.nativeUtf8() + "DrConfig-1.00.txt") << "2017 " GANTREL_TEST_RENDERER "\n";
        ChildProcessOptions options;
        options.program = FilePath(u"/bin/sh");
        // For sh -c the argument after the script becomes $0, so the path of the program needs no
        // quoting within the script. exec replaces the shell by the node server: the limits stay
        // in force, and the pid of the process is that of the server itself and not of a shell in
        // front of it.
        for (const std::string a : {std::string("-c"), limits + "exec \"$0\" --noGui", std::string(GANTREL_EXE)}) {
            options.arguments.push(String::fromUtf8(a));
        }
        options.environment.push({u"XDG_DATA_HOME", home.nativeStr()});
        options.environment.push({u"XDG_CONFIG_HOME", home.nativeStr()});
        options.environment.push({u"VELMIX_DEVELOPMENT", u"0"});
        options.outputFile = home / u"out.txt";
        process = ChildProcess::start(options);
        up = waitForLog("Starting UDP socket");
    }
    // Reads the file anew on each call, since another process is writing it.
    std::string log() const { return readText(data / u"DrLog.txt"); }
    bool waitForLog(const std::string& part, std::chrono::milliseconds limit = 20000ms) const {
        // allowedTime() adapts the limit to the conditions of the run; the loop still ends as soon
        // as the text appears.
        const auto end = Clock::now() + allowedTime(limit);
        while (Clock::now() < end && log().find(part) == std::string::npos) {
            std::this_thread::sleep_for(50ms);
        }
        return log().find(part) != std::string::npos;
    }

    FilePath data;
    AutoPtr<ChildProcess> process;
    bool up = false;
};

// A data folder that cannot take the scene (a file-size limit stands for the full disk; writes
// beyond it fail instead of ending the program): the node reads the scene to its end, tells the
// master which write failed and ends the job without starting a renderer; its log names the
// failure and says no "DR is finished".
TEST_F(DrNodeTest, ANodeThatCannotSaveTheSceneTellsTheMasterWhy) {
    TestDirectory home;
    // An ignored signal stays ignored across exec, so the write returns the error "File too large"
    // to the node server. In the 512-byte units of POSIX the limit is 128 KiB: ample for the log,
    // far too little for the scene of 4 MiB sent below.
    const NodeProcess gantrel(home.path(), "trap '' XFSZ; ulimit -f 256; ");
    ASSERT_TRUE(gantrel.up) << readText(home / u"out.txt");
    Master master;
    ASSERT_TRUE(master.handshake());
    // The send has to succeed although the node cannot store the scene: the node must keep
    // reading, or the master would block or fail here and miss the explanation.
    ASSERT_TRUE(master.sendScene(std::string(4 << 20, 's')));
    EXPECT_EQ(master.next(), "<VelmixDrMessage>&lt;Error&gt;The node could not save the scene: File too "
                             "large&lt;/Error&gt;</VelmixDrMessage>");
    EXPECT_EQ(master.next(), "(none)");
    EXPECT_TRUE(gantrel.waitForLog("Ready for new connection")) << gantrel.log();
    const std::string log = gantrel.log();
    EXPECT_NE(log.find("Cannot save the scene to " + gantrel.data.nativeUtf8() + "received_scene_"), std::string::npos)
        << log;
    EXPECT_NE(log.find(": File too large; the job is refused"), std::string::npos) << log;
    EXPECT_EQ(log.find("DR is finished"), std::string::npos) << log;
    EXPECT_EQ(log.find("Running command"), std::string::npos) << log;
    // The child inherits the path of the record from this process, so a renderer started by it
    // would have left its trace here.
    EXPECT_FALSE(Io::fileExists(record()));
    for (const FilePath& f : Io::getFiles(gantrel.data, Io::LIST_FILES)) {
        EXPECT_FALSE(f.fileName().startsWith(u"received_scene_")) << f.nativeUtf8();
    }
    gantrel.process->terminate(5000);
}

// A node server killed outright (SIGKILL) during a job takes its renderer with it, however busy
// the renderer is: it is not left rendering for nobody.
TEST_F(DrNodeTest, ARendererEndsWithItsNodeServerKilledMidFrame) {
    // Set in this process before the child starts, so that it passes through the node server to
    // the renderer.
    behave("deaf");
    TestDirectory home;
    const NodeProcess gantrel(home.path(), "");
    ASSERT_TRUE(gantrel.up) << readText(home / u"out.txt");
    Master master;
    ASSERT_TRUE(master.handshake());
    ASSERT_TRUE(master.sendScene());
    pid_t renderer = 0;
    // The renderer reports its own pid in the record, as the node server is a separate process
    // that cannot be asked. The file may be missing or incomplete at first, hence the polling; 5
    // is the length of the prefix "pid: ".
    for (const auto end = Clock::now() + allowedTime(20000ms); renderer == 0 && Clock::now() < end;) {
        for (const std::string& line : recorded()) {
            if (line.rfind("pid: ", 0) == 0) {
                renderer = pid_t(std::stol(line.substr(5)));
            }
        }
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_NE(renderer, 0) << gantrel.log();
    ASSERT_TRUE(gantrel.waitForLog("DR is running")) << gantrel.log();
    ::kill(gantrel.process->pid(), SIGKILL);
    // Waits until the node server itself has ended, so that the time below is counted for the
    // renderer alone.
    gantrel.process->wait(-1);
    // Ended: gone, or a zombie its new parent has not reaped yet.
    const auto ended = [renderer] {
        std::ifstream stat("/proc/" + std::to_string(renderer) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The stat line reads "pid (name) state ...", and the name may contain brackets itself, so
        // the last closing one is looked for. The state follows after one space: ") Z" marks a
        // zombie. An empty text means that the process no longer exists.
        const std::size_t close = text.rfind(')');
        return text.empty() || (close != std::string::npos && text.compare(close, 3, ") Z") == 0);
    };
    bool gone = false;
    // The check comes before the clock in the condition, so it runs at least once, and its result
    // is still there after the loop.
    for (const auto end = Clock::now() + allowedTime(5000ms); !(gone = ended()) && Clock::now() < end;) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(gone) << "the renderer " << renderer << " still runs";
    // Keeps a failing test from leaving a renderer behind on the machine.
    if (!gone) {
        ::kill(renderer, SIGKILL);
    }
}

// Files a node server killed during a job left behind go when the next one starts; others stay.
TEST_F(DrNodeTest, FilesLeftByAKilledNodeServerAreRemovedAtItsNextStart) {
    const FilePath data = getDataFolder();
    // The first four names are the leftovers. For dumps the ending may be in either case and may
    // carry "-tmp", but the beginning must be lower case: dump6.EXR goes and Dump8.exr stays.
    for (const char16_t* name : {u"received_scene_123.max", u"dump5.exr", u"dump6.EXR", u"dump7.exr-tmp", u"keep.txt",
                                 u"MaxLog.txt", u"Dump8.exr"}) {
        std::ofstream((data / name).nativeUtf8()) << "left";
    }
    start();
    // Checked without waiting, so the clean-up has to be done by the time the constructor of the
    // node returns, before a job can write files of its own.
    EXPECT_TRUE(log.contains("Removed 4 files left by an earlier run of Gantrel that ended during a job")) << log.all();
    std::vector<std::string> left;
    for (const FilePath& f : Io::getFiles(data, Io::LIST_FILES)) {
        left.push_back(f.fileName().toUtf8());
    }
    // The order of the folder listing is not relied on. Sorting is by byte value, which puts the
    // capitals before "keep.txt".
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"DrConfig-1.00.txt", "Dump8.exr", "MaxLog.txt", "keep.txt"}));
}

TEST_F(DrNodeTest, ASecondMasterWaitsUntilTheJobIsOver) {
    start();
    Master first;
    ASSERT_TRUE(first.handshake());
    ASSERT_TRUE(first.sendScene());
    // The second master connects only when the first job is really running, so that it is certain
    // to find the node busy.
    ASSERT_TRUE(log.waitFor("DR is running"));
    Master second;
    ASSERT_TRUE(second.socket);
    XmlWriterNode element(u"VelmixDrRemote");
    element.addChild(u"HandshakeInit", u"init");
    element.addChild(u"HostVersion", u"Max2017");
    Net::sendText(*second.socket, element.toString(false), 2000);
    // The node may take the connection, but it gives no answer during the job. The handshake stays
    // in place and is answered after the end of the first job, so the second call below needs no
    // new one.
    EXPECT_FALSE(second.accepted(1500));
    first.endRender();
    EXPECT_TRUE(second.accepted(15000));
}

TEST_F(DrNodeTest, JobsGoToTheRequestedYearOrTheNextConfigured) {
    // "2017" alone: no renderer for that year, not even one found beside the program.
    writeConfig("2015\n2016 " + String::fromUtf8(GANTREL_TEST_RENDERER) + "\n2017\n");
    // A renderer that exits at once ends the accepted job quickly; what counts here is the choice
    // of the renderer, not the frame.
    behave("exit");
    start();
    struct Case {
        const char16_t* hostVersion;
        const char* logged;
        /// The master is told the node has no renderer for the year.
        int refusedYear;
    };
    // 2015 has a line without a renderer, and its job moves on to 2016. 2017 has no later year to
    // move on to. 2010 has no line at all and is refused, although a later year has a renderer.
    // "Max" without digits gives year 0, for which only the log line is checked.
    const Case cases[] = {
        {u"Max2015", "Receiving the scene of a job for host year 2015, to render with the renderer for 2016", 0},
        {u"Max2017", "No renderer for host year 2017 or later: the job is refused", 2017},
        {u"Max2010", "No renderer for host year 2010 or later: the job is refused", 2010},
        {u"Max", "No renderer for host year 0 or later: the job is refused", 0},
    };
    int served = 0;
    for (const Case& c : cases) {
        Master master;
        ASSERT_TRUE(master.handshake(u"Cam", u"v", c.hostVersion));
        master.sendScene();
        EXPECT_TRUE(log.waitFor(c.logged)) << log.all();
        if (c.refusedYear != 0) {
            EXPECT_EQ(master.next(), "<VelmixDrMessage>&lt;Error&gt;The render node has no renderer for host year " +
                                         std::to_string(c.refusedYear) +
                                         ": its DrConfig-1.00.txt names none, and no VelmixDrRender was found beside "
                                         "Gantrel&lt;/Error&gt;</VelmixDrMessage>");
        }
        // One more ready line is awaited per case, because the log is shared by all of them.
        EXPECT_TRUE(log.waitFor("Ready for new connection", 15000ms, ++served));
    }
}

TEST_F(DrNodeTest, DiscoveryIsAnsweredForInstalledYearsOnly) {
    writeConfig("2016 " + String::fromUtf8(GANTREL_TEST_RENDERER) + "\n2014\n");
    start();
    ASSERT_TRUE(log.waitFor("Starting UDP socket"));
    struct Case {
        std::string request;
        int replies;
    };
    // A request that is accepted gets four replies. Element names match in any case, while the
    // value has to be exact: "max2016" gets none. 2014 has a line but no renderer, so it counts as
    // not installed.
    const Case cases[] = {
        {"<VelmixDrDiscovery><Request>Max2016</Request></VelmixDrDiscovery>", 4},
        {"<velmixdrdiscovery><REQUEST>Max2016</REQUEST></velmixdrdiscovery>", 4},
        {"<VelmixDrDiscovery><Request>max2016</Request></VelmixDrDiscovery>", 0},
        {"<VelmixDrDiscovery><Request>Max2015</Request></VelmixDrDiscovery>", 0},
        {"<VelmixDrDiscovery><Request>Max2014</Request></VelmixDrDiscovery>", 0},
        {"<VelmixDrDiscovery><Request>Max2018</Request></VelmixDrDiscovery>", 0},
        {std::string(255, '<'), 0},
    };
    for (const Case& c : cases) {
        Net::UdpSocket socket;
        // The extra byte sends the terminating zero along; for the last case that makes a datagram
        // of 256 bytes.
        socket.sendTo(c.request.c_str(), int(c.request.size() + 1), Net::Endpoint{Net::Endpoint::LOOPBACK, 19666});
        int replies = 0;
        char buffer[256];
        Net::Endpoint from;
        // Ends after one second without a datagram, so surplus replies are counted too and not
        // only the expected ones. A fresh socket per case keeps late replies out of the next
        // count.
        while (socket.receiveFrom(buffer, 255, from, 1000) > 0) {
            EXPECT_STREQ(buffer, "<VelmixDrDiscovery><Reply>ok</Reply></VelmixDrDiscovery>");
            ++replies;
        }
        EXPECT_EQ(replies, c.replies) << c.request;
    }
}

TEST(DrConfig, LinesAreReadUpToTheFirstError) {
    TestDirectory dir;
    struct Case {
        const char* text;
        bool retain;
        const char* host2013;
        bool error;
    };
    // Keys are read in any case, but the value must be exactly "true". A year given twice keeps
    // its last path. In the final case the line for 2018 is an error: "/a" from before it stays,
    // and the RetainEXR after it is not read, so the flag remains false.
    const Case cases[] = {
        {"RETAINEXR = true\n", true, nullptr, false},
        {"RetainEXR = True\n", false, nullptr, false},
        {"  RetainEXR\t\n", false, nullptr, false},
        {"2013 D:\\Max\n", false, "D:/Max", false},
        {"2013\n", false, "", false},
        {"#2013 D:/Old\n\n   \n2013 /a\n2013 /b\n", false, "/b", false},
        {"2013 /a\n2018 /c\nRetainEXR = true\n", false, "/a", true},
    };
    for (const Case& c : cases) {
        const FilePath path = dir / u"DrConfig-1.00.txt";
        std::ofstream(path.nativeUtf8()) << c.text;
        RecordingLog log;
        DrConfig config;
        config.load(path, log, RendererSearch());
        EXPECT_EQ(config.retainExr.load(), c.retain) << c.text;
        // Null means that no line names the year; a line with the year alone gives an entry with
        // an empty path. The two must stay distinguishable, since such a line takes a renderer
        // away.
        const Optional<FilePath>* host = config.host(2013);
        EXPECT_EQ(host != nullptr, c.host2013 != nullptr) << c.text;
        if (host && c.host2013) {
            EXPECT_EQ((*host)->genericStr(), String(c.host2013)) << c.text;
        }
        EXPECT_EQ(log.contains("Error in the config file"), c.error) << c.text;
    }
    // A missing file is written as the default one, which reads back without a message.
    const FilePath fresh = dir / u"fresh/DrConfig-1.00.txt";
    Io::createDirs(dir / u"fresh");
    RecordingLog first;
    DrConfig a;
    a.load(fresh, first, RendererSearch());
    EXPECT_TRUE(first.contains("Cannot read the config file, default one will be created"));
    EXPECT_EQ(readText(fresh).rfind("RetainEXR = false\n", 0), 0u);
    // A separate log shows that the second load says nothing at all, neither about a missing file
    // nor about an error in the default text.
    RecordingLog second;
    DrConfig b;
    b.load(fresh, second, RendererSearch());
    EXPECT_EQ(second.all(), "");
}

// Without any line for it a node server renders with the VelmixDrRender of this machine: beside
// the program, in the build tree, in the install prefix or on the PATH, in that order; a line
// names another or takes it away. Nothing it writes or logs names a Windows path or program.
TEST(DrConfig, TheRendererOfThisMachineServesWithoutAnyLine) {
    TestDirectory dir;
    const auto place = [&](const char16_t* folder, mode_t mode) {
        Io::createDirs(dir / folder);
        const FilePath program = dir / folder / u"VelmixDrRender";
        std::ofstream(program.nativeUtf8()) << "#!/bin/sh\n";
        ::chmod(program.nativeUtf8().c_str(), mode);
        return program;
    };
    const FilePath beside = place(u"bin", 0755);
    // Mode 0644 leaves it without permission to execute. It has the right name but must be passed
    // over, which the second and the last search below rely on.
    const FilePath notExecutable = place(u"plain", 0644);
    const FilePath build = place(u"build/bin", 0755);
    const FilePath installed = place(u"prefix/bin", 0755);
    const FilePath onPath = place(u"path2", 0755);
    Io::createDirs(dir / u"path1");
    struct Case {
        RendererSearch search;
        const char* where;
        FilePath program;
    };
    // Each search shows one place taking over because the places before it are unset, missing or
    // hold nothing executable. In the PATH case path1 exists but is empty, so the search continues
    // to path2.
    const Case cases[] = {
        {{dir / u"bin", dir / u"build/bin", dir / u"prefix/bin", u""}, "beside Gantrel", beside},
        {{dir / u"plain", dir / u"build/bin", FilePath(), u""}, "in the build tree", build},
        {{dir / u"none", FilePath(), dir / u"prefix/bin", u""}, "in the install prefix", installed},
        {{FilePath(), FilePath(), FilePath(), u"bin:" + (dir / u"path1").nativeStr() + u":" + (dir / u"path2").nativeStr()},
         "on the PATH", onPath},
        {{dir / u"plain", FilePath(), FilePath(), (dir / u"path1").nativeStr()}, nullptr, FilePath()},
    };
    for (const Case& c : cases) {
        const Optional<FoundRenderer> found = DrConfig::findRenderer(c.search);
        ASSERT_EQ(found.hasValue(), c.where != nullptr) << (c.where ? c.where : "nowhere");
        if (found) {
            EXPECT_EQ(found->where, String(c.where));
            EXPECT_EQ(found->program, c.program);
        }
    }
    (void)notExecutable;

    const auto windowsFree = [](const std::string& text) {
        for (const char* word : {"C:", "Program Files", "3ds", "3zurev", "Backburner", "\\"}) {
            EXPECT_EQ(text.find(word), std::string::npos) << word << " in\n" << text;
        }
    };
    // No file: the default one is written, naming what was found as a comment only.
    const FilePath path = dir / u"DrConfig-1.00.txt";
    const RendererSearch search{dir / u"bin", FilePath(), FilePath(), u""};
    {
        RecordingLog log;
        DrConfig config;
        config.load(path, log, search);
        ASSERT_NE(config.host(2017), nullptr);
        // Two steps of dereferencing: host() returns a pointer to an optional path, so both the
        // pointer and the optional have to be filled.
        EXPECT_EQ(**config.host(2017), beside);
        EXPECT_TRUE(log.contains("Creating default DrConfig-1.00.txt: jobs go to " + beside.nativeUtf8() +
                                 " (found beside Gantrel)"))
            << log.all();
        logStartup(log, config);
        EXPECT_TRUE(log.contains("2017: " + beside.nativeUtf8() + " (found beside Gantrel)")) << log.all();
        const std::string text = readText(path);
        // Written as a comment, so the file pins nothing: a later start searches again and follows
        // a renderer that has moved. The next check makes sure that no active line for 2017 was
        // written.
        EXPECT_NE(text.find("\n#2017 " + beside.genericStr().toUtf8() + "\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("\n2017"), std::string::npos) << text;
        windowsFree(text);
        windowsFree(log.all());
    }
    struct FileCase {
        const char* text;
        /// The renderer of 2017 afterwards (empty: none).
        FilePath program;
    };
    // No line for the year keeps the renderer that was found, a line with a path replaces it
    // without the file having to exist, and the year alone removes it. After that hasRenderer() is
    // false, so the found renderer does not serve under another year either.
    const FileCase files[] = {
        {"RetainEXR = false\n", beside},
        {"2017 /opt/velmix/bin/VelmixDrRender\n", FilePath(u"/opt/velmix/bin/VelmixDrRender")},
        {"2017\n", FilePath()},
    };
    for (const FileCase& f : files) {
        std::ofstream(path.nativeUtf8()) << f.text;
        RecordingLog log;
        DrConfig config;
        config.load(path, log, search);
        EXPECT_EQ(config.hasRenderer(), !f.program.isEmpty()) << f.text;
        if (!f.program.isEmpty()) {
            EXPECT_EQ(**config.host(2017), f.program) << f.text;
        }
    }
    // Nothing found and nothing named: every start says so, and how to mend it.
    RecordingLog log;
    DrConfig none;
    none.load(dir / u"fresh.txt", log, RendererSearch());
    logStartup(log, none);
    EXPECT_TRUE(log.contains("Creating default DrConfig-1.00.txt: no renderer found for jobs")) << log.all();
    EXPECT_TRUE(log.contains("Warning: Gantrel has no renderer for jobs: VelmixDrRender is neither beside it")) << log.all();
    EXPECT_TRUE(log.contains("e.g. \"2017 /opt/velmix/bin/VelmixDrRender\"")) << log.all();
    windowsFree(log.all());
    windowsFree(readText(dir / u"fresh.txt"));
}

TEST(DrConfig, MastersAreAllowedByRangeOrByTheLocalSubnets) {
    // With a prefix of 16 bits only the upper two bytes count: 0x0A01FFFF is the last address
    // inside, while 0x0A02FFFF differs in the second byte. The rejected texts have a prefix above
    // 32, three address parts, a name, no prefix length and no address.
    const Optional<AddressRange> range = AddressRange::parse(u"10.1.0.0/16");
    ASSERT_TRUE(range.hasValue());
    EXPECT_TRUE(range->contains(0x0A01FFFFu));
    EXPECT_FALSE(range->contains(0x0A02FFFFu));
    for (const char16_t* bad : {u"10.1.0.0/33", u"10.1.0/8", u"host", u"10.1.0.0/", u"/8"}) {
        EXPECT_FALSE(AddressRange::parse(bad).hasValue()) << String(bad).toUtf8();
    }
    TestDirectory dir;
    const FilePath path = dir / u"DrConfig-1.00.txt";
    RecordingLog log;
    {
        DrConfig config;
        // The file does not exist yet, so the defaults apply: without an AllowedMasters setting,
        // the local subnets decide.
        config.load(path, log);
        // The private network of the tests: 127.0.0.0/8 and 10.99.0.0/24.
        EXPECT_TRUE(config.isMasterAllowed(0x0A630042u));
        EXPECT_TRUE(config.isMasterAllowed(0x7F000001u));
        EXPECT_FALSE(config.isMasterAllowed(0x08080808u));
    }
    std::ofstream(path.nativeUtf8()) << "AllowedMasters = any\n";
    DrConfig any;
    any.load(path, log);
    // The same address was refused under the defaults above, so it is the word "any" that lets it
    // in.
    EXPECT_TRUE(any.isMasterAllowed(0x08080808u));
}

TEST(NodeMessages, JobsAndNumbersAreReadAsTheyCome) {
    // The name of the root element does not matter, and a missing field is left empty instead of
    // failing the whole message. A text with two roots is not one document and gives nothing.
    const Optional<JobInfo> job = readJobInfo(u"<AnyRoot><FrameName>12</FrameName><CameraName>a &amp; b</CameraName>"
                                              u"</AnyRoot>");
    ASSERT_TRUE(job.hasValue());
    EXPECT_EQ(job->frameName, String(u"12"));
    EXPECT_EQ(job->cameraName, String(u"a & b"));
    EXPECT_TRUE(job->hostVersion.isEmpty());
    EXPECT_FALSE(readJobInfo(u"<a/><b/>").hasValue());
    EXPECT_FALSE(readCoreVersion(u"<a><FrameName>1</FrameName></a>").hasValue());
    // The year is made of the digits after "Max" up to the first other character, so "Max20x"
    // gives 20; without digits it is 0.
    EXPECT_EQ(hostYear(u"Max2016"), 2016);
    EXPECT_EQ(hostYear(u"Max"), 0);
    EXPECT_EQ(hostYear(u"Max20x"), 20);
    EXPECT_EQ(hostYear(u"Maxabc"), 0);
    const Stack<String> args =
        DrNode::rendererArguments(FilePath(u"/d/s.max"), FilePath(u"/d/o.png"), JobInfo{u"Max2017", u"", u"-3"});
    EXPECT_EQ(args.size(), 8);
    // The frame number is passed on as an unsigned 32-bit value: -3 becomes 4294967296 - 3 =
    // 4294967293. A text that is no number becomes frame 0.
    EXPECT_EQ(args[2], String(u"-frames:4294967293"));
    EXPECT_EQ(DrNode::rendererArguments(FilePath(u"/s"), FilePath(u"/o"), JobInfo{u"", u"", u"x"})[2],
              String(u"-frames:0"));
    // Quotes, spaces and letters beyond ASCII are fine, because the name travels as an argument of
    // its own. Control characters such as a tab are refused, and so is a name of 256 characters.
    EXPECT_TRUE(DrNode::isAcceptableCameraName(String(u"Camera \u00e9 \"1\"")));
    EXPECT_FALSE(DrNode::isAcceptableCameraName(u"a\tb"));
    EXPECT_FALSE(DrNode::isAcceptableCameraName(String(std::string(256, 'c').c_str())));
}

} // namespace
} // namespace Velmix::Gantrel
