/*
 * Drives a core's distributed-rendering object over real sockets, with scripted peers on the fixed
 * ports. For the master role, a peer thread plays the node server: it reads the handshake,
 * answers, takes the scene file and then runs a script that sends dumps, messages or broken bytes.
 * The test meanwhile calls beginRender, polls until an effect shows, calls finishFrame and checks
 * the frame buffer, logger and report. For the node role the peer stands on the loopback port and
 * speaks first. Since the ports are fixed, a peer must be gone before the next one on its port is
 * created.
 */
#include "core/distributedRender/DistributedRender.h"
#include "core/structs/FrameSettings.h"

#include "base/xml/XmlMessage.h"
#include "base/xml/XmlReaderNode.h"
#include "core/api/DrWire.h"
#include "core/common/TestingHosts.h"
#include "core/core/Core.h"
#include "core/distributedRender/DrProtocol.h"
#include "core/distributedRender/DrTesting.h"
#include "base/platform/net/PrivateNetworkTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace Velmix {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Testing::dumpBytes;
using Testing::lengthBytes;

// Width and height differ, so swapped axes show in the per-pixel checks. The row numbers in the
// band test follow from H: image row r from the top is frame-buffer row H - 1 - r, so row 3 is row
// 2.
constexpr int W = 8;
constexpr int H = 6;

/// Waits up to the time for the condition.
template <typename F>
bool eventually(F condition, std::chrono::milliseconds limit = 10000ms) {
    // The limit bounds the polling, not the condition itself, which runs on the calling thread and
    // may take longer.
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    // One last look after the deadline: the condition may have come true during the final sleep,
    // and with a limit of zero this is the sole evaluation.
    return condition();
}

// Collects what the master hands to the job's message callback. The lock is needed because the
// test polls received() while connection threads are still adding entries.
class Payloads : public DrMessageCallback {
public:
    void onMessage(const String& node, const String& payload) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_received.push_back(node.toUtf8() + ": " + payload.toUtf8());
    }
    /// The messages so far (they arrive on the master's connection threads).
    std::vector<std::string> received() const {
        std::lock_guard<std::mutex> guard(m_lock);
        // Returns a copy made under the lock, so the caller can walk it while further messages
        // arrive.
        return m_received;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_received;
};

/// A node server as the master meets it on TCP 19668, following a script of its own.
class FakeNode {
public:
    /// handshakeReply: what it answers to the handshake; script: what it does after receiving the
    /// scene, with the connection.
    FakeNode(String handshakeReply, std::function<void(Net::TcpSocket&, FakeNode&)> script)
        : m_reply(std::move(handshakeReply)), m_script(std::move(script)),
          m_server(new Net::TcpServer(Net::Endpoint{Net::Endpoint::ANY, DrWire::REMOTE_PORT})) {
        // The listening socket was made in the initializer list, so it is bound before the
        // constructor returns and a test may call beginRender at once.
        EXPECT_TRUE(m_server->isOk());
        // Started in the constructor's body, when all members exist: run() uses the reply, the
        // script and the server from its first moments.
        m_thread = std::thread([this] { run(); });
    }
    // Waits for the script to end by itself, as nothing here interrupts it. A script that waits
    // for the end command therefore needs the test to call finishFrame before the node leaves its
    // scope; otherwise the join lasts until a receive limit runs out.
    ~FakeNode() { m_thread.join(); }

    /// Reads texts until the end command arrives; false when the connection ends first.
    bool waitForEndRender(Net::TcpSocket& socket) {
        // The 20 s limits apply to each text anew, so a master that keeps sending other texts
        // keeps this loop going.
        for (;;) {
            String text;
            const Net::ReadResult r = Net::receiveText(socket, text, 20000, 20000);
            if (r != Net::ReadResult::OK) {
                return false;
            }
            // Texts that are not a command, and commands other than EndRender, are skipped.
            const Optional<String> command = DrProtocol::readCommand(text);
            if (command && *command == String(u"EndRender")) {
                return true;
            }
        }
    }
    static void sendDump(Net::TcpSocket& socket, const std::string& dump) {
        // A dump is two frames in a row: the command as a text, then the EXR bytes as a blob with
        // its length in front. The master takes the blob as belonging to the command just before
        // it.
        Net::sendText(socket, u"<VelmixDrCommand><Command>DumpExr</Command></VelmixDrCommand>", 5000);
        Net::sendBlob(socket, reinterpret_cast<const std::uint8_t*>(dump.data()), std::int64_t(dump.size()), 5000);
    }
    static void sendRaw(Net::TcpSocket& socket, const std::string& bytes) {
        // Writes the bytes with no framing added. A caller that wants a complete text appends the
        // terminating '\0' itself, and a blob needs its length bytes first; leaving these out or
        // falsifying them is how scripts break the protocol.
        socket.writeAll(bytes.data(), std::int64_t(bytes.size()), 5000);
    }

    String handshake;
    std::string scene;
    /// Set by the node's thread, which the test polls.
    std::atomic<bool> sceneReceived{false};

private:
    void run() {
        // Serves a single connection. Each early return closes the socket through the AutoPtr,
        // which the master sees as the node leaving.
        AutoPtr<Net::TcpSocket> socket = m_server->accept(10000);
        if (!socket) {
            return;
        }
        if (Net::receiveText(*socket, handshake, 10000, 10000) != Net::ReadResult::OK) {
            return;
        }
        Net::sendText(*socket, m_reply, 5000);
        TestDirectory dir;
        const FilePath path = dir / u"scene.bin";
        // Also the exit for a refused handshake: no scene comes then, the receive fails and the
        // script is not run. The size limit is 1 MiB; the fixture's scene file has 11 bytes.
        if (Net::receiveFile(*socket, path, 1 << 20, 5000, 5000) != Net::ReadResult::OK) {
            return;
        }
        sceneReceived = true;
        scene = Testing::readBytes(path);
        // When the script returns, the socket goes out of scope and the connection closes. A
        // script that must still count as an active node at the frame's end has to wait for the
        // end command.
        m_script(*socket, *this);
    }

    String m_reply;
    std::function<void(Net::TcpSocket&, FakeNode&)> m_script;
    AutoPtr<Net::TcpServer> m_server;
    std::thread m_thread;
};

// The master compares the answer exactly: "OK" in capitals is tested below as a refusal.
const String ACCEPT(u"<VelmixDrRemote><HandshakeResponse>ok</HandshakeResponse></VelmixDrRemote>");

