// What the distributed renderer's master writes and says, on one machine's loopback (each case in
// a network namespace of its own): its outputs as Velmix writes the same options, and every node
// that fails, falls silent or is cut off named with the true cause. Node servers are real or
// played by a thread of this process; so is the node server of the renderer's node role.

#include "base/image/Image.h"
#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "base/platform/net/Framing.h"
#include "base/platform/net/SocketTesting.h"
#include "base/system/ChildProcess.h"
#include "base/system/TestTiming.h"
#include "core/api/IFrameBuffer.h"
#include "nodeserver/testing/NodeServerTesting.h"
#include "standalone/PackFileTesting.h"
#include "standalone/PackFileVfs.h"

#include <gtest/gtest.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfIntAttribute.h>
#include <OpenEXR/ImfStringAttribute.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <signal.h>
#include <string>
#include <thread>
#include <vector>

namespace Velmix {
namespace {

using namespace std::chrono_literals;
using Testing::readBytes;
using Testing::waitForText;
using Clock = std::chrono::steady_clock;

const std::string DR_RENDER = VELMIX_DR_RENDER_EXE;
const std::string ACCEPT = std::string("<VelmixDrRemote><HandshakeResponse>ok</HandshakeResponse></VelmixDrRemote>") + '\0';
const std::string DUMP_COMMAND = std::string("<VelmixDrCommand><Command>DumpExr</Command></VelmixDrCommand>") + '\0';

/// Settings of a small frame of the Cornell box on two workers, without a precomputed global
/// illumination; extra lines follow, overriding.
std::string frameConf(int size, int passes, int timeLimitMs, const std::string& extra = "") {
    return "int image.width = " + std::to_string(size) + "\nint image.height = " + std::to_string(size) +
           "\nint progressive.passLimit = " + std::to_string(passes) + "\nint progressive.timeLimit = " +
           std::to_string(timeLimitMs) + "\nint shading.primarySolver = 0\nint shading.secondarySolver = 0\n"
           "int system.numThreads = 2\nbool adaptivity.enable = false\nbool renderstamp.use = false\n" + extra;
}

struct ProgramRun {
    int code = -1;
    /// Standard output and standard error.
    std::string out;
    std::string err;
};

/// A node server at 127.0.0.1 played by a thread of this process: it answers the first master's
/// handshake with reply, takes the scene into scene (when the master sends it) and then does what
/// behaviour says, until the end command comes (or, when it stays silent, until the master ends
/// the connection or the object goes).
class FakeNode {
public:
    using Behaviour = std::function<void(Net::TcpSocket&)>;

    FakeNode(const FilePath& scene, Behaviour behaviour, std::string reply = ACCEPT, bool silentAtEnd = false)
        : m_server(Net::Endpoint{Net::Endpoint::LOOPBACK, 19668}) {
        EXPECT_TRUE(m_server.isOk());
        m_thread = std::thread([this, scene, behaviour = std::move(behaviour), reply = std::move(reply), silentAtEnd] {
            AutoPtr<Net::TcpSocket> socket;
            while (!socket && !m_stop.load()) {
                socket = m_server.accept(200);
            }
            String handshake;
            if (!socket || Net::receiveText(*socket, handshake, 10000, 10000) != Net::ReadResult::OK) {
                return;
            }
            socket->writeAll(reply.data(), std::int64_t(reply.size()), 10000);
            if (Net::receiveFile(*socket, scene, 1 << 30, 20000, 20000) != Net::ReadResult::OK) {
                return;
            }
            m_tookJob.store(true);
            behaviour(*socket);
            if (waitForTheEnd(*socket) && silentAtEnd) {
                waitForTheEnd(*socket);
            }
        });
    }
    ~FakeNode() {
        m_stop.store(true);
        m_thread.join();
    }
    bool tookJob() const { return m_tookJob.load(); }
    /// Reads whatever comes until the master ends the connection or the object goes; whether the
    /// end command came.
    bool waitForTheEnd(Net::TcpSocket& socket) {
        std::string seen;
        char buffer[4096];
        for (std::int64_t n; !m_stop.load() && (n = socket.readSome(buffer, sizeof(buffer), 100)) >= 0;) {
            seen.append(buffer, std::size_t(n));
            if (seen.find("EndRender") != std::string::npos) {
                return true;
            }
        }
        return false;
    }

private:
    Net::TcpServer m_server;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_tookJob{false};
    std::thread m_thread;
};

class DrMasterTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::copy(VELMIX_SOURCE_DIR "/samples/cornell", dir.native() / "cornell",
                              std::filesystem::copy_options::recursive);
        scene = dir / u"cornell/cornell.scn";
        Io::createDirs(temporary);
    }

