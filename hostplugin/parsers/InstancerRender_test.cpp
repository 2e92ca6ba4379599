// Scenes with the two instancer objects, made through fakehost's published functions, saved and
// rendered through fakehostcmd: the copies render like real nodes at the places the instancers
// give them (4 x 4 region means), and the scene without them looks different; 100,000 copies on
// a plane, and 100,000 instances of a scatter, render; a million scattered instances draw in the
// viewport within its budget.

#include "base/image/Image.h"
#include "base/image/ImageTestUtils.h"
#include "base/io/TestDirectory.h"
#include "hostplugin/testing/ProgramRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace Velmix {
namespace {

using namespace Testing;

class InstancerRenderTest : public ::testing::Test {
public:
    void SetUp() override { folder = directory.native().string(); }
    /// A scene of the stage and the calls, saved as name.vxs; its render's region means.
    std::vector<double> render(const std::string& name, const std::vector<std::string>& calls) {
        std::vector<std::string> all = {
            "fakehost.createBox(\"Ground\", 400)", "fakehost.moveNode(\"Ground\", [0, 0, -200])",
            "fakehost.createStandardMaterial(\"Ground\", [0.6, 0.6, 0.6], \"\")", "fakehost.createCamera(\"Cam\", 0.8)",
            "fakehost.moveNode(\"Cam\", [0, -120, 60])", "fakehost.lookAt(\"Cam\", [0, 0, 5])",
            "fakehost.setBackground([0.5, 0.6, 0.8])", "fakehost.setRenderSize(96, 72)",
            "fakehost.setRendererParameter(\"progressive.passLimit\", \"48\")"};
        all.insert(all.end(), calls.begin(), calls.end());
        std::string line = std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + shellQuoted(folder + "/cfg") +
                           " --load " + shellQuoted(VELMIX_MAX_PLUGIN) + " --load " +
                           shellQuoted(VELMIX_UTILS_PLUGIN) + " --renderer VelmixRenderer";
        for (const std::string& c : all) {
            line += " --call " + shellQuoted(c);
        }
        const std::string scene = folder + "/" + name + ".vxs";
        const ProgramRun made = runProgram(line + " --save " + shellQuoted(scene));
        EXPECT_EQ(made.code, 0) << made.output;
        const std::string image = folder + "/" + name + ".exr";
        const ProgramRun rendered = runProgram(
            std::string(VELMIX_FAKEHOSTCMD_EXE) + " -config:" + shellQuoted(folder + "/cfg") + " -plugin:" +
            shellQuoted(VELMIX_MAX_PLUGIN) + " -plugin:" + shellQuoted(VELMIX_UTILS_PLUGIN) + " -camera:Cam " +
            shellQuoted(scene) + " -o:" + shellQuoted(image) + " -v:1");
        EXPECT_EQ(rendered.code, 0) << rendered.output;
        if (made.code != 0 || rendered.code != 0) {
            return {};
        }
        return TestImages::cellMeans(Image(FilePath(String::fromUtf8(image)), ImageFormat::FROM_FILE_NAME), 4);
    }