// Gives each test a core with an 8 x 6 frame buffer, a scene file, a recording logger and a
// message callback, and builds jobs that point to them.
class MasterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The property registry is shared by the process, so it is emptied and filled again before
        // the core and the frame settings are created, whatever an earlier test left in it.
        PropertyDescriptor::clearRegistry();
        PropertyDescriptor::registerCoreDescriptors();
        core = std::make_unique<Core>(u"Master");
        frameBuffer = core->createFrameBuffer();
        // Set up without extra render elements. Dumps made for another frame size are refused
        // against this setup.
        static_cast<FrameBuffer*>(frameBuffer)->setup(FrameSettings::read(Testing::frameSettings(W, H)), Array<SharedPtr<IRenderElement>>());
        scene = dir / u"scene.vxs";
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before a job can send it.
        std::ofstream(scene.nativeUtf8(), std::ios::binary) << "scene bytes";
        callback = makeShared<Payloads>();
        // The copy of an unreadable dump goes to the user's data folder: here the test's, until
        // the test ends (the folder goes with it).
        const char* dataHome = std::getenv("XDG_DATA_HOME");
        // Copied into a string before setenv, because the pointer from getenv may become invalid
        // when the variable changes. The empty optional keeps "was not set" apart from "was set to
        // an empty text".
        savedDataHome = dataHome ? std::optional<std::string>(dataHome) : std::nullopt;
        ::setenv("XDG_DATA_HOME", dir.path().nativeUtf8().c_str(), 1);
    }
    void TearDown() override {
        savedDataHome ? ::setenv("XDG_DATA_HOME", savedDataHome->c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
        // The core that created the buffer destroys it, so this comes before core.reset(). A test
        // must have called finishFrame by then, since node handlers merge into this buffer.
        core->destroyFrameBuffer(frameBuffer);
        core.reset();
        PropertyDescriptor::clearRegistry();
    }

    // The job holds plain pointers to the fixture's frame buffer and logger, so it must not
    // outlive the fixture. The quotes in the camera name check that the handshake carries such
    // characters through XML unchanged.
    DrJob job(std::initializer_list<String> nodes) {
        DrJob j;
        j.nodes = Array<String>(nodes);
        j.frameBuffer = frameBuffer;
        j.logger = &logger;
        j.scenePath = scene;
        j.hostVersion = u"Max2017";
        j.cameraName = u"Cam \"one\"";
        j.frameName = u"3";
        j.messageCallback = callback;
        return j;
    }
    DistributedRender& dr() { return core->distributedRender(); }
    /// Weight of pixel (x, y) of the beauty.
    float weight(int x, int y) { return static_cast<FrameBuffer*>(frameBuffer)->getPixelValue(Pixel(x, y), -1, 0)[3]; }
    // Also false for an index outside the node list, since getNodeInfo answers false there.
    // Waiting for !nodeActive(0) thus shows that a node left only if the list is known to hold it.
    bool nodeActive(int i) {
        bool active = false;
        int ms = 0;
        String name;
        dr().getNodeInfo(i, active, ms, name);
        return active;
    }
    // Counts the errors with code -8, which stand for dumps that could not be read; other messages
    // do not matter here. It walks the logger's messages directly and is called after finishFrame,
    // when no handler is left to add one.
    int errors() {
        int n = 0;
        for (const LogMessage& m : logger.messages) {
            n += m.type == LogMessage::ERROR && m.code == -8 ? 1 : 0;
        }
        return n;
    }

    // Declared first and so destroyed last, after the members that use paths inside it.
    TestDirectory dir;
    std::optional<std::string> savedDataHome;
    FilePath scene;
    std::unique_ptr<Core> core;
    IFrameBuffer* frameBuffer = nullptr;
    Testing::RecordingLogger logger;
    SharedPtr<Payloads> callback;
};

// Follows one well-behaved node through a whole frame: job, first dump, message, end command, last
// dump. The numbers are chosen so that the sums show both dumps were merged once: weights 0.5 +
// 1.5 = 2 and passes 2 + 1 = 3.
TEST_F(MasterTest, ANodeGetsTheJobAndItsDumpsAndMessagesAreMergedUntilTheFinalOnes) {
    IFrameBuffer::ExrStats first;
    first.rays = 100;
    first.samples = 10;
    first.passes = 2;
    first.renderTime = 50;
    IFrameBuffer::ExrStats last;
    last.passes = 1;
    // The statistics are captured by reference. They are declared before the node, whose
    // destructor joins the script's thread, so they outlive their use.
    FakeNode node(ACCEPT, [&](Net::TcpSocket& s, FakeNode& self) {
        FakeNode::sendDump(s, dumpBytes(W, H, 1, 1, 0.5f, first));
        Net::sendText(s, u"<VelmixDrMessage>&lt;Error&gt;node says hi&lt;/Error&gt;</VelmixDrMessage>", 5000);
        // The second dump is sent after the end command, so it reaches the frame buffer only if
        // finishFrame really waits for last images.
        if (self.waitForEndRender(s)) {
            FakeNode::sendDump(s, dumpBytes(W, H, 1, 1, 1.5f, last));
        }
    });
    dr().beginRender(job({u"127.0.0.1"}));
    EXPECT_EQ(dr().getNodeCount(), 1);
    // Both the dump and the message must have arrived before the status line is read, as its
    // update count depends on the merge.
    ASSERT_TRUE(eventually([&] { return weight(1, 1) > 0.f; }));
    ASSERT_TRUE(eventually([&] { return !callback->received().empty(); }));
    const Optional<Stack<String>> lines = dr().getNodeStatusLines();
    ASSERT_TRUE(lines.hasValue());
    ASSERT_EQ(lines->size(), 1);
    // The first 21 characters end with the first digit of the elapsed time. A 0 there means that
    // the dump was merged less than a second ago.
    EXPECT_EQ((*lines)[0].substr(0, 21), String(u"OK [127.0.0.1] last 0"));
    EXPECT_TRUE((*lines)[0].endsWith(u" updates: 1 passes 0")) << (*lines)[0].toUtf8();

    dr().finishFrame(true);
    EXPECT_EQ(dr().getNodeCount(), 0);
    // An Optional without a value means that no distributed render runs, which differs from a list
    // without lines.
    EXPECT_FALSE(dr().getNodeStatusLines().hasValue());
    EXPECT_FLOAT_EQ(weight(1, 1), 2.f);
    // The stored colour sums are divided by the weight: both dumps carry the same colour, so the
    // value stays 1 although the weight has grown to 2.
    EXPECT_FLOAT_EQ(static_cast<FrameBuffer*>(frameBuffer)->getPixelValue(Pixel(1, 1), -1, 0)[0], 1.f);
    EXPECT_EQ(core->stats().getCounter(IStats::DR_PASSES), 3u);
    // The last dump carries no rays, so the total stays at the 100 of the first one.
    EXPECT_EQ(core->stats().getCounter(IStats::RAYS), 100u);
    EXPECT_EQ(callback->received(), std::vector<std::string>{"127.0.0.1: <Error>node says hi</Error>"});
    EXPECT_EQ(errors(), 0);

    EXPECT_TRUE(node.sceneReceived.load());
    // The script starts after the scene has been read, and finishFrame has waited for the script's
    // last dump, so the node's texts and scene are complete here.
    EXPECT_EQ(node.scene, "scene bytes");
    EXPECT_EQ(xmlMessageChild(node.handshake, u"VelmixDrRemote", u"HandshakeInit").getOr(String()), String(u"init"));
    EXPECT_EQ(xmlMessageChild(node.handshake, u"VelmixDrRemote", u"FrameName").getOr(String()), String(u"3"));
    // The quotes come back as they were put into the job, so the escaping in the handshake is
    // undone by reading it.
    EXPECT_EQ(xmlMessageChild(node.handshake, u"VelmixDrRemote", u"CameraName").getOr(String()), String(u"Cam \"one\""));
    EXPECT_EQ(xmlMessageChild(node.handshake, u"VelmixDrRemote", u"CoreVersion").getOr(String()), ICore::getLibVersion());
}

