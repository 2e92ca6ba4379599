// Distributed rendering between machines: a master and node servers, each in a network namespace
// of its own joined by a bridge, with the fixed ports and broadcast discovery; and a table of
// hostile peers, played by this process as one more machine of the lab.

#include "base/geometry/Bitmap.h"
#include "base/geometry/Rgb.h"
#include "base/image/Image.h"
#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "base/platform/net/Framing.h"
#include "base/platform/net/NetworkLab.h"
#include "base/platform/net/SocketTesting.h"
#include "base/system/TestTiming.h"
#include "core/api/IFrameBuffer.h"
#include "nodeserver/testing/DrFrameTesting.h"
#include "nodeserver/testing/NodeServerTesting.h"
#include "standalone/PackFileTesting.h"
#include "standalone/PackFileVfs.h"

#include <gtest/gtest.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfStringAttribute.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <signal.h>
#include <thread>

namespace Velmix {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Testing::NetworkLab;
using Testing::summaryPasses;
using Testing::waitForSentPasses;
using Testing::readBytes;
using Testing::waitForText;

/// The time a master's run (or the render alone) may take in the release build.
constexpr std::chrono::seconds MASTER_LIMIT(180);
/// Passes of a frame that nodes must take part in: long enough on two workers (about 8 s on an
/// idle machine) for node servers to start their renderers and send passes however loaded the
/// machine is (at 48 the master finished alone now and then while the suite loaded it).
constexpr int SHARED_FRAME_PASSES = 192;

/// The Cornell box, small, with the frame's limits and two workers per machine, and without the
/// render stamp (its text differs from render to render); extra settings follow, overriding. Its
/// sphere and block are diffuse here: caustics would make the image too noisy to compare two
/// renders of it.
std::string scenePack(int passes, int timeLimitMs, const std::string& extra = "") {
    const std::string conf = "int image.width = 48\nint image.height = 48\nint progressive.passLimit = " +
                             std::to_string(passes) + "\nint progressive.timeLimit = " + std::to_string(timeLimitMs) +
                             "\nint shading.primarySolver = 0\nint shading.secondarySolver = 0\n"
                             "int system.numThreads = 2\nbool adaptivity.enable = false\nbool renderstamp.use = false\n" + extra;
    std::string materials = Testing::readBytes(FilePath(VELMIX_SOURCE_DIR "/samples/cornell/cornell.mtl"));
    for (const char* name : {"\"glass\"", "\"metal\""}) {
        const std::size_t start = materials.find(std::string("<materialDefinition name=") + name);
        const std::size_t end = materials.find("</materialDefinition>", start);
        materials.replace(start, end - start,
                          std::string("<materialDefinition name=") + name +
                              "><material class=\"native\"><diffuse>0.5 0.5 0.5</diffuse></material>");
    }
    return Testing::samplePack(FilePath(VELMIX_SOURCE_DIR "/samples/cornell"), "cornell.scn", conf,
                               {{"cornell.mtl", materials}});
}

/// Means of the image's strips of 6 rows (from the top).
std::vector<Rgb> stripMeans(const FilePath& exr) {
    Bitmap<Rgb, 1> colour;
    loadImage(exr, colour, nullptr);
    std::vector<Rgb> means;
    const int w = colour.getWidth();
    const int h = colour.getHeight();
    for (int top = 0; top + 6 <= h; top += 6) {
        double sum[3] = {0, 0, 0};
        for (int y = top; y < top + 6; ++y) {
            for (int x = 0; x < w; ++x) {
                const Rgb c = colour(x, y);
                sum[0] += c.r();
                sum[1] += c.g();
                sum[2] += c.b();
            }
        }
        const double n = 6.0 * w;
        means.push_back(Rgb(float(sum[0] / n), float(sum[1] / n), float(sum[2] / n)));
    }
    return means;
}

/// The two images agree within the noise of their renders: the whole image within 4 %, every
/// strip within 8 % (single renders of this scene with different seeds differ by 1 to 2 % in a
/// strip). A band merged in the wrong rows moves the light's strip; samples lost or merged twice
/// shift the whole image. The mean over many pixels is held far closer by the test of it below.
void expectSameWithinNoise(const FilePath& a, const FilePath& b) {
    Testing::expectStripsWithinNoise(stripMeans(a), stripMeans(b), 1.0);
}

class DrNetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        pack = dir / u"scene.pack";
        Testing::writeBytes(pack, scenePack(48, 0));
        scene = pack;
        masterFolder = dir.path();
    }

    /// Starts a node server without window in a new peer, with VelmixDrRender as its renderer; its
    /// data folder under the test's.
    int startNode() {
        const std::string configuration = "2017 " + std::string(VELMIX_DR_RENDER_EXE) + "\n";
        return startNodeWith(&configuration);
    }
    /// The same with the configuration given (none: the node server writes its default one).
    int startNodeWith(const std::string* configuration) {
        const int peer = lab.addPeer();
        Testing::LabNode node = Testing::startNodeServerWithConfig(
            lab, peer, dir.path() / String::fromUtf8("node" + std::to_string(peer)), FilePath(u"" VELMIX_GANTREL_EXE),
            configuration);
        EXPECT_TRUE(node.started) << readBytes(node.output);
        nodes.push_back(std::move(node.process));
        logs.push_back(node.log);
        return peer;
    }

    /// The Cornell box of scenePack exported by Velmix as a user's scene would be, into the
    /// folder "export" (scene.scn, its settings and material files, its meshes); extra settings
    /// are added to its settings file. Its scene file.
    FilePath exportScene(int passes, const std::string& extra = "") {
        const FilePath source = dir / u"source";
        Testing::writeBytes(pack, scenePack(passes, 0));
        const PackFileVfs vfs(pack);
        for (const auto& [name, entry] : vfs.entries()) {
            AutoPtr<Io::SeekableBinaryInputStream> in = vfs.openForReading(FilePath(name));
            std::string bytes;
            char buffer[65536];
            for (std::int64_t n; (n = in->read(buffer, sizeof(buffer))) > 0;) {
                bytes.append(buffer, std::size_t(n));
            }
            Io::createDirs(FilePath((source / FilePath(name)).parentDirectory()));
            Testing::writeBytes(source / FilePath(name), bytes);
        }
        const FilePath folder = dir / u"export";
        Testing::writeBytes(dir / u"export.conf", "string system.sceneExportPath = " + (folder / u"scene.scn").nativeUtf8() + "\n");
        ChildProcessOptions options;
        options.program = FilePath(u"" VELMIX_STANDALONE_EXE);
        for (const String& a : {(source / u"export.scn").nativeStr(), String(u"-silent"), String(u"-c"),
                                (dir / u"export.conf").nativeStr()}) {
            options.arguments.push(a);
        }
        options.outputFile = dir / u"export.txt";
        options.workingDirectory = dir.path();
        const Optional<int> code = ChildProcess::start(options)->wait(
            int(std::chrono::milliseconds(Testing::allowedTime(std::chrono::seconds(120))).count()));
        EXPECT_EQ(code.getOr(-1), 0) << readBytes(options.outputFile);
        // The render stamp is no scene setting the export keeps: a user adds it to the settings.
        std::ofstream((folder / u"scene.conf").nativeUtf8(), std::ios::app) << "bool renderstamp.use = false\n" << extra;
        return folder / u"scene.scn";
    }

    /// Runs the master in a new peer; its exit code, output in masterOut, its time in masterTime.
    /// limit: the release build's (allowedTime).
    int runMaster(const Stack<String>& extra, const FilePath& output, std::chrono::seconds limit,
                  bool broadcastRoute = true) {
        const auto start = Clock::now();
        startMaster(extra, output, broadcastRoute);
        const Optional<int> code = master->wait(int(std::chrono::milliseconds(Testing::allowedTime(limit)).count()));
        masterTime = Clock::now() - start;
        readMaster();
        return code ? *code : -1;
    }

    /// Starts the master in a new peer (master) in masterFolder, rendering scene, its standard
    /// output to master.txt and its standard error to master-errors.txt; its peer.
    int startMaster(const Stack<String>& extra, const FilePath& output, bool broadcastRoute = true) {
        const int peer = lab.addPeer(broadcastRoute);
        for (const char16_t* file : {u"master.txt", u"master-errors.txt"}) {
            Io::removeFile(dir / file);
        }
        ChildProcessOptions options;
        options.program = FilePath(String::fromUtf8(VELMIX_DR_RENDER_EXE));
        options.arguments.push(u"--master");
        for (const String& a : extra) {
            options.arguments.push(a);
        }
        options.arguments.push(u"-o");
        options.arguments.push(output.nativeStr());
        options.arguments.push(scene.nativeStr());
        options.environment.push({u"XDG_DATA_HOME", (dir / u"master").nativeStr()});
        options.environment.push({u"VELMIX_DEVELOPMENT", u"0"});
        options.outputFile = dir / u"master.txt";
        options.errorFile = dir / u"master-errors.txt";
        options.workingDirectory = masterFolder;
        master = lab.start(peer, options);
        return peer;
    }
    /// What the master wrote: both streams, its standard error, its log file.
    void readMaster() {
        masterErrors = readBytes(dir / u"master-errors.txt");
        masterOut = readBytes(dir / u"master.txt") + masterErrors;
        masterLog = readBytes(masterFolder / u"VelmixStandalone_log.txt");
    }

    /// The scene (by default the one the master rendered) on one machine: the test's own
    /// namespace, no nodes. Held to the processor time of the master's limit on its two workers,
    /// not to the wall clock, which load stretches; its wall-clock time in aloneTime.
    void renderAlone(const FilePath& output, std::chrono::seconds limit, const FilePath& what = FilePath()) {
        ChildProcessOptions options;
        options.program = FilePath(String::fromUtf8(VELMIX_DR_RENDER_EXE));
        const FilePath source = what.isEmpty() ? scene : what;
        for (const String& a : {String(u"--master"), String(u"-o"), output.nativeStr(), source.nativeStr()}) {
            options.arguments.push(a);
        }
        options.environment.push({u"VELMIX_DEVELOPMENT", u"0"});
        options.outputFile = dir / u"alone.txt";
        options.workingDirectory = dir.path();
        const auto start = Clock::now();
        const Optional<int> code = Testing::waitWithinProcessorTime(*ChildProcess::start(options), 2 * limit);
        aloneTime = Clock::now() - start;
        ASSERT_EQ(code.getOr(-1), 0) << readBytes(options.outputFile);
    }

    /// Passes the master took from its nodes, from its last line.
    long nodePasses() const {
        const std::size_t at = masterOut.rfind("passes from nodes: ");
        return at == std::string::npos ? -1 : std::stol(masterOut.substr(at + 19));
    }

    TestDirectory dir;
    FilePath pack;
    /// What the master renders (the pack unless a test says otherwise) and its working folder.
    FilePath scene;
    FilePath masterFolder;
    NetworkLab lab;
    std::vector<AutoPtr<ChildProcess>> nodes;
    std::vector<FilePath> logs;
    AutoPtr<ChildProcess> master;
    std::string masterOut;
    std::string masterErrors;
    std::string masterLog;
    Clock::duration masterTime{};
    Clock::duration aloneTime{};
};