    /// Starts a program in the test's folder, its temporary folder "tmp" there; standard output
    /// and error to out-N.txt and err-N.txt.
    AutoPtr<ChildProcess> start(const std::string& program, const std::vector<std::string>& arguments) {
        ChildProcessOptions options;
        options.program = FilePath(String::fromUtf8(program));
        for (const std::string& a : arguments) {
            options.arguments.push(String::fromUtf8(a));
        }
        options.environment.push({u"VELMIX_DEVELOPMENT", u"0"});
        options.environment.push({u"TMPDIR", temporary.nativeStr()});
        options.environment.push({u"XDG_DATA_HOME", (dir / u"master").nativeStr()});
        ++m_runs;
        outFile = dir.path() / String::fromUtf8("out-" + std::to_string(m_runs) + ".txt");
        errFile = dir.path() / String::fromUtf8("err-" + std::to_string(m_runs) + ".txt");
        options.outputFile = outFile;
        options.errorFile = errFile;
        options.workingDirectory = dir.path();
        return ChildProcess::start(options);
    }
    /// Runs a program to its end (at most limit in the release build).
    ProgramRun run(const std::string& program, const std::vector<std::string>& arguments,
            std::chrono::seconds limit = 120s) {
        AutoPtr<ChildProcess> process = start(program, arguments);
        const Optional<int> code =
            process->wait(int(std::chrono::milliseconds(Testing::allowedTime(limit)).count()));
        if (!code) {
            process->terminate(1000);
        }
        return ProgramRun{code.getOr(-1), readBytes(outFile), readBytes(errFile)};
    }
    /// The master with the node at 127.0.0.1, the settings file given and one output.
    ProgramRun runMaster(const std::string& conf, const FilePath& output, const std::string& what) {
        Testing::writeBytes(dir / u"frame.conf", conf);
        return run(DR_RENDER, {"--master", "--node", "127.0.0.1", "-c", (dir / u"frame.conf").nativeUtf8(), "-o",
                               output.nativeUtf8(), what});
    }

    /// Starts a node server without window in the test's namespace with the configuration given,
    /// its data folder in dataFolder; whether it listens within 20 s.
    bool startNodeServer(const std::string& configuration) {
        const FilePath home = dir / u"node";
        dataFolder = home / u"VelmixRenderer/DrData";
        Io::createDirs(dataFolder);
        Testing::writeBytes(dataFolder / u"DrConfig-1.00.txt", configuration);
        ChildProcessOptions options;
        options.program = FilePath(u"" VELMIX_GANTREL_EXE);
        options.arguments.push(u"--noGui");
        options.environment.push({u"XDG_DATA_HOME", home.nativeStr()});
        options.environment.push({u"XDG_CONFIG_HOME", home.nativeStr()});
        options.environment.push({u"VELMIX_DEVELOPMENT", u"0"});
        options.outputFile = home / u"out.txt";
        nodeServer = ChildProcess::start(options);
        nodeLog = dataFolder / u"DrLog.txt";
        return waitForText(nodeLog, "Starting UDP socket", 20s);
    }

    TestDirectory dir;
    FilePath scene;
    FilePath temporary = dir / u"tmp";
    FilePath outFile;
    FilePath errFile;
    FilePath dataFolder;
    FilePath nodeLog;
    AutoPtr<ChildProcess> nodeServer;

private:
    int m_runs = 0;
};

/// Mean of the image's rows from y0 to y1 (0 the bottom row), all channels, in linear light.
double meanOf(const Image& image, int y0, int y1) {
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = 0; x < image.descriptor().width; ++x) {
            const Rgb c = image.getRgba(x, y);
            sum += c.r() + c.g() + c.b();
            n += 3;
        }
    }
    return sum / std::max(n, 1);
}