// Splat dumps bring a sum and a coefficient of 1 / passes. Sums from several dumps add up, while
// the coefficient describes all of the node's paths so far, so a later one replaces the earlier
// one instead of adding to it. The expected scale is one over the passes of all machines together.
TEST_F(MasterTest, MergedSplatsAreDividedAmongTheLightPathsOfEveryMachine) {
    // The master's own splats: 2 at (1, 1) from 2 passes of light paths. The node's band dumps
    // each hold the splats since the band's last one and a coefficient for all its paths so far:
    // 1 after a pass, 3 more after four passes in all, then a band cleared since (coefficient 0).
    Testing::MapSettings settings = Testing::frameSettings(W, H);
    settings.set(Setting::SHADING_RENDER_ENGINE, PropertyValue(1));
    auto* fb = static_cast<FrameBuffer*>(frameBuffer);
    // Sets the fixture's buffer up again with the changed setting, before splats are added and
    // before a node can merge into it.
    fb->setup(FrameSettings::read(settings), Array<SharedPtr<IRenderElement>>());
    fb->addSplat(Pixel(1, 1), Float4(2.f, 2.f, 2.f, 0.f));
    // 0.5 is 1 / 2, for the master's two passes.
    fb->setSplatScale(0.5f);
    FakeNode node(ACCEPT, [&](Net::TcpSocket& s, FakeNode& self) {
        FakeNode::sendDump(s, Testing::splatDumpBytes(W, H, 1, 1, 1.f, 1.f));
        if (self.waitForEndRender(s)) {
            // 0.25 is 1 / 4: the four passes include the one that the first dump already reported,
            // so the node counts for 4 and not for 5.
            FakeNode::sendDump(s, Testing::splatDumpBytes(W, H, 1, 1, 3.f, 0.25f));
            // An empty band with coefficient 0 must leave the node's four passes standing;
            // otherwise the final scale would be 1 / 2 again.
            FakeNode::sendDump(s, Testing::splatDumpBytes(W, H, 1, 1, 0.f, 0.f));
        }
    });
    dr().beginRender(job({u"127.0.0.1"}));
    // The master's own sum is 2, so a value above it shows that the node's first splat has been
    // merged.
    ASSERT_TRUE(eventually([&] { return fb->splat(Pixel(1, 1))[0] > 2.f; }));
    dr().finishFrame(true);
    // 2 from the master plus 1, 3 and 0 from the node.
    EXPECT_FLOAT_EQ(fb->splat(Pixel(1, 1))[0], 6.f);
    // Six splat units over six passes of paths; the master's own scale stays its own.
    EXPECT_FLOAT_EQ(fb->imageSplatScale(), 1.f / 6.f);
    EXPECT_FLOAT_EQ(fb->splatScale(), 0.5f);
    // 6 splat units times the scale 1 / 6.
    EXPECT_FLOAT_EQ(fb->getPixelValue(Pixel(1, 1), -1, 0)[0], 1.f);
    EXPECT_EQ(errors(), 0);
}

// Sends one kind of bad input per case. Where the framing itself is broken, the master can no
// longer tell where the next message starts and the connection ends. Where only the content is
// bad, the frame is read to its end and refused, and the good dump after it must still be merged.
TEST_F(MasterTest, HostileNodesCostOnlyTheirOwnConnection) {
    struct Case {
        const char* what;
        std::function<void(Net::TcpSocket&)> send;
        /// The node's connection ends by itself before the frame does.
        bool ends;
        /// Errors -8 reported about unreadable dumps.
        int refusedDumps;
    };
    const std::string good = dumpBytes(W, H, 2, 2, 1.f, IFrameBuffer::ExrStats());
    // Appending the character '\0' adds a real terminator byte; a string literal "\0" would add
    // nothing. The raw cases need it to complete the command text before the length.
    const std::string dumpCommand = "<VelmixDrCommand><Command>DumpExr</Command></VelmixDrCommand>";
    const Case cases[] = {
        {"a text longer than any message",
         [&](Net::TcpSocket& s) { FakeNode::sendRaw(s, std::string(70000, 'x')); }, true, 0},
        {"a negative blob length",
         [&](Net::TcpSocket& s) { FakeNode::sendRaw(s, dumpCommand + '\0' + lengthBytes(-1)); }, true, 0},
        {"a blob length of a terabyte",
         [&](Net::TcpSocket& s) {
             // The cast comes before the shift, as 1 << 40 does not fit an int. No bytes follow
             // the length.
             FakeNode::sendRaw(s, dumpCommand + '\0' + lengthBytes(std::int64_t(1) << 40));
         },
         true, 0},
        {"a dump cut short",
         [&](Net::TcpSocket& s) {
             // Announces the full size but sends 100 bytes, after which the script returns and the
             // connection closes. The dump never arrives whole, so it counts as a lost connection
             // and not as an unreadable dump.
             FakeNode::sendRaw(s, dumpCommand + '\0' + lengthBytes(std::int64_t(good.size())) + good.substr(0, 100));
         },
         true, 0},
        {"malformed XML, then a good dump",
         [&](Net::TcpSocket& s) {
             // Both texts are badly formed XML but properly terminated, so the stream stays in
             // step and the dump behind them can be read.
             Net::sendText(s, u"<VelmixDrCommand><Command>DumpExr</Command>", 5000);
             Net::sendText(s, u"<<<&&&>>>", 5000);
             FakeNode::sendDump(s, good);
         },
         false, 0},
        {"a dump of another frame size, then a good one",
         [&](Net::TcpSocket& s) {
             // 11 pixels wide against the frame's 8.
             FakeNode::sendDump(s, dumpBytes(W + 3, H, 2, 2, 1.f, IFrameBuffer::ExrStats()));
             FakeNode::sendDump(s, good);
         },
         false, 1},
        {"a dump reaching outside the frame",
         [&](Net::TcpSocket& s) {
             FakeNode::sendDump(s, Testing::dumpMoved(good, 4));
             FakeNode::sendDump(s, good);
         },
         false, 1},
        {"a dump with NaN weights",
         [&](Net::TcpSocket& s) {
             // A NaN added to a pixel's weight would stay there through all later sums, so such a
             // dump has to be refused before any of it is merged.
             FakeNode::sendDump(s, Testing::dumpWithNanWeights(good));
             FakeNode::sendDump(s, good);
         },
         false, 1},
        {"two dumps that are no EXR file, then a good one",
         [&](Net::TcpSocket& s) {
             // Two failures in one connection, to show that each gets its own error and its own
             // kept file, and that the second does not overwrite the first.
             FakeNode::sendDump(s, std::string(1000, '\x76'));
             FakeNode::sendDump(s, std::string(999, '\x76'));
             FakeNode::sendDump(s, good);
         },
         false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases share the fixture's buffer: without the clearing, the weight of the previous
        // case's good dump would be counted in this one.
        frameBuffer->clearRegion(PixelRect(0, 0, W, H), false);
        logger.messages.clear();
        // Created inside the loop, so that its port is released before the next case listens on
        // it.
        FakeNode node(ACCEPT, [&](Net::TcpSocket& s, FakeNode& self) {
            c.send(s);
            // For a case that should survive, the script keeps the connection open until the end
            // command; returning early would make the node inactive and fail the check below.
            if (!c.ends) {
                self.waitForEndRender(s);
            }
        });
        dr().beginRender(job({u"127.0.0.1"}));
        if (c.ends) {
            EXPECT_TRUE(eventually([&] { return !nodeActive(0); }));
        } else {
            // The good dump is sent last, so its weight at (2, 2) also shows that the bad input
            // before it has been dealt with.
            EXPECT_TRUE(eventually([&] { return weight(2, 2) > 0.f; }));
            EXPECT_TRUE(nodeActive(0));
        }
        dr().finishFrame(true);
        EXPECT_EQ(errors(), c.refusedDumps);
        // Each refused dump is kept for support under a name of its own, which its error names.
        const Stack<FilePath> kept = Io::getFiles(dir / u"VelmixRenderer", Io::LIST_FILES);
        // The folder holds this case's files alone, because the loop below removes them.
        EXPECT_EQ(kept.size(), c.refusedDumps);
        for (const FilePath& file : kept) {
            EXPECT_EQ(file.fileName().find(u"dr-exr-fail___127.0.0.1___"), 0) << file.fileName().toUtf8();
            bool named = false;
            for (const LogMessage& m : logger.messages) {
                named = named || m.text.endsWith("Please send this file to our support: " + file.nativeStr());
            }
            EXPECT_TRUE(named) << file.nativeStr().toUtf8();
            Io::removeFile(file);
        }
        // Only the good dump ever reaches the frame buffer.
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                // The whole frame is compared, not just pixel (2, 2), so a partly merged bad dump
                // would be noticed at any pixel. In cases that end the connection, all weights
                // stay 0.
                EXPECT_FLOAT_EQ(weight(x, y), !c.ends && x == 2 && y == 2 ? 1.f : 0.f) << x << "," << y;
            }
        }
    }
}