TEST_F(DrNetworkTest, TwoNodesFoundByDiscoveryRenderOneFrameWithTheMaster) {
    Testing::writeBytes(pack, scenePack(SHARED_FRAME_PASSES, 0));
    const int a = startNode();
    const int b = startNode();
    const FilePath merged = dir / u"merged.exr";
    ASSERT_EQ(runMaster(Stack<String>{u"--discover"}, merged, MASTER_LIMIT), 0) << masterOut;
    EXPECT_NE(masterOut.find("Found render node " + NetworkLab::address(a)), std::string::npos) << masterOut;
    EXPECT_NE(masterOut.find("Found render node " + NetworkLab::address(b)), std::string::npos) << masterOut;
    EXPECT_GT(nodePasses(), 0) << masterOut;
    for (const FilePath& log : logs) {
        const std::string text = readBytes(log);
        EXPECT_NE(text.find("Replying to discovery ping"), std::string::npos) << text;
        EXPECT_NE(text.find("DR is running"), std::string::npos) << text;
        EXPECT_TRUE(waitForText(log, "Closed loopback connection", 30s)) << readBytes(log);
    }
    const FilePath alone = dir / u"alone.exr";
    renderAlone(alone, MASTER_LIMIT);
    expectSameWithinNoise(merged, alone);
}