// With a darker exposure and the render stamp, every "-o" is written as Velmix writes it: "-o"
// colour-mapped with the stamp, "-oR" linear; two of them are two files.
TEST_F(DrMasterTest, EveryOutputIsWrittenAsVelmixWritesTheSameOption) {
    const FilePath conf = dir / u"cm.conf";
    Testing::writeBytes(conf, frameConf(96, 16, 0, "float colorMap.simpleExposure = -1.5\nbool renderstamp.use = true\n"));
    const ProgramRun master = run(DR_RENDER, {"--master", "-c", conf.nativeUtf8(), "-o", "m.png", "-oR", "m.exr", "-o",
                                       "m2.png", scene.nativeUtf8()});
    ASSERT_EQ(master.code, 0) << master.out << master.err;
    const ProgramRun velmix = run(VELMIX_STANDALONE_EXE, {scene.nativeUtf8(), "-silent", "-c", conf.nativeUtf8(), "-o",
                                                   "v.png", "-oR", "v.exr"});
    ASSERT_EQ(velmix.code, 0) << velmix.out << velmix.err;
    for (const char* name : {"m.png", "m.exr", "m2.png"}) {
        EXPECT_NE(master.out.find(std::string("Wrote '") + name + "'"), std::string::npos) << master.out;
    }
    const Image mapped(dir / u"m.png", ImageFormat::FROM_FILE_NAME);
    const Image again(dir / u"m2.png", ImageFormat::FROM_FILE_NAME);
    const Image linear(dir / u"m.exr", ImageFormat::FROM_FILE_NAME);
    const Image velmixMapped(dir / u"v.png", ImageFormat::FROM_FILE_NAME);
    const Image velmixLinear(dir / u"v.exr", ImageFormat::FROM_FILE_NAME);
    ASSERT_EQ(mapped.descriptor().width, 96);
    // Above the stamp's band the images agree within the noise of two renders; the colour
    // mapping of this exposure moves the mean by a third.
    const auto close = [](double a, double b) { return std::fabs(a - b) < 0.04 * b; };
    EXPECT_TRUE(close(meanOf(mapped, 16, 96), meanOf(velmixMapped, 16, 96)))
        << meanOf(mapped, 16, 96) << " with the nodes' program, " << meanOf(velmixMapped, 16, 96) << " Velmix";
    EXPECT_TRUE(close(meanOf(again, 16, 96), meanOf(velmixMapped, 16, 96)));
    EXPECT_TRUE(close(meanOf(linear, 16, 96), meanOf(velmixLinear, 16, 96)))
        << meanOf(linear, 16, 96) << " with the nodes' program, " << meanOf(velmixLinear, 16, 96) << " Velmix";
    // The stamp's band at the bottom: as in Velmix's image, unlike the linear image under it.
    EXPECT_LT(std::fabs(meanOf(mapped, 0, 6) - meanOf(velmixMapped, 0, 6)),
              0.25 * std::fabs(meanOf(linear, 0, 6) - meanOf(velmixMapped, 0, 6)))
        << meanOf(mapped, 0, 6) << " with the nodes' program, " << meanOf(velmixMapped, 0, 6) << " Velmix, "
        << meanOf(linear, 0, 6) << " linear";
}

// A pack made with settings files goes to the nodes again with the master's own after them: the
// earlier master's entries stay as the files its scene names.
TEST_F(DrMasterTest, APackMadeWithSettingsGoesToTheNodesWithMoreSettings) {
    Testing::writeBytes(dir / u"a.conf", frameConf(40, 4, 0));
    Testing::writeBytes(dir / u"b.conf", "int image.width = 32\n");
    const ProgramRun pack = run(DR_RENDER, {"--pack", "p.pack", "-c", "a.conf", scene.nativeUtf8()});
    ASSERT_EQ(pack.code, 0) << pack.out << pack.err;
    const FilePath received = dir / u"received.pack";
    FakeNode node(received, [](Net::TcpSocket&) {});
    const ProgramRun master =
        run(DR_RENDER, {"--master", "--node", "127.0.0.1", "-c", "b.conf", "-o", "x.exr", "p.pack"});
    ASSERT_EQ(master.code, 0) << master.out << master.err;
    ASSERT_TRUE(node.tookJob()) << master.out << master.err;
    const PackFileVfs vfs(received);
    const auto entry = [&vfs](const char16_t* name) {
        AutoPtr<Io::SeekableBinaryInputStream> in = vfs.openForReading(FilePath(name));
        std::string bytes;
        char buffer[65536];
        for (std::int64_t n; (n = in->read(buffer, sizeof(buffer))) > 0;) {
            bytes.append(buffer, std::size_t(n));
        }
        return bytes;
    };
    EXPECT_EQ(entry(u"velmix-master-1.conf"), readBytes(dir / u"a.conf"));
    EXPECT_EQ(entry(u"velmix-master-2.conf"), readBytes(dir / u"b.conf"));
    const std::string sceneText = entry(u"export.scn");
    const std::size_t first = sceneText.find("<confFile>velmix-master-1.conf</confFile>");
    const std::size_t second = sceneText.find("<confFile>velmix-master-2.conf</confFile>");
    ASSERT_NE(first, std::string::npos) << sceneText;
    ASSERT_NE(second, std::string::npos) << sceneText;
    EXPECT_LT(first, second);
    EXPECT_EQ(sceneText.find("velmix-master-3.conf"), std::string::npos);
    // The master's own frame took the later settings too.
    EXPECT_EQ(Image(dir / u"x.exr", ImageFormat::FROM_FILE_NAME).descriptor().width, 32);
}