// Covers a node that stops in the middle of a text and one that refuses the job. The inner block
// matters: its node must have released the port before the second one is created.
TEST_F(MasterTest, ANodeThatStallsOrRefusesIsLeftBehind) {
    // A text that never ends: the connection is dropped, not held.
    {
        FakeNode node(ACCEPT, [&](Net::TcpSocket& s, FakeNode&) {
            FakeNode::sendRaw(s, "<VelmixDrMessage>");
            // Holds the connection open beyond the 13 s allowed below. The node can then become
            // inactive in time only through the master's own limit, not through this side closing.
            std::this_thread::sleep_for(15s);
        });
        dr().beginRender(job({u"127.0.0.1"}));
        const auto start = Clock::now();
        EXPECT_TRUE(eventually([&] { return !nodeActive(0); }, 14000ms));
        EXPECT_LT(Clock::now() - start, 13s);
        dr().finishFrame(true);
    }
    // A handshake answer other than exactly "ok": no scene goes out.
    FakeNode refusing(u"<VelmixDrRemote><HandshakeResponse>OK</HandshakeResponse></VelmixDrRemote>",
                      [](Net::TcpSocket&, FakeNode&) {});
    dr().beginRender(job({u"127.0.0.1"}));
    // The node's script is empty and would not run anyway: without a scene, run() returns before
    // it.
    EXPECT_TRUE(eventually([&] { return !nodeActive(0); }));
    const Optional<Stack<String>> lines = dr().getNodeStatusLines();
    ASSERT_TRUE(lines.hasValue());
    // A failed node keeps its line until the frame ends. The dashes stand for the missing time of
    // a last dump.
    EXPECT_EQ((*lines)[0], String(u"FAILED [127.0.0.1] last --- updates: 0 passes 0"));
    dr().finishFrame(true);
    EXPECT_FALSE(refusing.sceneReceived.load());
}

// finishFrame(false) must end a handler that is blocked on a silent node, without waiting for that
// node.
TEST_F(MasterTest, GivingUpEndsHandlersThatWaitForAnAnswer) {
    {
        // The node takes the scene and then says nothing, not even to the end command.
        FakeNode node(ACCEPT, [&](Net::TcpSocket& s, FakeNode& self) {
            self.waitForEndRender(s);
            // Longer than the 2 s allowed below, so a quick return cannot come from this side
            // closing the connection.
            std::this_thread::sleep_for(3s);
        });
        dr().beginRender(job({u"127.0.0.1"}));
        // Makes sure that the node has received the job. Before that, it would simply be let go as
        // a node that has not taken it.
        ASSERT_TRUE(eventually([&] { return node.sceneReceived.load(); }));
        const auto start = Clock::now();
        dr().finishFrame(false);
        EXPECT_LT(Clock::now() - start, 2s);
        EXPECT_EQ(dr().getNodeCount(), 0);
        EXPECT_FLOAT_EQ(weight(0, 0), 0.f);
    }
    // Nodes that cannot be reached cost nothing either.
    dr().beginRender(job({u"127.0.0.1", u"no-such-host.invalid"}));
    // Nothing listens on the port any more, and names under .invalid are reserved never to
    // resolve, so both handlers end by different routes.
    EXPECT_TRUE(eventually([&] { return !nodeActive(0) && !nodeActive(1); }));
    dr().finishFrame(true);
    // The outputs start with values other than the expected ones, so the checks show that
    // getNodeInfo writes all three for an index out of range.
    int ms = 0;
    bool active = true;
    String name = u"x";
    dr().getNodeInfo(-1, active, ms, name);
    EXPECT_FALSE(active);
    EXPECT_EQ(ms, -1);
    EXPECT_TRUE(name.isEmpty());
}