// As a user would on three machines: two node servers with the configuration they write
// themselves (which finds the renderer beside them), and in the folder of a scene exported by
// Velmix, a master that finds them by discovery and sends them the scene with every file it refers
// to. The frame matches a one-machine render within noise, and the summary names both nodes.
TEST_F(DrNetworkTest, NodeServersOfTheirOwnConfigurationRenderAnExportedSceneFoundByDiscovery) {
    scene = exportScene(SHARED_FRAME_PASSES);
    masterFolder = FilePath(scene.parentDirectory());
    const int a = startNodeWith(nullptr);
    const int b = startNodeWith(nullptr);
    for (const FilePath& log : logs) {
        const std::string text = readBytes(log);
        EXPECT_NE(text.find("Creating default DrConfig-1.00.txt: jobs go to " + std::string(VELMIX_DR_RENDER_EXE) +
                            " (found beside Gantrel)"),
                  std::string::npos)
            << text;
    }
    ASSERT_EQ(runMaster(Stack<String>{u"--discover"}, FilePath(u"out.exr"), MASTER_LIMIT), 0) << masterOut;
    EXPECT_NE(masterOut.find("Distributed rendering: the scene goes to the render nodes in one pack with the "),
              std::string::npos)
        << masterOut;
    EXPECT_NE(masterOut.find("Distributed rendering summary:"), std::string::npos) << masterOut;
    for (const int peer : {a, b}) {
        EXPECT_GT(summaryPasses(masterOut, NetworkLab::address(peer)), 0) << masterOut;
        EXPECT_GT(summaryPasses(masterLog, NetworkLab::address(peer)), 0) << masterLog;
    }
    EXPECT_EQ(masterOut.find("no render node took part"), std::string::npos) << masterOut;
    // The summary says how long the frame's end waited for the nodes.
    EXPECT_TRUE(std::regex_search(masterOut, std::regex("  the frame's end waited [0-9]+ ms for the nodes' last images")))
        << masterOut;
    // Every node's renderer ended in order (in the sanitizer builds: without a report).
    EXPECT_EQ(masterOut.find("reports an error"), std::string::npos) << masterOut;
    const FilePath alone = dir / u"alone.exr";
    renderAlone(alone, MASTER_LIMIT);
    expectSameWithinNoise(masterFolder / u"out.exr", alone);
}