// A renderer whose partial images cannot be written (its node's data folder full once the scene
// is saved) says so, with the system's reason, to the master, which tells it as it happens.
TEST_F(DrMasterTest, ANodeThatCannotWriteItsImagesIsToldWithTheReason) {
    // The renderer in a mount namespace of its own, where the data folder is a full file system.
    const FilePath wrapper = dir / u"full-folder-renderer";
    Testing::writeBytes(wrapper, "#!/bin/sh\n"
                                 "cp \"$1\" '" + (dir / u"scene-copy.pack").nativeUtf8() + "' || exit 3\n"
                                 "shift\n"
                                 "exec unshare --mount sh -c 'mount -t tmpfs -o size=64k velmix-full \"$0\" && "
                                 "{ head -c 1048576 /dev/zero > \"$0/fill\"; exec \"$@\"; }' '" +
                                     (dir / u"node/VelmixRenderer/DrData").nativeUtf8() + "' '" + DR_RENDER + "' '" +
                                     (dir / u"scene-copy.pack").nativeUtf8() + "' \"$@\"\n");
    std::filesystem::permissions(wrapper.nativeUtf8(), std::filesystem::perms::owner_all);
    ASSERT_TRUE(startNodeServer("2017 " + wrapper.nativeUtf8() + "\n")) << readBytes(nodeLog);
    const ProgramRun master = runMaster(frameConf(160, 1000000, 7000), dir / u"out.exr", scene.nativeUtf8());
    EXPECT_EQ(master.code, 0) << master.out << master.err;
    const std::string said = "Render node 127.0.0.1 reports an error: The render node could not write its partial "
                             "images into " + dataFolder.nativeUtf8();
    const std::size_t at = master.err.find(said);
    ASSERT_NE(at, std::string::npos) << master.out << master.err;
    const std::string line = master.err.substr(at, master.err.find('\n', at) - at);
    EXPECT_NE(line.find(": No space left on device"), std::string::npos) << line;
    // Said once, not for every image.
    EXPECT_EQ(master.err.find(said, at + 1), std::string::npos) << master.err;
    // The summary says that the node sent nothing, and why: it took no part, or, where its time-limited render
    // ended before the master's on a busy machine, it ended the connection before it sent an image.
    const std::string reason = "it reported: The render node could not write its partial images";
    EXPECT_TRUE(master.out.find("took no part (it sent no image); " + reason) != std::string::npos ||
                master.out.find("ended the connection before it sent an image (" + reason) != std::string::npos)
        << master.out;
}

