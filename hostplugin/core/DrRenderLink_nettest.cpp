// Distributed rendering from the host between machines: the renderer plug-in inside fakehostcmd as
// the master, node servers (Gantrel) that start fakehostcmd with the plug-in as their slaves, each
// in a network namespace of its own joined by a bridge.

#include "base/geometry/Rgb.h"
#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "base/platform/net/NetworkLab.h"
#include "base/system/ChildProcess.h"
#include "base/system/TestTiming.h"
#include "core/api/IFrameBuffer.h"
#include "nodeserver/testing/DrFrameTesting.h"
#include "nodeserver/testing/NodeServerTesting.h"

#include <gtest/gtest.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfStringAttribute.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <signal.h>
#include <string>
#include <thread>
#include <vector>

namespace Velmix {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Testing::NetworkLab;
using Testing::summaryPasses;
using Testing::waitForSentPasses;
using Testing::readBytes;
using Testing::waitForText;

constexpr std::chrono::seconds RUN_LIMIT(240);

/// Means of the stored colour of the image's strips of 6 rows (from the top), read as the file
/// holds it (not divided by alpha: the alpha of a frame's edges is too noisy for that).
std::vector<Rgb> stripMeans(const FilePath& exr) {
    Imf::InputFile file(exr.nativeUtf8().c_str());
    const Imath::Box2i window = file.header().dataWindow();
    const int w = window.max.x - window.min.x + 1;
    const int h = window.max.y - window.min.y + 1;
    std::vector<float> lanes[3];
    Imf::FrameBuffer frame;
    const char* names[3] = {"R", "G", "B"};
    for (int c = 0; c < 3; ++c) {
        lanes[c].resize(std::size_t(w) * std::size_t(h));
        char* base = reinterpret_cast<char*>(lanes[c].data()) -
                     (std::ptrdiff_t(window.min.x) + std::ptrdiff_t(window.min.y) * w) * std::ptrdiff_t(sizeof(float));
        frame.insert(names[c], Imf::Slice(Imf::FLOAT, base, sizeof(float), sizeof(float) * std::size_t(w)));
    }
    file.setFrameBuffer(frame);
    file.readPixels(window.min.y, window.max.y);
    std::vector<Rgb> means;
    for (int top = 0; top + 6 <= h; top += 6) {
        double sum[3] = {0, 0, 0};
        for (int c = 0; c < 3; ++c) {
            for (int i = top * w; i < (top + 6) * w; ++i) {
                sum[c] += lanes[c][std::size_t(i)];
            }
        }
        means.push_back(Rgb(float(sum[0] / (6.0 * w)), float(sum[1] / (6.0 * w)), float(sum[2] / (6.0 * w))));
    }
    return means;
}

/// The two images agree within the noise of their renders: the whole image within 4 %, every
/// strip within 8 %. A band merged into the wrong rows moves the lit strips; samples lost or
/// merged twice shift the whole image.
void expectSameWithinNoise(const FilePath& a, const FilePath& b) {
    Testing::expectStripsWithinNoise(stripMeans(a), stripMeans(b), 0.5);
}

class HostDrNetworkTest : public ::testing::Test {
protected:
    /// Runs a program of the build in this namespace; its exit code, its output in output.
    int runHere(const FilePath& program, const std::vector<std::string>& arguments, std::string& output) {
        ChildProcessOptions options;
        options.program = program;
        for (const std::string& a : arguments) {
            options.arguments.push(String::fromUtf8(a));
        }
        options.environment.push({u"VELMIX_DEVELOPMENT", u"0"});
        options.outputFile = dir / u"run.txt";
        options.workingDirectory = dir.path();
        const Optional<int> code = ChildProcess::start(options)->wait(
            int(std::chrono::milliseconds(Testing::allowedTime(RUN_LIMIT)).count()));
        output = readBytes(options.outputFile);
        return code.getOr(-1);
    }