    TestDirectory directory;
    std::string folder;
};

/// The calls that make five nodes of the object at (-50 + 25 i, 0, z).
std::vector<std::string> realNodes(const std::string& create, float z) {
    std::vector<std::string> calls;
    for (int i = 0; i < 5; ++i) {
        const std::string node = "Real" + std::to_string(i);
        calls.push_back("fakehost." + create + "(\"" + node + "\", " + (create == "createSphere" ? "10" : "20") + ")");
        calls.push_back("fakehost.moveNode(\"" + node + "\", [" + std::to_string(-50 + 25 * i) + ", 0, " +
                        std::to_string(z) + "])");
        calls.push_back("fakehost.createStandardMaterial(\"" + node + "\", [0.8, 0.3, 0.1], \"\")");
    }
    return calls;
}

TEST_F(InstancerRenderTest, InstancerCopiesRenderLikeRealNodesInTheirPlaces) {
    const std::vector<double> empty = render("empty", {});
    ASSERT_FALSE(empty.empty());
    struct Case {
        const char* name;
        std::vector<std::string> instanced;
        std::vector<std::string> real;
    };
    const Case cases[] = {
        {"records",
         {"fakehost.createSphere(\"Ball\", 10)", "fakehost.createStandardMaterial(\"Ball\", [0.8, 0.3, 0.1], \"\")",
          "fakehost.moveNode(\"Ball\", [0, 0, -100000])", "fakehost.createObject(\"RecordInstancer\", \"Row\")",
          "fakehost.moveNode(\"Row\", [-50, 0, 10])", "fakehost.setObjectParameter(\"Row\", \"source\", \"Ball\")",
          "fakehost.setObjectParameter(\"Row\", \"count\", \"5\")",
          "fakehost.setObjectParameter(\"Row\", \"spacing\", \"25\")"},
         realNodes("createSphere", 10)},
        {"matrices",
         {"fakehost.createBox(\"Crate\", 20)", "fakehost.createStandardMaterial(\"Crate\", [0.8, 0.3, 0.1], \"\")",
          "fakehost.moveNode(\"Crate\", [0, 0, -100000])", "fakehost.createObject(\"Target\", \"Anchor\")",
          "fakehost.moveNode(\"Anchor\", [-50, 0, 10])", "fakehost.createObject(\"MatrixInstancer\", \"Spread\")",
          "fakehost.setObjectParameter(\"Spread\", \"reference\", \"Anchor\")",
          "fakehost.setObjectParameter(\"Spread\", \"source\", \"Crate\")",
          "fakehost.setObjectParameter(\"Spread\", \"count\", \"5\")",
          "fakehost.setObjectParameter(\"Spread\", \"spacing\", \"25\")"},
         realNodes("createBox", 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> instanced = render(std::string(c.name) + "-instanced", c.instanced);
        const std::vector<double> real = render(std::string(c.name) + "-real", c.real);
        ASSERT_EQ(instanced.size(), real.size());
        ASSERT_EQ(instanced.size(), empty.size());
        double fromEmpty = 0.0;
        for (std::size_t i = 0; i < real.size(); ++i) {
            EXPECT_NEAR(instanced[i], real[i], 0.03 + 0.05 * real[i]) << "region " << i;
            fromEmpty = std::max(fromEmpty, std::abs(instanced[i] - empty[i]));
        }
        EXPECT_GT(fromEmpty, 0.1);
    }
}

TEST_F(InstancerRenderTest, AHundredThousandCopiesOnAPlaneRender) {
    const std::vector<double> empty = render("empty", {});
    const std::vector<double> field = render(
        "field", {"fakehost.createSphere(\"Pebble\", 0.4)",
                  "fakehost.createStandardMaterial(\"Pebble\", [0.8, 0.3, 0.1], \"\")",
                  "fakehost.moveNode(\"Pebble\", [0, 0, -100000])",
                  "fakehost.createObject(\"RecordInstancer\", \"Field\")",
                  "fakehost.moveNode(\"Field\", [-50, -30, 0.4])",
                  "fakehost.setObjectParameter(\"Field\", \"source\", \"Pebble\")",
                  "fakehost.setObjectParameter(\"Field\", \"count\", \"100000\")",
                  "fakehost.setObjectParameter(\"Field\", \"perRow\", \"400\")",
                  "fakehost.setObjectParameter(\"Field\", \"spacing\", \"0.25\")"});
    ASSERT_EQ(field.size(), empty.size());
    ASSERT_FALSE(field.empty());
    // The carpet of copies covers the middle of the ground.
    double fromEmpty = 0.0;
    for (std::size_t i = 0; i < field.size(); ++i) {
        fromEmpty = std::max(fromEmpty, std::abs(field[i] - empty[i]));
    }
    EXPECT_GT(fromEmpty, 0.1);
}

TEST_F(InstancerRenderTest, AHundredThousandScatteredPebblesOnAGroundRender) {
    const std::vector<std::string> ground = {"fakehost.createBox(\"Field\", 100)",
                                             "fakehost.moveNode(\"Field\", [0, 0, -50])",
                                             "fakehost.createStandardMaterial(\"Field\", [0.6, 0.6, 0.6], \"\")"};
    std::vector<std::string> scattered = ground;
    for (const char* call :
         {"fakehost.createSphere(\"Pebble\", 0.3)",
          "fakehost.createStandardMaterial(\"Pebble\", [0.8, 0.3, 0.1], \"\")",
          "fakehost.createObject(\"VxScatter\", \"Scatter\")",
          "fakehost.setObjectParameter(\"Scatter\", \"distributionObjects\", \"Field\")",
          "fakehost.setObjectParameter(\"Scatter\", \"scatteredObjects\", \"Pebble\")",
          "fakehost.setObjectParameter(\"Scatter\", \"count\", \"100000\")"}) {
        scattered.push_back(call);
    }
    const std::vector<double> bare = render("bare", ground);
    const std::vector<double> field = render("scattered", scattered);
    ASSERT_EQ(field.size(), bare.size());
    ASSERT_FALSE(field.empty());
    double fromBare = 0.0;
    for (std::size_t i = 0; i < field.size(); ++i) {
        fromBare = std::max(fromBare, std::abs(field[i] - bare[i]));
    }
    EXPECT_GT(fromBare, 0.1);
}

/// The primitive counts fakehost reports for its --draw-viewport steps, in order.
std::vector<long> drawnPrimitives(const std::string& output) {
    std::vector<long> counts;
    const std::string mark = "Drew the viewport into ";
    for (std::size_t at = output.find(mark); at != std::string::npos; at = output.find(mark, at + 1)) {
        const std::size_t open = output.find(" (", at);
        counts.push_back(open == std::string::npos ? -1 : std::atol(output.c_str() + open + 2));
    }
    return counts;
}

TEST_F(InstancerRenderTest, AMillionScatteredPebblesDrawInTheViewportWithinItsBudgetInEveryPreview) {
    // Under a memory limit far below what a primitive per box edge of a million instances takes,
    // so that drawing them all fails the case instead of the machine.
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer reserves a vast address space of its own: its memory limit in place of ulimit's.
    const std::string limits = "ASAN_OPTIONS=\"$ASAN_OPTIONS:hard_rss_limit_mb=1500\" ";
#elif defined(__SANITIZE_THREAD__)
    // The same for ThreadSanitizer, whose shadow memory takes several times the program's own.
    const std::string limits = "TSAN_OPTIONS=\"$TSAN_OPTIONS:hard_rss_limit_mb=6000\" ";
#else
    const std::string limits = "ulimit -v 1000000; MALLOC_ARENA_MAX=2 ";
#endif
    std::string line = limits + VELMIX_FAKEHOST_EXE + " --config-dir " + shellQuoted(folder + "/cfg") + " --load " +
                       shellQuoted(VELMIX_UTILS_PLUGIN);
    for (const char* call :
         {"fakehost.createBox(\"Ground\", 100)", "fakehost.createSphere(\"Pebble\", 2)",
          "fakehost.createObject(\"VxScatter\", \"Scatter\")",
          "fakehost.setObjectParameter(\"Scatter\", \"distributionObjects\", \"Ground\")",
          "fakehost.setObjectParameter(\"Scatter\", \"scatteredObjects\", \"Pebble\")",
          "fakehost.setObjectParameter(\"Scatter\", \"count\", \"1000000\")", "ScatterOps.getNumInstances(\"Scatter\")",
          "fakehost.createCamera(\"Cam\", 0.8)", "fakehost.moveNode(\"Cam\", [0, -150, 120])",
          "fakehost.lookAt(\"Cam\", [0, 0, 0])"}) {
        line += " --call " + shellQuoted(call);
    }
    line += " --view-camera Cam --view-size 320x240";
    // Each preview from None (the ground and the icon alone) to Point cloud, drawn in turn.
    for (int preview = 0; preview <= 5; ++preview) {
        line += " --call " + shellQuoted("fakehost.setObjectParameter(\"Scatter\", \"previzType\", \"" +
                                         std::to_string(preview) + "\")") +
                " --draw-viewport " + shellQuoted(folder + "/preview" + std::to_string(preview) + ".png");
    }
    const ProgramRun run = runProgram(line);
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("\n1000000\n"), std::string::npos) << run.output;
    const std::vector<long> counts = drawnPrimitives(run.output);
    ASSERT_EQ(counts.size(), 6u) << run.output;
    // Dots, boxes' faces and wire boxes' edges up to the budget of 120,000 primitives (an even
    // share of the instances); a full mesh or point cloud per instance would pass it, so those
    // show a wire box per instance.
    for (int preview = 1; preview <= 5; ++preview) {
        EXPECT_EQ(counts[std::size_t(preview)] - counts[0], 120000) << "preview " << preview;
    }
}

} // namespace
} // namespace Velmix