// Checks finishFrame(true) against nodes that never finish. A node that has not taken the job is
// dropped at once; one that has taken it gets the time for last images and is then given up, and
// both outcomes are told to the logger.
TEST_F(MasterTest, AtTheFrameEndSilentOrTricklingNodesAreGivenUpInTime) {
    struct Case {
        const char* what;
        /// The node's side of its one connection, after it read the handshake.
        std::function<void(Net::TcpSocket&)> node;
        std::chrono::seconds limit;
        std::vector<std::string> lines;
    };
    const std::string dumpCommand = "<VelmixDrCommand><Command>DumpExr</Command></VelmixDrCommand>";
    const Case cases[] = {
        {"a node that never answers the handshake",
         [](Net::TcpSocket& s) {
             char byte;
             // Blocks until the master closes the connection, which ends the node's thread; 130 s
             // is far longer than the test should take.
             s.readSome(&byte, 1, 130000);
         },
         10s,
         {"Distributed rendering: render node 127.0.0.1 had not taken the job; it is left out"}},
        {"a node that trickles its last image, a byte within every wait",
         [&](Net::TcpSocket& s) {
             // No FakeNode stands behind these cases, so the script has to accept the job and
             // receive the scene itself.
             Net::sendText(s, ACCEPT, 5000);
             TestDirectory dir;
             Net::receiveFile(s, dir / u"scene.bin", 1 << 20, 5000, 5000);
             FakeNode::sendRaw(s, dumpCommand + '\0' + lengthBytes(100000));
             // At one byte a second, 100000 bytes would take more than a day. Since each byte
             // arrives within a single read's limit, only a limit on the whole wait can end this.
             // The write fails once the master closes, which ends the loop.
             for (int i = 0; i < 1000 && s.writeAll("x", 1, 1000); ++i) {
                 std::this_thread::sleep_for(1s);
             }
         },
         // 30 s for a frame this small.
         45s,
         {"Distributed rendering: waiting up to 30 s for the last images of render node 127.0.0.1",
          "Distributed rendering: gave up waiting for render node 127.0.0.1; its last images are left out"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logger.messages.clear();
        Net::TcpServer server(Net::Endpoint{Net::Endpoint::ANY, DrWire::REMOTE_PORT});
        ASSERT_TRUE(server.isOk());
        std::atomic<bool> handshakeRead{false};
        std::thread node([&] {
            AutoPtr<Net::TcpSocket> socket = server.accept(10000);
            String handshake;
            if (socket && Net::receiveText(*socket, handshake, 10000, 10000) == Net::ReadResult::OK) {
                handshakeRead.store(true);
                c.node(*socket);
            }
        });
        dr().beginRender(job({u"127.0.0.1"}));
        ASSERT_TRUE(eventually([&] { return handshakeRead.load(); }));
        // Gives the handler time to settle into the state being tested: waiting for the answer, or
        // already receiving the slow dump.
        std::this_thread::sleep_for(1s);
        const auto start = Clock::now();
        dr().finishFrame(true);
        EXPECT_LT(Clock::now() - start, c.limit);
        // The script uses the socket and the server of this pass, so the thread is joined before
        // they go out of scope.
        node.join();
        const std::vector<String> texts = logger.texts();
        for (const std::string& line : c.lines) {
            // Looks for each expected line among all the texts, so other messages of the frame do
            // not disturb the check.
            EXPECT_NE(std::find(texts.begin(), texts.end(), String::fromUtf8(line)), texts.end()) << line;
        }
    }
}

// The amount that reaches the callback must be bounded by the allowance, not by what the node
// sends. The test waits for the logger's notice, then measures what got through.
TEST_F(MasterTest, ANodeCannotFloodTheLogWithItsMessages) {
    std::string payload = "&lt;Error&gt;";
    // Each round adds 28 bytes: terminal control sequences, a line break and text that looks like
    // a line of its own. After 36 rounds the payload has 1021 bytes, 1035 with the closing tag.
    while (payload.size() < 1000) {
        payload += "\x1b]0;owned\x07\x1b[2J\r\nforged line ";
    }
    payload += "&lt;/Error&gt;";
    FakeNode node(ACCEPT, [&](Net::TcpSocket& s, FakeNode& self) {
        // About 3 MB in total, far beyond the allowance of 64 KiB at once.
        for (int i = 0; i < 3000; ++i) {
            FakeNode::sendRaw(s, "<VelmixDrMessage>" + payload + "</VelmixDrMessage>" + '\0');
        }
        Net::sendText(s, u"<VelmixDrMessage>last</VelmixDrMessage>", 5000);
        self.waitForEndRender(s);
    });
    dr().beginRender(job({u"127.0.0.1"}));
    // The node's messages, 64 KiB at once and then 1 KiB/s, reach the callback; the rest are
    // counted, and the job's logger says so.
    ASSERT_TRUE(eventually([&] {
        const std::vector<String> texts = logger.texts();
        return std::find(
                   texts.begin(), texts.end(),
                   String(
                       u"Render node 127.0.0.1 sends more messages than the log takes: further ones are left "
                       u"out for a while")) != texts.end();
    }));
    dr().finishFrame(true);
    const std::vector<std::string> received = callback->received();
    std::size_t bytes = 0;
    for (const std::string& message : received) {
        bytes += message.size();
    }
    // 64 KiB at once leaves room for some 130 s of refilling at 1 KiB/s below this bound, so a
    // slow machine does not fail the test.
    EXPECT_LT(bytes, 200000u);
    // The allowance holds about 64 messages of this size, so more than 10 shows that a node is
    // heard until it has used it up.
    EXPECT_GT(received.size(), 10u);
}

// Every node that takes no part or leaves early is told to the job's logger as it happens, and the
// frame's report says what each node gave and why it stopped; a node that ends in order has no
// failure and no line.
TEST_F(MasterTest, NodesThatTakeNoPartOrLeaveAreToldAndReported) {
    // With one pass per dump, the report's passes must equal its dumps, so one expected number
    // serves both checks.
    IFrameBuffer::ExrStats onePass;
    onePass.passes = 1;
    struct Case {
        const char* what;
        String node;
        /// The node server's side after it read the handshake (none: nothing listens).
        std::function<void(Net::TcpSocket&)> server;
        /// The line told, and the report's failure (empty: neither).
        std::string line;
        bool tookJob;
        int dumps;
    };
    // Plays the node server up to the point where it holds the job. What the script does
    // afterwards decides how the node leaves.
    const auto takeJob = [](Net::TcpSocket& s) {
        Net::sendText(s, ACCEPT, 5000);
        TestDirectory scratch;
        Net::receiveFile(s, scratch / u"scene.bin", 1 << 20, 5000, 5000);
    };
    const Case cases[] = {
        {"a name that does not resolve", u"no-such-host.invalid", nullptr,
         "takes no part: its name does not resolve to an IPv4 address", false, 0},
        {"no node server there", u"127.0.0.1", nullptr,
         "takes no part: it cannot be reached (Connection refused: no node server (Gantrel) listens on TCP 19668 "
         "there)",
         false, 0},
        {"a node server that refuses with its reason", u"127.0.0.1",
         [](Net::TcpSocket& s) {
             // Carries a raw escape character. The expected line shows it as the visible text
             // \x1b, so it does not reach the log as a control character.
             Net::sendText(s, u"<VelmixDrMessage>&lt;Error&gt;no renderer \x1b[2J&lt;/Error&gt;</VelmixDrMessage>", 5000);
         },
         "takes no part: it refused the job (no renderer \\x1b[2J)", false, 0},
        {"a node server that ends the connection at once", u"127.0.0.1", [](Net::TcpSocket&) {},
         "takes no part: it ended the connection without taking the job (a node server does so for a master that its "
         "AllowedMasters line leaves out)",
         false, 0},
        {"a node server that cannot save the scene", u"127.0.0.1",
         [&](Net::TcpSocket& s) {
             // The message arrives after the job was taken and before any image, so the reason is
             // reported in the "took the job" line and not as a refusal.
             takeJob(s);
             Net::sendText(s,
                           u"<VelmixDrMessage>&lt;Error&gt;The node could not save the scene: No space left on "
                           u"device&lt;/Error&gt;</VelmixDrMessage>",
                           5000);
         },
         "took the job but ended the connection before it sent an image (it reported: The node could not save the "
         "scene: No space left on device); the frame goes on without it",
         true, 0},
        {"a node lost during the render", u"127.0.0.1",
         [&](Net::TcpSocket& s) {
             takeJob(s);
             // The script returns after the dump, so the connection closes without an end command
             // having been sent.
             FakeNode::sendDump(s, dumpBytes(W, H, 1, 1, 0.5f, onePass));
         },
         "left during the render: the connection ended after 1 pass; the frame goes on without it", true, 1},
        {"a node that ends in order", u"127.0.0.1",
         [&](Net::TcpSocket& s) {
             takeJob(s);
             FakeNode::sendDump(s, dumpBytes(W, H, 1, 1, 0.5f, onePass));
             for (String text; Net::receiveText(s, text, 20000, 20000) == Net::ReadResult::OK;) {
                 // Texts that are no command read as an empty string here and are skipped.
                 if (DrProtocol::readCommand(text).getOr(String()) == String(u"EndRender")) {
                     FakeNode::sendDump(s, dumpBytes(W, H, 1, 1, 0.5f, onePass));
                     break;
                 }
             }
         },
         "", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logger.messages.clear();
        std::unique_ptr<Net::TcpServer> server;
        std::thread node;
        std::atomic<bool> served{false};
        if (c.server) {
            // A case without a script gets no listener, so that the system refuses the connection.
            server = std::make_unique<Net::TcpServer>(Net::Endpoint{Net::Endpoint::ANY, DrWire::REMOTE_PORT});
            ASSERT_TRUE(server->isOk());
            node = std::thread([&] {
                AutoPtr<Net::TcpSocket> socket = server->accept(10000);
                String handshake;
                if (socket && Net::receiveText(*socket, handshake, 10000, 10000) == Net::ReadResult::OK) {
                    c.server(*socket);
                }
                served.store(true);
            });
        }
        dr().beginRender(job({c.node}));
        // A node in order stays until the frame's end: once its first image is in.
        EXPECT_TRUE(eventually([&] {
            const Optional<Stack<String>> lines = dr().getNodeStatusLines();
            // A failing node is awaited until it is inactive, with the frame still running. The
            // orderly node stays active, so its first merged dump is the sign to go on. The tests
            // of lines before (*lines)[0] keep an empty list from being indexed.
            return !nodeActive(0) || (c.line.empty() && lines && !lines->isEmpty() && (*lines)[0].contains(u"updates: 1"));
        }));
        dr().finishFrame(true);
        if (node.joinable()) {
            node.join();
        }
        const std::vector<String> texts = logger.texts();
        const String told = String::fromUtf8("Distributed rendering: render node " + c.node.toUtf8() + " " + c.line);
        // Counts exact matches: the line must appear once, not once per attempt. For the orderly
        // node the text ends after the name, and no such line may exist.
        EXPECT_EQ(std::count(texts.begin(), texts.end(), told), c.line.empty() ? 0 : 1) << told.toUtf8();
        if (c.line.empty()) {
            for (const LogMessage& m : logger.messages) {
                EXPECT_NE(m.type, LogMessage::WARNING) << m.text.toUtf8();
            }
        }
        const Array<DrNodeReport> report = dr().getLastFrameReport();
        ASSERT_EQ(report.size(), 1);
        EXPECT_EQ(report[0].name, c.node);
        // The address stays empty when the name did not resolve, but it is known for a node that
        // resolved and then refused the connection.
        EXPECT_EQ(report[0].address, String(c.server || c.node == String(u"127.0.0.1") ? u"127.0.0.1" : u""));
        EXPECT_EQ(report[0].failure.toUtf8(), c.line);
        EXPECT_EQ(report[0].tookJob, c.tookJob);
        EXPECT_EQ(report[0].dumps, c.dumps);
        EXPECT_EQ(report[0].passes, c.dumps);
        // Only a node whose last images came after the frame's end has a wait to tell.
        EXPECT_EQ(report[0].lastImagesMs >= 0, c.line.empty()) << report[0].lastImagesMs;
    }
    // A frame without distributed rendering keeps the last distributed frame's report.
    dr().finishFrame(true);
    EXPECT_EQ(dr().getLastFrameReport().size(), 1);
}

// A broadcast that cannot go out (no route for it) is said, with the system's reason; discovery
// finds nothing then, and looks up no names when it does find nodes (DiscoveryListsEach...).
TEST_F(MasterTest, ADiscoveryBroadcastWithoutARouteIsSaid) {
    // Changes the routes of the network the tests run in, which needs the interface vx0 and the
    // right to alter it.
    ASSERT_EQ(Testing::runCommand({"ip", "route", "del", "255.255.255.255/32", "dev", "vx0"}), 0);
    struct Restore {
        // Puts the route back on leaving the test, also after a failed assertion, because the
        // following discovery tests need broadcasts to work.
        ~Restore() { Testing::runCommand({"ip", "route", "add", "255.255.255.255/32", "dev", "vx0"}); }
    } restore;
    const String warning(u"Distributed rendering: the discovery broadcast (UDP port 19666) could not be sent: Network "
                         u"is unreachable; no render node is found this way (no network, or no route for broadcasts: "
                         u"give the nodes with --node)");
    // The frame's search tells the job's logger once, however often it looks.
    DrJob searching = job({});
    searching.searchNodes = true;
    dr().beginRender(searching);
    // Long enough for the frame's search to try again, so that a repeated warning would be counted
    // below.
    std::this_thread::sleep_for(11500ms);
    dr().finishFrame(true);
    const std::vector<String> texts = logger.texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), warning), 1);
    // The job names no nodes and the search found none, so the report has no entries.
    EXPECT_TRUE(dr().getLastFrameReport().isEmpty());
    // A discovery of the host's own leaves the warning to the host.
    Array<DrNodeAddress> found;
    const auto start = Clock::now();
    dr().discoverNodes(found, u"Max2017");
    // Without a request sent there are no answers to wait for, so the usual 2 s window must not be
    // spent.
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_TRUE(found.isEmpty());
    EXPECT_EQ(dr().getDiscoveryWarning(), warning);
}

