// Distributed rendering between machines: a master and node servers, each in a network namespace
// of its own joined by a bridge, with the fixed ports and broadcast discovery.

#include "base/geometry/Bitmap.h"
#include "base/geometry/Rgb.h"
#include "base/image/Image.h"
#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "base/platform/net/NetworkLab.h"
#include "nodeserver/testing/NodeServerTesting.h"
#include "standalone/PackFileTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <signal.h>
#include <thread>

namespace Velmix {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Testing::NetworkLab;
using Testing::readBytes;
using Testing::waitForText;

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
    const std::vector<Rgb> ma = stripMeans(a);
    const std::vector<Rgb> mb = stripMeans(b);
    ASSERT_EQ(ma.size(), mb.size());
    ASSERT_FALSE(ma.empty());
    double ta = 0;
    double tb = 0;
    for (std::size_t i = 0; i < ma.size(); ++i) {
        for (int c = 0; c < 3; ++c) {
            const float va = ma[i][c];
            const float vb = mb[i][c];
            EXPECT_TRUE(std::isfinite(va));
            EXPECT_LE(std::fabs(va - vb), std::max(0.005f, 0.08f * std::max(va, vb))) << "strip " << i << " lane " << c;
            ta += va;
            tb += vb;
        }
    }
    EXPECT_GT(ta, 1.0);
    EXPECT_NEAR(ta / tb, 1.0, 0.04);
}

class DrNetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        pack = dir / u"scene.pack";
        Testing::writeBytes(pack, scenePack(48, 0));
    }

    /// Starts a node server without window in a new peer; its data folder under the test's.
    int startNode() {
        const int peer = lab.addPeer();
        Testing::LabNode node =
            Testing::startNodeServer(lab, peer, dir.path() / String::fromUtf8("node" + std::to_string(peer)),
                                     FilePath(u"" VELMIX_GANTREL_EXE), FilePath(u"" VELMIX_DR_RENDER_EXE));
        EXPECT_TRUE(node.started) << readBytes(node.output);
        nodes.push_back(std::move(node.process));
        logs.push_back(node.log);
        return peer;
    }

    /// Runs the master in a new peer; its exit code, output in masterOut.
    int runMaster(const Stack<String>& extra, const FilePath& output, std::chrono::seconds limit) {
        const int peer = lab.addPeer();
        ChildProcessOptions options;
        options.program = FilePath(String::fromUtf8(VELMIX_DR_RENDER_EXE));
        options.arguments.push(u"--master");
        for (const String& a : extra) {
            options.arguments.push(a);
        }
        options.arguments.push(u"-o");
        options.arguments.push(output.nativeStr());
        options.arguments.push(pack.nativeStr());
        options.environment.push({u"XDG_DATA_HOME", (dir / u"master").nativeStr()});
        options.environment.push({u"VELMIX_DEVELOPMENT", u"0"});
        options.outputFile = dir / u"master.txt";
        options.workingDirectory = dir.path();
        master = lab.start(peer, options);
        const Optional<int> code = master->wait(int(std::chrono::milliseconds(limit).count()));
        masterOut = readBytes(options.outputFile);
        return code ? *code : -1;
    }

    /// The same scene rendered on one machine (the test's own namespace, no nodes).
    void renderAlone(const FilePath& output) {
        ChildProcessOptions options;
        options.program = FilePath(String::fromUtf8(VELMIX_DR_RENDER_EXE));
        for (const String& a : {String(u"--master"), String(u"-o"), output.nativeStr(), pack.nativeStr()}) {
            options.arguments.push(a);
        }
        options.environment.push({u"VELMIX_DEVELOPMENT", u"0"});
        options.outputFile = dir / u"alone.txt";
        options.workingDirectory = dir.path();
        ASSERT_EQ(ChildProcess::start(options)->wait(120000).getOr(-1), 0) << readBytes(options.outputFile);
    }

    /// Passes the master took from its nodes, from its last line.
    long nodePasses() const {
        const std::size_t at = masterOut.rfind("passes from nodes: ");
        return at == std::string::npos ? -1 : std::stol(masterOut.substr(at + 19));
    }

    TestDirectory dir;
    FilePath pack;
    NetworkLab lab;
    std::vector<AutoPtr<ChildProcess>> nodes;
    std::vector<FilePath> logs;
    AutoPtr<ChildProcess> master;
    std::string masterOut;
};

TEST_F(DrNetworkTest, TwoNodesFoundByDiscoveryRenderOneFrameWithTheMaster) {
    const int a = startNode();
    const int b = startNode();
    const FilePath merged = dir / u"merged.exr";
    ASSERT_EQ(runMaster(Stack<String>{u"--discover"}, merged, 180s), 0) << masterOut;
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
    renderAlone(alone);
    expectSameWithinNoise(merged, alone);
}

TEST_F(DrNetworkTest, ANodeKilledMidRenderCostsOnlyItsShare) {
    // Long enough for the node to go mid-render; a pass limit, so that load on the machine
    // changes the time but not the noise.
    Testing::writeBytes(pack, scenePack(160, 0));
    const int a = startNode();
    const int b = startNode();
    std::thread killer([&] {
        // Once the node has sent a partial image, it goes away without a word.
        if (waitForText(logs[1], "Finished EXR dump", 60s)) {
            ::kill(nodes[1]->pid(), SIGKILL);
        }
    });
    const FilePath merged = dir / u"merged.exr";
    const auto start = Clock::now();
    const int code = runMaster(Stack<String>{u"--node", String::fromUtf8(NetworkLab::address(a)), u"--node",
                                             String::fromUtf8(NetworkLab::address(b))},
                               merged, 180s);
    killer.join();
    ASSERT_EQ(code, 0) << masterOut;
    // The master renders its passes and ends: the lost node holds nothing up.
    EXPECT_LT(Clock::now() - start, 120s);
    EXPECT_GT(nodePasses(), 0) << masterOut;
    const FilePath alone = dir / u"alone.exr";
    renderAlone(alone);
    expectSameWithinNoise(merged, alone);
}

// The merged image of a few passes over many pixels against a one-machine render of the same
// passes: their means agree within 0.1 %, and the noise of the difference, measured from the two
// images, is at most a quarter of that, so that a bias of 0.2 % (a node's samples counted twice
// or weighted wrongly, a pass repeated on every machine) fails. The light's rows are left out:
// with a few samples a pixel its edges are too noisy for this (the strips of the tests above
// show where its bands go); one bounce is enough light for the rest.
TEST_F(DrNetworkTest, MergedImageHasTheMeanOfAOneMachineRender) {
    constexpr int SIZE = 480;
    Testing::writeBytes(pack, scenePack(4, 0,
                                        "int image.width = " + std::to_string(SIZE) + "\nint image.height = " +
                                            std::to_string(SIZE) + "\nint shading.maxRayDepth = 2\n"));
    const int a = startNode();
    const int b = startNode();
    const FilePath merged = dir / u"merged.exr";
    ASSERT_EQ(runMaster(Stack<String>{u"--node", String::fromUtf8(NetworkLab::address(a)), u"--node",
                                      String::fromUtf8(NetworkLab::address(b))},
                        merged, 300s),
              0)
        << masterOut;
    EXPECT_GT(nodePasses(), 0) << masterOut;
    const FilePath alone = dir / u"alone.exr";
    renderAlone(alone);

    Bitmap<Rgb, 1> m;
    Bitmap<Rgb, 1> o;
    loadImage(merged, m, nullptr);
    loadImage(alone, o, nullptr);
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

} // namespace
} // namespace Velmix