// Every failure of a distributed frame is said, on standard error and in the log, with its reason,
// and the frame is still rendered (exit code 0): the summary leaves no doubt which nodes took part.
TEST_F(DrNetworkTest, EveryFailureIsSaidOnStandardErrorAndInTheLog) {
    struct Row {
        const char* what;
        /// The frame's time limit: long enough for what the row's nodes do.
        int frameMs;
        /// Sets the lab up; the master's arguments about nodes.
        std::function<Stack<String>()> setUp;
        bool broadcastRoute;
        /// Lines (or their starts) on the master's standard error and in its log.
        std::vector<std::string> lines;
        /// What happens meanwhile (nothing when empty).
        std::function<void()> meanwhile = nullptr;
        /// Lines of the (first) node server's log.
        std::vector<std::string> nodeLines = {};
    };
    const auto node = [this](const std::string& configuration) {
        return NetworkLab::address(startNodeWith(&configuration));
    };
    const std::string renderer = VELMIX_DR_RENDER_EXE;
    std::string address;
    const std::vector<Row> rows = {
        {"a node name that does not resolve", 2000, [] { return Stack<String>{u"--node", u"no-such-host.invalid"}; },
         true,
         {"Distributed rendering: render node no-such-host.invalid takes no part: its name does not resolve to an "
          "IPv4 address",
          "Distributed rendering: no render node took part; the frame was rendered on this machine alone"}},
        {"a machine without a node server", 2000,
         [&] {
             address = NetworkLab::address(lab.addPeer());
             return Stack<String>{u"--node", String::fromUtf8(address)};
         },
         true,
         {"takes no part: it cannot be reached (Connection refused: no node server (Gantrel) listens on TCP 19668 "
          "there)",
          "Distributed rendering: no render node took part"}},
        // The address's owner is looked for (ARP) for about 3 s.
        {"an address no machine answers", 8000, [] { return Stack<String>{u"--node", u"10.77.0.9"}; }, true,
         {"Distributed rendering: render node 10.77.0.9 takes no part: it cannot be reached (",
          "Distributed rendering: no render node took part"}},
        {"a discovery broadcast without a route", 2000, [] { return Stack<String>{u"--discover"}; }, false,
         {"Distributed rendering: the discovery broadcast (UDP port 19666) could not be sent: Network is unreachable",
          "Distributed rendering: no render node was found; the frame was rendered on this machine alone"}},
        {"a node server that does not take jobs from this master", 4000,
         [&] {
             address = node("2017 " + renderer + "\nAllowedMasters = 10.1.0.0/16\n");
             return Stack<String>{u"--node", String::fromUtf8(address)};
         },
         true,
         {"takes no part: it ended the connection without taking the job (a node server does so for a master that "
          "its AllowedMasters line leaves out)"}},
        {"a node server whose renderer cannot start", 6000,
         [&] {
             address = node("2017 /no/such/VelmixDrRender\n");
             return Stack<String>{u"--node", String::fromUtf8(address)};
         },
         true,
         {"reports an error: The render node could not start its renderer /no/such/VelmixDrRender: Cannot start "
          "/no/such/VelmixDrRender",
          "took the job but ended the connection before it sent an image (it reported: The render node could not "
          "start its renderer /no/such/VelmixDrRender: Cannot start /no/such/VelmixDrRender",
          "Distributed rendering: no render node took part"}},
        {"a node whose renderer is killed during the render", 12000,
         [&] {
             address = node("2017 " + renderer + "\n");
             return Stack<String>{u"--node", String::fromUtf8(address)};
         },
         true,
         {"reports an error: The renderer of the render node was ended by signal 9 (Killed) before it finished the "
          "frame",
          "left during the render: the connection ended after "},
         [&] {
             if (waitForText(logs.back(), "Finished EXR dump", 60s)) {
                 const FilePath data = FilePath(logs.back().parentDirectory());
                 if (const pid_t pid = Testing::processWorkingIn(data, "VelmixDrRender")) {
                     ::kill(pid, SIGKILL);
                 }
             }
         },
         {"The job failed: the renderer was ended by signal 9 (Killed) before it finished the frame"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        logs.clear();
        Testing::writeBytes(pack, scenePack(1000000, row.frameMs));
        const Stack<String> arguments = row.setUp();
        Io::removeFile(masterFolder / u"VelmixStandalone_log.txt");
        std::thread meanwhile(row.meanwhile ? row.meanwhile : [] {});
        const int code = runMaster(arguments, dir / u"merged.exr", MASTER_LIMIT, row.broadcastRoute);
        meanwhile.join();
        EXPECT_EQ(code, 0) << masterOut;
        for (const std::string& line : row.lines) {
            EXPECT_NE(masterErrors.find(line), std::string::npos) << line << "\n" << masterOut;
            EXPECT_NE(masterLog.find(line), std::string::npos) << line << "\n" << masterLog;
        }
        EXPECT_NE(masterOut.find("Distributed rendering summary:"), std::string::npos) << masterOut;
        // A node's error is its text, not escaped markup.
        EXPECT_EQ(masterOut.find("&lt;"), std::string::npos) << masterOut;
        for (const std::string& line : row.nodeLines) {
            EXPECT_TRUE(waitForText(logs.at(0), line, 30s)) << line << "\n" << readBytes(logs.at(0));
        }
        if (!row.nodeLines.empty()) {
            EXPECT_EQ(readBytes(logs.at(0)).find("DR is finished"), std::string::npos);
        }
    }
}

TEST_F(DrNetworkTest, ANodeKilledMidRenderCostsOnlyItsShare) {
    // A pass limit, so that load on the machine changes the time but not the noise.
    const int a = startNode();
    // The node keeps a copy of each image it sent, so that the test sees what they held.
    const std::string retaining = "2017 " + std::string(VELMIX_DR_RENDER_EXE) + "\nRetainEXR = true\n";
    const int b = startNodeWith(&retaining);
    const FilePath data = FilePath(logs[1].parentDirectory());
    const FilePath merged = dir / u"merged.exr";
    // The node must go mid-render. On a loaded machine its first image with passes can come only
    // as the frame ends; the frame is then rendered again with four times the passes.
    int passes = 1920;
    bool killedMidFrame = false;
    bool rendererLeft = false;
    int code = -1;
    for (int attempt = 0; attempt < 3 && !killedMidFrame; ++attempt) {
        if (attempt > 0) {
            passes *= 4;
        }
        std::error_code ignored;
        std::filesystem::remove_all((data / u"retainedImages").nativeUtf8(), ignored);
        Testing::writeBytes(pack, scenePack(passes, 0));
        std::atomic<bool> masterEnded{false};
        std::thread killer([&] {
            // Once the node has sent an image that holds passes (its first may hold none: its
            // render can start just before an image is due), it goes away without a word; not
            // once the master's frame has ended and waits for the last images.
            if (waitForSentPasses(data / u"retainedImages/", 60s, &masterEnded) &&
                Testing::processWorkingIn(data, "VelmixDrRender") &&
                (readBytes(dir / u"master.txt") + readBytes(dir / u"master-errors.txt")).find("for the last images of render node") ==
                    std::string::npos) {
                ::kill(nodes[1]->pid(), SIGKILL);
                killedMidFrame = true;
                // Its renderer goes with it instead of rendering on for nobody.
                const auto end = Clock::now() + Testing::allowedTime(10s);
                while (Testing::processWorkingIn(data, "VelmixDrRender") && Clock::now() < end) {
                    std::this_thread::sleep_for(50ms);
                }
                rendererLeft = !Testing::processWorkingIn(data, "VelmixDrRender");
            }
        });
        code = runMaster(Stack<String>{u"--node", String::fromUtf8(NetworkLab::address(a)), u"--node",
                                       String::fromUtf8(NetworkLab::address(b))},
                         merged, MASTER_LIMIT);
        masterEnded = true;
        killer.join();
        ASSERT_EQ(code, 0) << masterOut;
    }
    ASSERT_TRUE(killedMidFrame) << "the frame of " << passes << " passes ended before the node sent an image with passes\n"
                                << masterOut;
    EXPECT_TRUE(rendererLeft);
    EXPECT_GT(nodePasses(), 0) << masterOut;
    // The lost node is said as it goes, and the summary gives what each node sent.
    const std::string lost = "Distributed rendering: render node " + NetworkLab::address(b) +
                             " left during the render: the connection ended after ";
    EXPECT_NE(masterErrors.find(lost), std::string::npos) << masterOut;
    EXPECT_NE(masterLog.find(lost), std::string::npos) << masterLog;
    EXPECT_GT(summaryPasses(masterOut, NetworkLab::address(a)), 0) << masterOut;
    EXPECT_GT(summaryPasses(masterOut, NetworkLab::address(b)), 0) << masterOut;
    // The reference renders half the passes: its noise stays far inside the comparison's
    // tolerance, and twice its time stands for all of them rendered alone.
    const FilePath half = dir / u"alone.pack";
    Testing::writeBytes(half, scenePack(passes / 2, 0));
    const FilePath alone = dir / u"alone.exr";
    renderAlone(alone, MASTER_LIMIT, half);
    expectSameWithinNoise(merged, alone);
    // The master renders its passes and ends: the lost node holds nothing up. Measured against
    // the same passes rendered alone on the same machine, so that load stretches both; a master
    // that waited for the lost node would wait out a connection time-out beyond this.
    const Clock::duration allAlone = 2 * aloneTime;
    EXPECT_LT(masterTime, 2 * allAlone + 30s)
        << std::chrono::duration<double>(masterTime).count() << " s with the nodes, "
        << std::chrono::duration<double>(allAlone).count() << " s alone (twice the half)";
}

// The merged image of a few passes over many pixels against a one-machine render of the same
// passes: their means agree within 0.1 %, and the noise of the difference, measured from the two
// images, is at most a quarter of that, so that a bias of 0.2 % (a node's samples counted twice
// or weighted wrongly, a pass repeated on every machine) fails. The light's rows are left out:
// with a few samples a pixel its edges are too noisy for this (the strips of the tests above
// show where its bands go); one bounce is enough light for the rest.
TEST_F(DrNetworkTest, MergedImageHasTheMeanOfAOneMachineRender) {
    // Without adaptive sampling; and with it, where every machine places its samples by its own
    // estimate of the noise (enough passes for several updates and images on every node).
    const struct {
        int size;
        int passes;
        bool adaptivity;
    } cases[] = {{480, 4, false}, {240, 24, true}};
    const int a = startNode();
    const int b = startNode();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " x " << c.size << ", " << c.passes << " passes, adaptivity "
                                        << c.adaptivity);
        Testing::writeBytes(pack, scenePack(c.passes, 0,
                                            "int image.width = " + std::to_string(c.size) + "\nint image.height = " +
                                                std::to_string(c.size) + "\nint shading.maxRayDepth = 2\n" +
                                                "bool adaptivity.enable = " + (c.adaptivity ? "true" : "false") +
                                                "\n"));
        const FilePath merged = dir / u"merged.exr";
        ASSERT_EQ(runMaster(Stack<String>{u"--node", String::fromUtf8(NetworkLab::address(a)), u"--node",
                                          String::fromUtf8(NetworkLab::address(b))},
                            merged, 300s),
                  0)
            << masterOut;
        EXPECT_GT(nodePasses(), 0) << masterOut;
        const FilePath alone = dir / u"alone.exr";
        renderAlone(alone, 300s);

        Bitmap<Rgb, 1> m;
        Bitmap<Rgb, 1> o;
        loadImage(merged, m, nullptr);
        loadImage(alone, o, nullptr);
        const int SIZE = c.size;
        ASSERT_EQ(m.getWidth(), SIZE);
        ASSERT_EQ(o.getWidth(), SIZE);
        // Pixels are estimated apart from each other: the mean difference has the variance of one
        // pixel's difference over the pixel count.
        double sumMerged = 0.0;
        double sumAlone = 0.0;
        double sumSquares = 0.0;
        int n = 0;
        for (int y = 0; y < SIZE; ++y) {
            if (y > SIZE * 8 / 100 && y < SIZE * 22 / 100) {
                continue;
            }
            for (int x = 0; x < SIZE; ++x) {
                const double vm = (double(m(x, y).r()) + m(x, y).g() + m(x, y).b()) / 3.0;
                const double vo = (double(o(x, y).r()) + o(x, y).g() + o(x, y).b()) / 3.0;
                sumMerged += vm;
                sumAlone += vo;
                sumSquares += (vm - vo) * (vm - vo);
                ++n;
            }
        }
        const double difference = (sumMerged - sumAlone) / n;
        const double standardError = std::sqrt((sumSquares / n - difference * difference) / n);
        const double mean = sumAlone / n;
        ASSERT_GT(mean, 0.01);
        EXPECT_LT(standardError / mean, 0.00025);
        EXPECT_LT(std::fabs(difference) / mean, 0.001)
            << "merged " << sumMerged / n << ", one machine " << mean << ", standard error " << standardError;
    }
}