TEST_F(MasterTest, DiscoveryListsEachAnsweringAddressOnce) {
    std::string request;
    Net::UdpSocket socket;
    // Bound before the thread starts, so a request that is sent at once is queued and not lost.
    ASSERT_TRUE(socket.bind(Net::Endpoint{Net::Endpoint::ANY, DrWire::DISCOVERY_PORT}));
    std::thread replier([&] {
        char buffer[256] = {};
        Net::Endpoint from;
        // Reads at most 255 bytes into a zeroed buffer of 256, so the text is terminated whatever
        // arrives.
        if (socket.receiveFrom(buffer, 255, from, 5000) > 0) {
            request = buffer;
            const std::string no = "<VelmixDrDiscovery><Reply>no</Reply></VelmixDrDiscovery>";
            // The size plus one sends the terminating '\0' along. A reply other than "ok" must not
            // list its sender.
            socket.sendTo(no.c_str(), int(no.size() + 1), from);
            const std::string ok = "<VelmixDrDiscovery><Reply>ok</Reply></VelmixDrDiscovery>";
            // Four equal answers from one address must give one entry.
            for (int i = 0; i < 4; ++i) {
                socket.sendTo(ok.c_str(), int(ok.size() + 1), from);
            }
        }
    });
    Array<DrNodeAddress> found;
    const auto start = Clock::now();
    dr().discoverNodes(found, u"Max2017");
    // Joined before request is read, since the thread writes it without a lock.
    replier.join();
    // The window is 2000 ms after the last new answer; 100 ms are left for timer differences.
    EXPECT_GE(Clock::now() - start, 1900ms);
    EXPECT_LT(Clock::now() - start, 6s);
    EXPECT_EQ(request, "<VelmixDrDiscovery><Request>Max2017</Request></VelmixDrDiscovery>");
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].address, String(u"10.99.0.1"));
    // No reverse lookup: the name is the address.
    EXPECT_EQ(found[0].hostName, String(u"10.99.0.1"));
    EXPECT_TRUE(dr().getDiscoveryWarning().isEmpty());
}