    /// A box, a ball and a light seen by the camera "Cam", 96 x 96, two workers, the pass limit
    /// given, and further renderer parameters (name, value), saved by fakehost.
    FilePath makeScene(const std::string& name, int passes,
                       const std::vector<std::pair<std::string, std::string>>& parameters = {}) {
        std::vector<std::string> arguments = {"--config-dir", (dir / u"makecfg").nativeUtf8(), "--load",
                                              VELMIX_MAX_PLUGIN, "--load", VELMIX_UTILS_PLUGIN, "--renderer",
                                              "VelmixRenderer"};
        const std::vector<std::string> calls = {
            "fakehost.createBox(\"Box\", 20)", "fakehost.moveNode(\"Box\", [-15, 0, -10])",
            "fakehost.createStandardMaterial(\"Box\", [0.8, 0.6, 0.4], \"\")", "fakehost.createSphere(\"Ball\", 10)",
            "fakehost.moveNode(\"Ball\", [15, 0, 0])", "fakehost.createStandardMaterial(\"Ball\", [1, 1, 1], \"\")",
            "fakehost.setSelfIllumination(\"Ball\", [4, 4, 3.5])", "fakehost.createCamera(\"Cam\", 0.8)",
            "fakehost.moveNode(\"Cam\", [0, -80, 20])", "fakehost.lookAt(\"Cam\", [0, 0, 0])",
            "fakehost.setBackground([0.2, 0.3, 0.6])", "fakehost.setRenderSize(96, 96)"};
        for (const std::string& call : calls) {
            arguments.push_back("--call");
            arguments.push_back(call);
        }
        std::vector<std::pair<std::string, std::string>> all = {{"progressive.passLimit", std::to_string(passes)},
                                                                 {"system.numThreads", "2"},
                                                                 {"dr.numThreads", "2"},
                                                                 {"renderstamp.use", "0"},
                                                                 {"adaptivity.enable", "0"}};
        all.insert(all.end(), parameters.begin(), parameters.end());
        for (const auto& [parameter, value] : all) {
            arguments.push_back("--call");
            arguments.push_back("fakehost.setRendererParameter(\"" + parameter + "\", \"" + value + "\")");
        }
        const FilePath scene = dir.path() / String::fromUtf8(name);
        arguments.push_back("--save");
        arguments.push_back(scene.nativeUtf8());
        std::string output;
        EXPECT_EQ(runHere(FilePath(u"" VELMIX_FAKEHOST_EXE), arguments, output), 0) << output;
        return scene;
    }

    /// The scene for the master: distributed rendering with the nodes given, partial results every
    /// second.
    FilePath makeMasterScene(int passes, const std::vector<int>& peers) {
        std::vector<std::pair<std::string, std::string>> parameters = {{"dr.enable", "1"}, {"dr.synchInterval", "1"}};
        // An entry of blanks and a comment are no nodes.
        parameters.push_back({"dr.slaveAddresses", "   "});
        parameters.push_back({"dr.slaveAddresses", "# the render machines"});
        for (const int peer : peers) {
            parameters.push_back({"dr.slaveAddresses", " " + NetworkLab::address(peer) + "\t"});
        }
        return makeScene("master.vxs", passes, parameters);
    }

    /// A node server in a new peer whose renderer for host jobs is fakehostcmd; extra lines of its
    /// configuration follow.
    int startNode(const std::string& extra = "") {
        const int peer = lab.addPeer();
        const std::string configuration = "2017 " + std::string(VELMIX_FAKEHOSTCMD_EXE) + "\n" + extra;
        Testing::LabNode node = Testing::startNodeServerWithConfig(
            lab, peer, dir.path() / String::fromUtf8("node" + std::to_string(peer)), FilePath(u"" VELMIX_GANTREL_EXE),
            &configuration);
        EXPECT_TRUE(node.started) << readBytes(node.output);
        nodes.push_back(std::move(node.process));
        logs.push_back(node.log);
        return peer;
    }

    /// fakehostcmd renders the master scene through the camera in a new peer; its exit code, both
    /// streams in masterOut, the plug-in's log in masterLog, its time in masterTime.
    int runMaster(const FilePath& scene, const FilePath& output) {
        const int peer = lab.addPeer();
        ChildProcessOptions options;
        options.program = FilePath(u"" VELMIX_FAKEHOSTCMD_EXE);
        for (const String& a : {scene.nativeStr(), "-o:" + output.nativeStr(), String(u"-camera:Cam"), String(u"-v:1"),
                                "-config:" + (dir / u"mastercfg").nativeStr()}) {
            options.arguments.push(a);
        }
        options.environment.push({u"VELMIX_DEVELOPMENT", u"0"});
        options.outputFile = dir / u"master.txt";
        options.workingDirectory = dir.path();
        const auto start = Clock::now();
        master = lab.start(peer, options);
        const Optional<int> code = master->wait(int(std::chrono::milliseconds(Testing::allowedTime(RUN_LIMIT)).count()));
        masterTime = Clock::now() - start;
        masterOut = readBytes(options.outputFile);
        masterLog.clear();
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator((dir / u"mastercfg/velmix").nativeUtf8(), error)) {
            if (entry.path().filename().string().ends_with("_log.txt")) {
                masterLog += readBytes(FilePath(String::fromUtf8(entry.path().string())));
            }
        }
        return code ? *code : -1;
    }