/// The master's node handlers (threads named "_VELMIX_DR_Handler", cut to 15 bytes) in a process.
int handlerThreads(pid_t pid) {
    int count = 0;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name == "_VELMIX_DR_Hand" ? 1 : 0;
    }
    return count;
}

/// Text that would drive a terminal (title, clear screen, bell) and forge a log line.
std::string terminalTrap() {
    std::string text;
    while (text.size() < 900) {
        text += "\x1b]0;owned\x07\x1b[2J\r\n2016-07-26 14:03:05   Accepted remote connection from forged ";
    }
    return text;
}

/// A hostile machine of the lab: threads of this process at 10.77.0.2 (and, for a flood of
/// discovery replies, at 150 more addresses from 10.77.0.100 on). Every behaviour runs until the
/// object goes.
class Hostile {
public:
    static constexpr std::uint32_t ADDRESS = 0x0A4D0002u;

    explicit Hostile(NetworkLab& lab) : m_lab(lab) { lab.joinHere("10.77.0.2"); }
    ~Hostile() {
        m_stop.store(true);
        for (std::thread& t : m_threads) {
            t.join();
        }
    }

    /// Connections to the node's master port that never say a word: up to 10,000, the latest
    /// 2,000 of them kept open.
    void idleConnections(const std::string& node) {
        const Net::Endpoint target = endpoint(node, 19668);
        spawn([this, target] {
            std::deque<AutoPtr<Net::TcpSocket>> open;
            for (int i = 0; i < 10000 && !m_stop.load(); ++i) {
                if (AutoPtr<Net::TcpSocket> s = Net::TcpSocket::connect(target, 1000)) {
                    open.push_back(std::move(s));
                }
                if (open.size() > 2000) {
                    open.pop_front();
                }
            }
            while (!m_stop.load()) {
                std::this_thread::sleep_for(100ms);
            }
        });
        // The idle connections come first.
        std::this_thread::sleep_for(2s);
    }