// Two limits are checked against replies that never stop: the time and number of nodes of one
// discovery, and the number of handlers that the repeated searches of one frame start together.
TEST_F(MasterTest, AFloodOfDiscoveryRepliesTakesABoundedNumberOfNodesOnTime) {
    // Addresses of the loopback network answer every request again and again: 64 at once, then
    // one more every 100 ms up to 150.
    Net::UdpSocket listener;
    ASSERT_TRUE(listener.bind(Net::Endpoint{Net::Endpoint::ANY, DrWire::DISCOVERY_PORT}));
    std::vector<AutoPtr<Net::UdpSocket>> senders;
    for (std::uint32_t i = 0; i < 150; ++i) {
        senders.push_back(AutoPtr<Net::UdpSocket>(new Net::UdpSocket()));
        // One socket per sender, each bound to its own loopback address, since nodes are told
        // apart by address. Port 0 lets the system pick a free one.
        ASSERT_TRUE(senders.back()->bind(Net::Endpoint{0x7F000100u + 1 + i, 0}));
    }
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        const std::string ok = std::string("<VelmixDrDiscovery><Reply>ok</Reply></VelmixDrDiscovery>") + '\0';
        Optional<Net::Endpoint> master;
        Clock::time_point first;
        while (!stop.load()) {
            char buffer[256] = {};
            Net::Endpoint from;
            // Waits up to 50 ms for a request while the master is unknown. Afterwards it just
            // looks without waiting, so that the replies keep flowing; later requests are taken
            // from the queue and ignored.
            if (listener.receiveFrom(buffer, 255, from, master ? 0 : 50) > 0 && !master) {
                master = from;
                first = Clock::now();
            }
            const auto since =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - first).count();
            // After 1 s, 64 + 10 = 74 senders answer; all 150 do after 8.6 s. There is thus nearly
            // always a new address to tempt the window into staying open.
            const std::size_t answering =
                master ? std::min<std::size_t>(64 + std::size_t(since / 100), 150) : 0;
            for (std::size_t i = 0; i < answering; ++i) {
                senders[i]->sendTo(ok.data(), int(ok.size()), *master);
            }
            std::this_thread::sleep_for(2ms);
        }
    });
    Array<DrNodeAddress> found;
    const auto start = Clock::now();
    dr().discoverNodes(found, u"Max2017");
    // The window closes 2 s after the last node taken, however many new addresses keep coming.
    EXPECT_LT(Clock::now() - start, 6s);
    EXPECT_EQ(found.size(), DistributedRender::MAX_DISCOVERED_NODES);
    // The search of a frame starts no more handlers in all, round after round.
    DrJob searching = job({});
    searching.searchNodes = true;
    dr().beginRender(searching);
    std::this_thread::sleep_for(14s);
    // More addresses have answered than the limit allows, and the search has run for 14 s, yet the
    // handlers stay at the limit.
    EXPECT_EQ(dr().getNodeCount(), DistributedRender::MAX_DISCOVERED_NODES);
    dr().finishFrame(false);
    // The flood ends after the frame, so that replies kept coming during all the checks above.
    stop.store(true);
    flood.join();
}

/// The node server's side of the loopback connection, as the node role meets it on 19667.
class FakeLocalServer {
public:
    // The listener is bound in the initializer list, so connectLocalServer can follow the
    // constructor at once.
    explicit FakeLocalServer(String reply)
        : m_reply(std::move(reply)), m_server(Net::Endpoint{Net::Endpoint::LOOPBACK, DrWire::LOOPBACK_PORT}) {
        EXPECT_TRUE(m_server.isOk());
        m_thread = std::thread([this] {
            socket = m_server.accept(10000);
            if (socket) {
                // The order is the reverse of the node server's remote side: here the server
                // speaks first and then reads the node's handshake.
                Net::sendText(*socket, m_reply, 5000);
                Net::receiveText(*socket, handshake, 5000, 5000);
            }
        });
    }
    // A test must call this before it uses socket or handshake, which the thread writes without a
    // lock. A second call does nothing, so the destructor can call it again.
    void join() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    ~FakeLocalServer() { join(); }

    // Stays open after the thread has ended, so the test can go on talking to the node role;
    // resetting it plays a node server that goes away.
    AutoPtr<Net::TcpSocket> socket;
    String handshake;

private:
    String m_reply;
    Net::TcpServer m_server;
    std::thread m_thread;
};

String localReply(const String& folder) {
    // DumpFilename carries a folder, which the successful cases give with a slash at its end.
    return "<VelmixDrLocal><HandshakeResponse>ok</HandshakeResponse><DumpFilename>" + folder +
           "</DumpFilename><FrameName>3</FrameName></VelmixDrLocal>";
}

class NodeRoleTest : public MasterTest {
protected:
    void TearDown() override {
        // The loopback connection belongs to the process and not to the core, so it would outlast
        // this fixture and be found by the next test. It has to go first, while the core that dr()
        // reaches through still exists.
        dr().disconnectLocalServer();
        MasterTest::TearDown();
    }
};

TEST_F(NodeRoleTest, TheConnectionNeedsAProperHandshakeAndAFolderOfThisUser) {
    // Nothing listens yet, so the attempt has to fail without leaving a connection behind.
    EXPECT_FALSE(dr().connectLocalServer());
    const FilePath dumps = dir / u"dumps/";
    Io::createDirs(dumps);
    struct Case {
        const char* what;
        String reply;
        bool connects;
    };
    const Case cases[] = {
        {"no dump folder", u"<VelmixDrLocal><HandshakeResponse>ok</HandshakeResponse></VelmixDrLocal>", false},
        {"not ok", u"<VelmixDrLocal><HandshakeResponse>Ok</HandshakeResponse><DumpFilename>" + dumps.genericStr() +
                       u"</DumpFilename></VelmixDrLocal>",
         false},
        {"a folder that does not exist", localReply((dir / u"missing/").genericStr()), false},
        {"the file-system root", localReply(u"/"), false},
        {"a relative folder", localReply(u"dumps/"), false},
        {"a file", localReply(scene.genericStr()), false},
        {"the node server's folder", localReply(dumps.genericStr()), true},
    };
    for (const Case& c : cases) {
        FakeLocalServer server(c.reply);
        EXPECT_EQ(dr().connectLocalServer(), c.connects) << c.what;
        server.join();
        // The node role sends its handshake even when it then rejects the folder, so this is
        // compared in the refused cases too.
        EXPECT_EQ(server.handshake, DrProtocol::localHandshake()) << c.what;
        EXPECT_EQ(dr().isLocalServerConnected(), c.connects) << c.what;
        EXPECT_EQ(dr().pollLocalServer(), c.connects ? IDistributedRender::DR_CONNECTED : IDistributedRender::DR_NOT_CONNECTED)
            << c.what;
        // Brings the process's connection back to its start, so the next case cannot pass or fail
        // on this one's result.
        dr().disconnectLocalServer();
    }
}