// A node that falls silent once it took the job is given up with a warning when the frame's end
// has waited its silence out, and the wait is counted: one that never sent an image, and a real
// node server stopped after its first image.
TEST_F(DrMasterTest, ANodeSilentAtTheFrameEndIsGivenUpAndItsWaitCounted) {
    const std::string givenUp = "render node 127.0.0.1 sent nothing for 4 s after the end of the frame: the master "
                                "gave up waiting for its last images";
    const auto expectGivenUp = [&](const ProgramRun& master, const std::string& summaryLine) {
        EXPECT_EQ(master.code, 0) << master.out << master.err;
        EXPECT_NE(master.err.find("Distributed rendering: " + givenUp), std::string::npos) << master.out << master.err;
        std::smatch waited;
        ASSERT_TRUE(std::regex_search(master.out, waited, std::regex("the frame's end waited ([0-9]+) ms")))
            << master.out;
        EXPECT_GE(std::stoi(waited[1]), 4000) << master.out;
        EXPECT_TRUE(std::regex_search(master.out, std::regex(summaryLine))) << summaryLine << "\n" << master.out;
    };
    {
        SCOPED_TRACE("a node silent from the job on");
        FakeNode node(dir / u"received.pack", [](Net::TcpSocket&) {}, ACCEPT, true);
        expectGivenUp(runMaster(frameConf(48, 1000000, 2000), dir / u"out.exr", scene.nativeUtf8()),
                      "  render node 127.0.0.1 sent nothing for 4 s after the end of the frame");
    }
    SCOPED_TRACE("a node server stopped after its first image");
    ASSERT_TRUE(startNodeServer("2017 " + DR_RENDER + "\n")) << readBytes(nodeLog);
    std::thread stopper([this] {
        if (waitForText(nodeLog, "Finished EXR dump", 60s)) {
            ::kill(nodeServer->pid(), SIGSTOP);
        }
    });
    const ProgramRun master = runMaster(frameConf(48, 1000000, 8000), dir / u"out.exr", scene.nativeUtf8());
    stopper.join();
    ::kill(nodeServer->pid(), SIGCONT);
    expectGivenUp(master, "render node 127.0.0.1: [0-9]+ pass(es)? in [0-9]+ images?; it sent nothing for 4 s");
}