    /// A master whose handshake the node accepts and which then sends its scene's length and one
    /// byte a second, each well within the node's wait for it. Returns once the node took it.
    void tricklingScene(const std::string& node) {
        AutoPtr<Net::TcpSocket> socket = Net::TcpSocket::connect(endpoint(node, 19668), 5000);
        ASSERT_TRUE(socket);
        ASSERT_TRUE(
            Net::sendText(*socket,
                          u"<VelmixDrRemote><HandshakeInit>init</HandshakeInit><FrameName>0</FrameName>"
                          u"<HostVersion>Max2017</HostVersion><CameraName></CameraName></VelmixDrRemote>",
                          5000));
        String reply;
        ASSERT_EQ(Net::receiveText(*socket, reply, 20000, 20000), Net::ReadResult::OK);
        const std::string length = Testing::lengthBytes(100000);
        ASSERT_TRUE(socket->writeAll(length.data(), 8, 5000));
        spawn([this, socket = std::shared_ptr<Net::TcpSocket>(socket.release())] {
            while (!m_stop.load() && socket->writeAll("s", 1, 1000)) {
                std::this_thread::sleep_for(1s);
            }
        });
    }

    /// Bogus masters whose texts would drive a terminal and forge log lines: 1,000 connections.
    void bogusTexts(const std::string& node) {
        const Net::Endpoint target = endpoint(node, 19668);
        spawn([this, target] {
            const std::string text = terminalTrap() + '\0';
            for (int i = 0; i < 1000 && !m_stop.load(); ++i) {
                if (AutoPtr<Net::TcpSocket> s = Net::TcpSocket::connect(target, 1000)) {
                    s->writeAll(text.data(), std::int64_t(text.size()), 1000);
                }
            }
        });
    }