    /// Whether the master's log files, as they are now, hold the text.
    bool masterLogSays(const std::string& text) const {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator((dir / u"mastercfg/velmix").nativeUtf8(), error)) {
            if (entry.path().filename().string().ends_with("_log.txt") &&
                readBytes(FilePath(String::fromUtf8(entry.path().string()))).find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    /// The same scene without distributed rendering, on this machine alone; its time in aloneTime.
    void renderAlone(int passes, const FilePath& output) {
        const FilePath scene = makeScene("alone.vxs", passes);
        ChildProcessOptions options;
        options.program = FilePath(u"" VELMIX_FAKEHOSTCMD_EXE);
        for (const std::string& a : {scene.nativeUtf8(), "-o:" + output.nativeUtf8(), std::string("-camera:Cam"),
                                     std::string("-v:1"), "-config:" + (dir / u"alonecfg").nativeUtf8()}) {
            options.arguments.push(String::fromUtf8(a));
        }
        options.environment.push({u"VELMIX_DEVELOPMENT", u"0"});
        options.outputFile = dir / u"alone.txt";
        options.workingDirectory = dir.path();
        // Held to the processor time of the run limit on its two workers, not to the wall clock,
        // which load stretches.
        const auto start = Clock::now();
        const Optional<int> code = Testing::waitWithinProcessorTime(*ChildProcess::start(options), 2 * RUN_LIMIT);
        aloneTime = Clock::now() - start;
        ASSERT_EQ(code.getOr(-1), 0) << readBytes(options.outputFile);
    }

    TestDirectory dir;
    NetworkLab lab;
    std::vector<AutoPtr<ChildProcess>> nodes;
    std::vector<FilePath> logs;
    AutoPtr<ChildProcess> master;
    std::string masterOut;
    std::string masterLog;
    Clock::duration masterTime{};
    Clock::duration aloneTime{};
};

TEST_F(HostDrNetworkTest, TwoNodeServersRenderTheHostSceneWithThePluginAsTheirSlaves) {
    constexpr int PASSES = 1024;
    const int a = startNode();
    const int b = startNode();
    const FilePath scene = makeMasterScene(PASSES, {a, b});
    const FilePath merged = dir / u"merged.exr";
    ASSERT_EQ(runMaster(scene, merged), 0) << masterOut;
    for (const int peer : {a, b}) {
        EXPECT_GT(summaryPasses(masterLog, NetworkLab::address(peer)), 0) << masterLog << masterOut;
    }
    EXPECT_EQ(masterLog.find("no render node took part"), std::string::npos) << masterLog;
    EXPECT_EQ(masterOut.find("reported error"), std::string::npos) << masterOut;
    // The temporary scene went to the nodes and is gone.
    for (const auto& entry : std::filesystem::recursive_directory_iterator((dir / u"mastercfg").nativeUtf8())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("sent_scene-")) << entry.path();
    }
    for (const FilePath& log : logs) {
        const std::string text = readBytes(log);
        // The node server started the plug-in's host as its renderer, which ended in order.
        EXPECT_NE(text.find("fakehostcmd"), std::string::npos) << text;
        EXPECT_NE(text.find("DR is running"), std::string::npos) << text;
        EXPECT_TRUE(waitForText(log, "DR is finished", 60s)) << readBytes(log);
        EXPECT_EQ(readBytes(log).find("The job failed"), std::string::npos)
            << readBytes(log) << readBytes(FilePath(log.parentDirectory()) / u"MaxLog.txt");
    }
    const FilePath alone = dir / u"alone.exr";
    renderAlone(PASSES, alone);
    expectSameWithinNoise(merged, alone);
}

// A frame so short that the master ends it while its slaves still start: they have nothing to
// add, which is no failure of theirs.
TEST_F(HostDrNetworkTest, AFrameThatEndsBeforeItsSlavesRenderIsNoFailure) {
    const int a = startNode();
    const int b = startNode();
    const FilePath scene = makeMasterScene(1, {a, b});
    ASSERT_EQ(runMaster(scene, dir / u"merged.exr"), 0) << masterOut;
    for (const FilePath& log : logs) {
        EXPECT_TRUE(waitForText(log, "DR is finished", 60s)) << readBytes(log);
        const std::string text = readBytes(log);
        EXPECT_EQ(text.find("The job failed"), std::string::npos)
            << text << readBytes(FilePath(log.parentDirectory()) / u"MaxLog.txt");
        EXPECT_EQ(text.find("did not end by itself"), std::string::npos) << text;
    }
    EXPECT_EQ(masterOut.find("reported error"), std::string::npos) << masterOut;
}

TEST_F(HostDrNetworkTest, ANodeKilledMidRenderCostsOnlyItsShare) {
    // A pass limit, so that load on the machine changes the time but not the noise.
    const int a = startNode();
    // The node keeps a copy of each image it sent, so that the test sees what they held.
    const int b = startNode("RetainEXR = true\n");
    const FilePath retained = FilePath(logs[1].parentDirectory()) / u"retainedImages";
    const FilePath merged = dir / u"merged.exr";
    // The node must go mid-render. On a loaded machine its first image with passes can come only
    // as the frame ends; the frame is then rendered again with four times the passes.
    int passes = 2048;
    bool killedMidFrame = false;
    int code = -1;
    for (int attempt = 0; attempt < 3 && !killedMidFrame; ++attempt) {
        if (attempt > 0) {
            passes *= 4;
        }
        std::error_code ignored;
        std::filesystem::remove_all(retained.nativeUtf8(), ignored);
        const FilePath scene = makeMasterScene(passes, {a, b});
        std::atomic<bool> masterEnded{false};
        std::thread killer([&] {
            // Once the node has sent an image that holds passes, it goes away without a word, not
            // once the master's frame has ended and waits for the last images; its slave loses the
            // node server and cancels its render.
            if (waitForSentPasses(retained, 120s, &masterEnded) && !masterLogSays("for the last images of render node")) {
                ::kill(nodes[1]->pid(), SIGKILL);
                killedMidFrame = true;
            }
        });
        code = runMaster(scene, merged);
        masterEnded = true;
        killer.join();
        ASSERT_EQ(code, 0) << masterOut;
    }
    ASSERT_TRUE(killedMidFrame) << "the frame of " << passes << " passes ended before the node sent an image with passes\n"
                                << masterLog;
    // The slave of the lost node server cancelled its render and ended.
    const FilePath lostData(logs[1].parentDirectory());
    const auto end = Clock::now() + Testing::allowedTime(30s);
    while (Testing::processWorkingIn(lostData, "fakehostcmd") != 0 && Clock::now() < end) {
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(Testing::processWorkingIn(lostData, "fakehostcmd"), 0);
    const std::string lost =
        "Distributed rendering: render node " + NetworkLab::address(b) + " left during the render: the connection ended after ";
    EXPECT_NE(masterLog.find(lost), std::string::npos) << masterLog;
    EXPECT_GT(summaryPasses(masterLog, NetworkLab::address(a)), 0) << masterLog;
    EXPECT_GT(summaryPasses(masterLog, NetworkLab::address(b)), 0) << masterLog;
    // The reference renders half the passes: its noise stays far inside the comparison's
    // tolerance, and twice its time stands for all of them rendered alone.
    const FilePath alone = dir / u"alone.exr";
    renderAlone(passes / 2, alone);
    expectSameWithinNoise(merged, alone);
    // The lost node holds nothing up: measured against the same passes rendered alone on the same
    // machine, so that load stretches both.
    const Clock::duration allAlone = 2 * aloneTime;
    EXPECT_LT(masterTime, 2 * allAlone + 30s)
        << std::chrono::duration<double>(masterTime).count() << " s with the nodes, "
        << std::chrono::duration<double>(allAlone).count() << " s alone (twice the half)";
}

} // namespace
} // namespace Velmix