// Connections the master ends itself, for what the node sent, are said with that cause, never as
// the node ending them.
TEST_F(DrMasterTest, ConnectionsTheMasterEndsItselfSayWhy) {
    const std::string dumpOf = "not an image";
    const struct {
        const char* what;
        std::string reply;
        FakeNode::Behaviour behaviour;
        std::vector<std::string> lines;
    } cases[] = {
        {"a handshake reply of 10 MB",
         std::string(10 << 20, 'x') + '\0',
         [](Net::TcpSocket&) {},
         {"render node 127.0.0.1 takes no part: the master ended the connection: its answer to the job was longer "
          "than the 65,536 bytes a message may have"}},
        {"a partial image of 2^62 bytes", ACCEPT,
         [](Net::TcpSocket& s) {
             const std::string bytes = DUMP_COMMAND + Testing::lengthBytes(std::int64_t(1) << 62);
             s.writeAll(bytes.data(), std::int64_t(bytes.size()), 5000);
         },
         {"render node 127.0.0.1 took the job, but the master ended the connection before an image of it merged: a "
          "partial image came with a malformed length"}},
        {"a partial image of -5 bytes", ACCEPT,
         [](Net::TcpSocket& s) {
             const std::string bytes = DUMP_COMMAND + Testing::lengthBytes(-5);
             s.writeAll(bytes.data(), std::int64_t(bytes.size()), 5000);
         },
         {"a partial image came with a malformed length (negative or above"}},
        {"a partial image larger than the frame's", ACCEPT,
         [](Net::TcpSocket& s) {
             const std::string bytes = DUMP_COMMAND + Testing::lengthBytes(std::int64_t(1) << 30);
             s.writeAll(bytes.data(), std::int64_t(bytes.size()), 5000);
         },
         {"the master ended the connection before an image of it merged: a partial image was longer than the "}},
        {"three images that do not merge", ACCEPT,
         [&dumpOf](Net::TcpSocket& s) {
             for (int i = 0; i < 3; ++i) {
                 const std::string bytes = DUMP_COMMAND + Testing::lengthBytes(std::int64_t(dumpOf.size())) + dumpOf;
                 s.writeAll(bytes.data(), std::int64_t(bytes.size()), 5000);
             }
         },
         {"render node 127.0.0.1 took no part: none of the 3 images it sent merged into the frame"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRun master;
        {
            FakeNode node(dir / u"received.pack", c.behaviour, c.reply);
            master = runMaster(frameConf(48, 1000000, 2500), dir / u"out.exr", scene.nativeUtf8());
        }
        EXPECT_EQ(master.code, 0) << master.out << master.err;
        for (const std::string& line : c.lines) {
            EXPECT_NE((master.out + master.err).find(line), std::string::npos) << line << "\n" << master.out << master.err;
        }
        for (const char* wrong : {"AllowedMasters", "ended the connection before it sent an image",
                                  "took no part (it sent no image)"}) {
            EXPECT_EQ((master.out + master.err).find(wrong), std::string::npos) << wrong << "\n" << master.out << master.err;
        }
    }
}

// A second Ctrl-C while the master waits for the nodes' last images ends it at once and takes the
// pack with its folder.
TEST_F(DrMasterTest, ASecondInterruptWhileWaitingForTheLastImagesLeavesNoTemporaryFolder) {
    FakeNode node(dir / u"received.pack", [](Net::TcpSocket&) {}, ACCEPT, true);
    Testing::writeBytes(dir / u"frame.conf", frameConf(48, 1000000, 2000));
    AutoPtr<ChildProcess> master = start(DR_RENDER, {"--master", "--node", "127.0.0.1", "-c", "frame.conf", "-o",
                                                     "out.exr", scene.nativeUtf8()});
    ASSERT_TRUE(waitForText(outFile, "waiting up to", 60s)) << readBytes(outFile) << readBytes(errFile);
    ASSERT_FALSE(std::filesystem::is_empty(temporary.nativeUtf8()));
    ::kill(master->pid(), SIGINT);
    std::this_thread::sleep_for(200ms);
    ::kill(master->pid(), SIGINT);
    const Optional<int> code = master->wait(int(std::chrono::milliseconds(Testing::allowedTime(20s)).count()));
    EXPECT_EQ(code.getOr(-1), 130) << readBytes(outFile) << readBytes(errFile);
    EXPECT_NE(readBytes(errFile).find("Interrupted again by SIGINT: ending at once"), std::string::npos)
        << readBytes(errFile);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(temporary.nativeUtf8())) {
        left.push_back(entry.path().string());
    }
    EXPECT_TRUE(left.empty()) << left.front();
}

/// The node role's renderers with a node server played by this process on the loopback port:
/// each renderer gets a dump folder of its own, which it fills with its partial images.
class DrNodeRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        pack = dir / u"scene.pack";
        // The end command ends the renders; their time limit only bounds them, long enough that a
        // pass completes on a machine busy with every test at once.
        Testing::writeBytes(pack, Testing::samplePack(FilePath(VELMIX_SOURCE_DIR "/samples/cornell"), "cornell.scn",
                                                      frameConf(48, 1000000, 60000), {}));
    }

    /// Starts count renderers together, just after the wall clock's second began, and serves
    /// each until it has ended (once its dump folder is ready: by default, holds an image); the
    /// dump folder of each.
    std::vector<FilePath> renderAll(int count, const std::function<bool(const FilePath&)>& ready = hasAnImage) {
        Net::TcpServer server(Net::Endpoint{Net::Endpoint::LOOPBACK, 19667});
        EXPECT_TRUE(server.isOk());
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        std::this_thread::sleep_for(1000ms - std::chrono::duration_cast<std::chrono::milliseconds>(now) % 1000ms + 20ms);
        std::vector<AutoPtr<ChildProcess>> renderers;
        for (int i = 0; i < count; ++i) {
            ChildProcessOptions options;
            options.program = FilePath(String::fromUtf8(DR_RENDER));
            options.arguments.push(pack.nativeStr());
            options.environment.push({u"VelmixDrSlave", u"SlaveMode"});
            options.environment.push({u"VELMIX_DEVELOPMENT", u"0"});
            options.outputFile = dir.path() / String::fromUtf8("renderer-" + std::to_string(i) + ".txt");
            options.workingDirectory = dir.path();
            renderers.push_back(ChildProcess::start(options));
        }
        std::vector<FilePath> folders;
        std::vector<AutoPtr<Net::TcpSocket>> connections;
        for (int i = 0; i < count; ++i) {
            AutoPtr<Net::TcpSocket> socket = server.accept(int(std::chrono::milliseconds(Testing::allowedTime(30s)).count()));
            EXPECT_TRUE(socket);
            if (!socket) {
                break;
            }
            folders.push_back(dir.path() / String::fromUtf8("dumps-" + std::to_string(i)));
            Io::createDirs(folders.back());
            Net::sendText(*socket, u"<VelmixDrLocal><HandshakeResponse>ok</HandshakeResponse><DumpFilename>" +
                                       folders.back().nativeStr() + u"</DumpFilename></VelmixDrLocal>",
                          5000);
            connections.push_back(std::move(socket));
        }
        // A renderer renders until the end command, which comes once each has sent an image.
        for (const FilePath& folder : folders) {
            const auto end = Clock::now() + Testing::allowedTime(60s);
            while (!ready(folder) && Clock::now() < end) {
                std::this_thread::sleep_for(50ms);
            }
        }
        for (AutoPtr<Net::TcpSocket>& socket : connections) {
            Net::sendText(*socket, u"<VelmixDrCommand><Command>EndRender</Command></VelmixDrCommand>", 5000);
        }
        for (AutoPtr<ChildProcess>& renderer : renderers) {
            EXPECT_EQ(renderer->wait(int(std::chrono::milliseconds(Testing::allowedTime(120s)).count())).getOr(-1), 0);
        }
        return folders;
    }

    static bool hasAnImage(const FilePath& folder) { return !dumpNumbers(folder).empty(); }

    /// The passes that the statistics of a partial image carry in its metadata; none for an image
    /// being written.
    static Optional<std::uint64_t> passesOf(const FilePath& file) {
        try {
            Imf::InputFile exr(file.nativeUtf8().c_str());
            const auto* metadata = exr.header().findTypedAttribute<Imf::StringAttribute>("velmix.customMetadata");
            if (!metadata) {
                return Optional<std::uint64_t>();
            }
            const Optional<IFrameBuffer::ExrStats> stats =
                IFrameBuffer::ExrStats::parse(String::fromUtf8(metadata->value()));
            return stats.hasValue() ? Optional<std::uint64_t>(stats->passes) : Optional<std::uint64_t>();
        } catch (const std::exception&) {
            return Optional<std::uint64_t>();
        }
    }

    static FilePath dumpFile(const FilePath& folder, int number) {
        return folder / String::fromUtf8("dump" + std::to_string(number) + ".exr");
    }

    /// The numbers of a folder's partial images, in order.
    static std::vector<int> dumpNumbers(const FilePath& folder) {
        std::vector<int> numbers;
        for (const auto& entry : std::filesystem::directory_iterator(folder.nativeUtf8())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("dump", 0) == 0 && name.size() > 8 && name.substr(name.size() - 4) == ".exr") {
                numbers.push_back(std::stoi(name.substr(4, name.size() - 8)));
            }
        }
        std::sort(numbers.begin(), numbers.end());
        return numbers;
    }

    TestDirectory dir;
    FilePath pack;
};