    enum class NodeMode {
        /// Never answers the handshake.
        SILENT,
        /// Takes the job, then sends a dump's command and length and one byte a second.
        TRICKLING_DUMP,
        /// Takes the job, then sends 3,000 messages that would drive a terminal.
        MESSAGES,
    };
    /// A node server at 10.77.0.2 that misbehaves so.
    void actAsNode(NodeMode mode) {
        auto server = std::make_shared<Net::TcpServer>(Net::Endpoint{ADDRESS, 19668});
        ASSERT_TRUE(server->isOk());
        spawn([this, server, mode] {
            AutoPtr<Net::TcpSocket> socket;
            while (!socket && !m_stop.load()) {
                socket = server->accept(200);
            }
            String handshake;
            if (!socket || Net::receiveText(*socket, handshake, 10000, 10000) != Net::ReadResult::OK) {
                return;
            }
            if (mode == NodeMode::SILENT) {
                waitForTheEnd(*socket);
                return;
            }
            Net::sendText(
                *socket, u"<VelmixDrRemote><HandshakeResponse>ok</HandshakeResponse></VelmixDrRemote>", 5000);
            TestDirectory scratch;
            if (Net::receiveFile(*socket, scratch / u"scene", 1 << 30, 10000, 10000) != Net::ReadResult::OK) {
                return;
            }
            if (mode == NodeMode::TRICKLING_DUMP) {
                const std::string head =
                    std::string("<VelmixDrCommand><Command>DumpExr</Command></VelmixDrCommand>") + '\0' +
                    Testing::lengthBytes(100000);
                socket->writeAll(head.data(), std::int64_t(head.size()), 5000);
                while (!m_stop.load() && socket->writeAll("d", 1, 1000)) {
                    std::this_thread::sleep_for(1s);
                }
                return;
            }
            const std::string message = "<VelmixDrMessage>" + terminalTrap() + "</VelmixDrMessage>" + '\0';
            for (int i = 0; i < 3000 && socket->writeAll(message.data(), std::int64_t(message.size()), 5000);
                 ++i) {
            }
            waitForTheEnd(*socket);
        });
    }

    /// Answers every discovery request from 150 addresses (10.77.0.100 to 10.77.0.249), again and
    /// again: about 20,000 replies in the first seconds.
    void floodDiscovery() {
        auto listener = std::make_shared<Net::UdpSocket>();
        ASSERT_TRUE(listener->bind(Net::Endpoint{Net::Endpoint::ANY, 19666}));
        auto senders = std::make_shared<std::vector<AutoPtr<Net::UdpSocket>>>();
        for (int i = 0; i < 150; ++i) {
            const std::string address = "10.77.0." + std::to_string(100 + i);
            m_lab.joinHere(address);
            senders->push_back(AutoPtr<Net::UdpSocket>(new Net::UdpSocket()));
            ASSERT_TRUE(senders->back()->bind(endpoint(address, 0)));
        }
        spawn([this, listener, senders] {
            const std::string ok =
                std::string("<VelmixDrDiscovery><Reply>ok</Reply></VelmixDrDiscovery>") + '\0';
            Optional<Net::Endpoint> master;
            while (!m_stop.load()) {
                char buffer[256] = {};
                Net::Endpoint from;
                if (listener->receiveFrom(buffer, 255, from, master ? 0 : 100) > 0 &&
                    std::string(buffer).find("Request") != std::string::npos) {
                    master = from;
                }
                for (std::size_t i = 0; master && i < senders->size(); ++i) {
                    (*senders)[i]->sendTo(ok.data(), int(ok.size()), *master);
                }
                std::this_thread::sleep_for(5ms);
            }
        });
    }

private:
    static Net::Endpoint endpoint(const std::string& address, std::uint16_t port) {
        return *Net::Endpoint::resolve(String::fromUtf8(address), port);
    }
    void spawn(std::function<void()> f) { m_threads.emplace_back(std::move(f)); }
    /// Reads whatever comes until the peer closes the connection or the object goes.
    void waitForTheEnd(Net::TcpSocket& socket) {
        char buffer[4096];
        while (!m_stop.load() && socket.readSome(buffer, sizeof(buffer), 200) >= 0) {
        }
    }