TEST_F(NodeRoleTest, PollsSeeTheEndCommandAndMessagesStopAfterIt) {
    const FilePath dumps = dir / u"dumps/";
    Io::createDirs(dumps);
    FakeLocalServer server(localReply(dumps.genericStr()));
    ASSERT_TRUE(dr().connectLocalServer());
    server.join();
    // The message contains markup and an ampersand. It must travel as escaped text inside the
    // message element, not as elements of its own.
    EXPECT_TRUE(dr().sendLocalMessage(u"<Error>a & b</Error>"));
    String text;
    ASSERT_EQ(Net::receiveText(*server.socket, text, 2000, 2000), Net::ReadResult::OK);
    EXPECT_EQ(text, String(u"<VelmixDrMessage>&lt;Error&gt;a &amp; b&lt;/Error&gt;</VelmixDrMessage>"));
    Net::sendText(*server.socket, u"<VelmixDrCommand><Command>Something</Command></VelmixDrCommand>", 2000);
    // An unknown command is read and ignored, and the connection stays usable.
    EXPECT_EQ(dr().pollLocalServer(), IDistributedRender::DR_CONNECTED);
    Net::sendText(*server.socket, u"<VelmixDrCommand><Command>EndRender</Command></VelmixDrCommand>", 2000);
    EXPECT_EQ(dr().pollLocalServer(), IDistributedRender::DR_END_RECEIVED);
    // The end command was consumed by the poll before, so this second answer shows that the state
    // is remembered.
    EXPECT_EQ(dr().pollLocalServer(), IDistributedRender::DR_END_RECEIVED);
    EXPECT_FALSE(dr().sendLocalMessage(u"<Error>late</Error>"));
    // A node server that goes away leaves no usable connection.
    server.socket.reset();
    // Polled repeatedly because the closing may take a moment to be noticed. The lost connection
    // then takes precedence over the remembered end command.
    EXPECT_TRUE(eventually([&] { return dr().pollLocalServer() == IDistributedRender::DR_NOT_CONNECTED; }));
}

// Follows the dump counter, which names the file and also picks the band: counter modulo the
// number of bands. The region's three rows in bands of two make two bands, so counter 7 gives band
// 1 and counters 3 and 4 give bands 1 and 0.
TEST_F(NodeRoleTest, ResultsGoOutBandByBandAndEachBandStartsAgain) {
    const FilePath dumps = dir / u"dumps/";
    Io::createDirs(dumps);
    FakeLocalServer server(localReply(dumps.genericStr()));
    ASSERT_TRUE(dr().connectLocalServer());
    server.join();
    IFrameBuffer* fb = core->createFrameBuffer();
    FrameBuffer& frame = *static_cast<FrameBuffer*>(fb);
    // With adaptive sampling, which keeps what the node sent for its own noise estimate.
    frame.setup(FrameSettings::read(Testing::frameSettings(W, H, true)), Array<SharedPtr<IRenderElement>>());
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            // Each pixel gets weight 1 and its own coordinates as colour, so a shifted or flipped
            // band can be recognised by value.
            frame.addSample(Pixel(x, y), Float4(float(x), float(y), 1.f, 0.f), 1.f, 1.f, nullptr);
        }
    }
    core->stats().addCounter(0, IStats::PASSES, 4);
    const int samplingFocus = findRenderElementIndex(frame, u"SamplingFocus");
    // An off-centre region, x 2 to 6 and image rows 1 to 4 from the top, in bands of two rows.
    dr().region[0] = 2;
    dr().region[1] = 1;
    dr().region[2] = 6;
    dr().region[3] = 4;
    dr().maxDumpPixels = 4;

    // While the scene is prepared nothing is sent.
    core->stats().setStage(IStats::STAGE_LIGHTS);
    dr().setDumpCounter(7);
    // The counter must not advance either: the next call still writes dump7.exr.
    dr().sendResults(fb, &core->stats(), false);
    EXPECT_TRUE(Io::getFiles(dumps, Io::LIST_FILES).isEmpty());

    core->stats().setStage(IStats::STAGE_RENDERING);
    dr().sendResults(fb, &core->stats(), false);
    const Stack<FilePath> files = Io::getFiles(dumps, Io::LIST_FILES);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(FilePath(files[0]).fileName(), String(u"dump7.exr"));
    EXPECT_EQ(dr().dumpCounter(), 8);
    // Band 1 of the cycle: image rows 3 to 4, frame-buffer row 2 (rows count from the bottom).
    auto received = Testing::smallFrameBuffer(W, H);
    const Optional<IFrameBuffer::ExrStats> stats = received->loadExr(dumps / u"dump7.exr");
    ASSERT_TRUE(stats.hasValue());
    EXPECT_EQ(stats->passes, 4u);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            // Image row 3 is frame-buffer row 6 - 1 - 3 = 2. The band is one row high because the
            // region ends before row 4.
            const bool inBand = x >= 2 && x < 6 && y == 2;
            EXPECT_FLOAT_EQ(received->getPixelValue(Pixel(x, y), -1, 0)[3], inBand ? 1.f : 0.f) << x << "," << y;
            // The band that was sent is cleared in the node's own buffer, so its samples cannot be
            // sent a second time; all other pixels, inside and outside the region, keep theirs.
            EXPECT_FLOAT_EQ(frame.getPixelValue(Pixel(x, y), -1, 0)[3], inBand ? 0.f : 1.f) << x << "," << y;
        }
    }
    // The node's image reads as zeros; its own samples, the band sent included, do not.
    const Bitmap<Float4, 1> sampled = frame.getSampleBitmap(samplingFocus, 0, PixelRect());
    const Bitmap<Float4, 1> image = frame.getBitmap(samplingFocus, 0, PixelRect());
    // Read for the node's own noise estimate: the band's samples still count here although they
    // have been sent, while the image below reads 0 at the same pixel.
    EXPECT_FLOAT_EQ(sampled(3, 2)[0], 1.f);
    EXPECT_FLOAT_EQ(sampled(0, 0)[0], 1.f);
    EXPECT_FLOAT_EQ(image(3, 2)[0], 0.f);
    // The green channel holds y, so 2 shows that the row kept its place in the file.
    EXPECT_FLOAT_EQ(received->getPixelValue(Pixel(3, 2), -1, 0)[1], 2.f);

    // Every band once, the statistics with the first file only.
    Io::removeFile(dumps / u"dump7.exr");
    // The first call already sent the 4 passes, so the next file must report 5 and not 9.
    core->stats().addCounter(0, IStats::PASSES, 5);
    dr().setDumpCounter(3);
    dr().sendResults(fb, &core->stats(), true);
    // With all bands asked for, one call writes a whole cycle: two files, so the counter goes from
    // 3 to 5.
    EXPECT_EQ(dr().dumpCounter(), 5);
    auto third = Testing::smallFrameBuffer(W, H);
    auto fourth = Testing::smallFrameBuffer(W, H);
    EXPECT_EQ(third->loadExr(dumps / u"dump3.exr")->passes, 5u);
    // The master adds up the statistics of the dumps it merges, so repeating the 5 passes in the
    // second file would count them twice.
    EXPECT_EQ(fourth->loadExr(dumps / u"dump4.exr")->passes, 0u);
    // Band 0 covers frame-buffer rows 3 and 4; band 1 was cleared by the first call.
    EXPECT_FLOAT_EQ(fourth->getPixelValue(Pixel(2, 4), -1, 0)[3], 1.f);
    EXPECT_FLOAT_EQ(fourth->getPixelValue(Pixel(2, 2), -1, 0)[3], 0.f);
    // Band 1 is written again although nothing was added since it was cleared, so its weights are
    // 0.
    EXPECT_FLOAT_EQ(third->getPixelValue(Pixel(2, 2), -1, 0)[3], 0.f);

    // A region without pixels sends nothing.
    dr().region[2] = 2;
    // x0 and x1 are both 2, which makes the width 0. No file is written and the counter stays at
    // 5.
    dr().sendResults(fb, &core->stats(), true);
    EXPECT_EQ(dr().dumpCounter(), 5);
    core->destroyFrameBuffer(fb);
}

} // namespace
} // namespace Velmix