// Renderers a node server starts in the same second begin their band cycles apart.
TEST_F(DrNodeRendererTest, RenderersStartedInTheSameSecondBeginTheirImagesApart) {
    const std::vector<FilePath> folders = renderAll(4);
    ASSERT_EQ(folders.size(), 4u);
    std::vector<int> firsts;
    for (const FilePath& folder : folders) {
        const std::vector<int> numbers = dumpNumbers(folder);
        ASSERT_FALSE(numbers.empty()) << folder.nativeUtf8();
        firsts.push_back(numbers.front());
    }
    EXPECT_FALSE(std::all_of(firsts.begin(), firsts.end(), [&](int n) { return n == firsts[0]; }))
        << "every renderer began at image " << firsts[0];
}

// The header of a partial image counts the passes its statistics carry. The renderer ends once
// it has sent an image with passes (a slow build's first images may hold none yet).
TEST_F(DrNodeRendererTest, APartialImageCountsItsPassesInItsHeader) {
    const std::vector<FilePath> folders = renderAll(1, [](const FilePath& folder) {
        for (const int number : dumpNumbers(folder)) {
            const Optional<std::uint64_t> passes = passesOf(dumpFile(folder, number));
            if (passes.hasValue() && passes.get() > 0) {
                return true;
            }
        }
        return false;
    });
    ASSERT_EQ(folders.size(), 1u);
    int withPasses = 0;
    for (const int number : dumpNumbers(folders[0])) {
        const FilePath file = dumpFile(folders[0], number);
        Imf::InputFile exr(file.nativeUtf8().c_str());
        const auto* metadata = exr.header().findTypedAttribute<Imf::StringAttribute>("velmix.customMetadata");
        const auto* passes = exr.header().findTypedAttribute<Imf::IntAttribute>("velmix.stats.passes");
        ASSERT_TRUE(metadata && passes);
        const Optional<IFrameBuffer::ExrStats> stats = IFrameBuffer::ExrStats::parse(String::fromUtf8(metadata->value()));
        ASSERT_TRUE(stats.hasValue()) << metadata->value();
        if (stats->passes > 0) {
            ++withPasses;
            EXPECT_GE(std::uint64_t(passes->value()), stats->passes) << file.nativeUtf8();
        }
    }
    EXPECT_GT(withPasses, 0);
}

} // namespace
} // namespace Velmix