    NetworkLab& m_lab;
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

/// One way of misbehaving, and what must hold all the same.
struct HostileRow {
    const char* name;
    /// The master's frame (its time limit).
    int frameMs;
    /// A node server the master uses; its address is given to misbehave.
    bool realNode = false;
    /// The master also uses the hostile machine as a node.
    bool hostileNode = false;
    bool discover = false;
    std::function<void(Hostile&, const std::string& realNode)> misbehave;
    /// The real node serves the master within this many seconds of its start (0: not checked).
    int servedWithinS = 0;
    /// The master's frame, and the program, end within this many seconds of its start.
    int masterWithinS = 0;
    std::vector<std::string> masterLines = {};
    std::vector<std::string> nodeLines = {};
    /// The master's node handlers at most (0: not checked).
    int maxHandlers = 0;
};

std::ostream& operator<<(std::ostream& out, const HostileRow& row) {
    return out << row.name;
}

const HostileRow HOSTILE_ROWS[] = {
    {.name = "IdleConnections",
     .frameMs = 12000,
     .realNode = true,
     .misbehave = [](Hostile& h, const std::string& node) { h.idleConnections(node); },
     .servedWithinS = 15,
     .masterWithinS = 90},
    // The node cuts the scene off when it falls behind the pace (10 s plus 256 KiB/s).
    {.name = "TricklingScene",
     .frameMs = 30000,
     .realNode = true,
     .misbehave = [](Hostile& h, const std::string& node) { h.tricklingScene(node); },
     .servedWithinS = 40,
     .masterWithinS = 120,
     .nodeLines = {"Receiving the scene failed"}},
    {.name = "SilentNode",
     .frameMs = 4000,
     .hostileNode = true,
     .misbehave = [](Hostile& h, const std::string&) { h.actAsNode(Hostile::NodeMode::SILENT); },
     .masterWithinS = 45,
     .masterLines = {"Distributed rendering: render node 10.77.0.2 had not taken the job; it is left out"}},
    // 30 s for the last images of a frame this small.
    {.name = "TricklingDump",
     .frameMs = 4000,
     .hostileNode = true,
     .misbehave = [](Hostile& h, const std::string&) { h.actAsNode(Hostile::NodeMode::TRICKLING_DUMP); },
     .masterWithinS = 80,
     .masterLines = {"Distributed rendering: waiting up to 30 s for the last images of render node 10.77.0.2",
                     "Distributed rendering: gave up waiting for render node 10.77.0.2; its last images are "
                     "left out"}},
    {.name = "ControlCharacters",
     .frameMs = 10000,
     .realNode = true,
     .hostileNode = true,
     .misbehave =
         [](Hostile& h, const std::string& node) {
             h.bogusTexts(node);
             h.actAsNode(Hostile::NodeMode::MESSAGES);
         },
     .servedWithinS = 15,
     .masterWithinS = 90,
     .masterLines =
         {"Render node 10.77.0.2 sends more messages than the log takes: further ones are left out "
          "for a while"},
     .nodeLines = {"Too many lines about 10.77.0.2: further ones are left out of the log for a while"}},
    // 64 nodes from the discovery before the frame, 64 more from its search, and the real one.
    {.name = "DiscoveryFlood",
     .frameMs = 12000,
     .realNode = true,
     .discover = true,
     .misbehave = [](Hostile& h, const std::string&) { h.floodDiscovery(); },
     .servedWithinS = 20,
     .masterWithinS = 90,
     .maxHandlers = 64 * 2 + 1},
};

class DrHostilePeerTest : public DrNetworkTest, public ::testing::WithParamInterface<HostileRow> {};

TEST_P(DrHostilePeerTest, TheRealMasterIsServedAndItsFrameEndsInTime) {
    const HostileRow& row = GetParam();
    Testing::writeBytes(pack, scenePack(1000000, row.frameMs));
    Hostile hostile(lab);
    Stack<String> nodesOfMaster;
    std::string realNode;
    if (row.realNode) {
        realNode = NetworkLab::address(startNode());
        nodesOfMaster.push(u"--node");
        nodesOfMaster.push(String::fromUtf8(realNode));
    }
    if (row.hostileNode) {
        nodesOfMaster.push(u"--node");
        nodesOfMaster.push(u"10.77.0.2");
    }
    if (row.discover) {
        nodesOfMaster.push(u"--discover");
    }
    row.misbehave(hostile, realNode);
    ASSERT_FALSE(HasFatalFailure());

    const auto start = Clock::now();
    const std::string masterAddress = NetworkLab::address(startMaster(nodesOfMaster, dir / u"merged.exr"));
    Optional<Clock::duration> served;
    int handlers = 0;
    Optional<int> code;
    while (!(code = master->wait(100)) &&
           Clock::now() - start < std::chrono::seconds(row.masterWithinS + 60)) {
        handlers = std::max(handlers, handlerThreads(master->pid()));
        if (row.realNode && !served &&
            readBytes(logs[0]).find("Accepted remote connection from " + masterAddress) !=
                std::string::npos) {
            served = Clock::now() - start;
        }
    }
    const Clock::duration took = Clock::now() - start;
    readMaster();
    ASSERT_TRUE(code.hasValue()) << "the master did not end\n" << masterOut;
    EXPECT_EQ(*code, 0) << masterOut;
    EXPECT_LT(took, std::chrono::seconds(row.masterWithinS)) << masterOut;
    if (row.servedWithinS > 0) {
        ASSERT_TRUE(served.hasValue()) << readBytes(logs[0]);
        EXPECT_LT(*served, std::chrono::seconds(row.servedWithinS));
        EXPECT_GT(nodePasses(), 0) << masterOut;
    }
    if (row.maxHandlers > 0) {
        EXPECT_LE(handlers, row.maxHandlers);
    }
    for (const std::string& line : row.masterLines) {
        EXPECT_NE(masterOut.find(line), std::string::npos) << line << "\n" << masterOut;
    }
    const std::string nodeLog = row.realNode ? readBytes(logs[0]) : std::string();
    for (const std::string& line : row.nodeLines) {
        EXPECT_NE(nodeLog.find(line), std::string::npos) << line;
    }
    // Whatever the peers sent, neither log drives a terminal, forges a line or grows without bound.
    for (const std::string* text : {static_cast<const std::string*>(&masterOut), &nodeLog}) {
        EXPECT_EQ(text->find_first_of("\x1b\x07"), std::string::npos);
        EXPECT_EQ(text->find("\n2016-07-26 14:03:05"), std::string::npos);
        EXPECT_LT(text->size(), 1000000u);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, DrHostilePeerTest, ::testing::ValuesIn(HOSTILE_ROWS),
                         [](const ::testing::TestParamInfo<HostileRow>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace Velmix
