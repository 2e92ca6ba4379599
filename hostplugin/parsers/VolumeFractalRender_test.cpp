// Volume fractals made through fakehost's published functions and rendered through fakehostcmd:
// the fractal shows in the frame, its type and parameters change what shows, and a parameter
// that is not finite renders with its default and a warning instead of NaN.

#include "base/image/Image.h"
#include "base/image/ImageTestUtils.h"
#include "base/io/TestDirectory.h"
#include "hostplugin/testing/ProgramRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace Velmix {
namespace {

using namespace Testing;

// Builds a small scene by passing scripted calls to one program, which saves it, then renders the
// saved scene with a second program and reduces the image to sixteen region means. The tests see
// only those means and, where they ask for it, the render's log. The scenes of a test share one
// folder that SetUp has to fill in first, so each render in a test needs a name of its own or it
// would overwrite an earlier scene and image.
class VolumeFractalRenderTest : public ::testing::Test {
public:
    void SetUp() override { folder = directory.native().string(); }
    /// A scene of a fractal (unless className is empty) with the parameters, saved and rendered;
    /// the image's 4 x 4 region means.
    std::vector<double> render(const std::string& name, const std::vector<std::string>& parameters,
                               bool withFractal = true, std::string* log = nullptr) const {
        // Paths and calls go through shellQuoted, since the calls hold double quotes, brackets and
        // spaces that a shell would split or strip.
        std::string line = std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + shellQuoted(folder + "/cfg") +
                           " --load " + shellQuoted(VELMIX_MAX_PLUGIN) + " --load " + shellQuoted(VELMIX_UTILS_PLUGIN) +
                           " --renderer VelmixRenderer";
        // At 48 x 48 pixels each of the 4 x 4 regions averages 12 x 12 pixels. The 0.9 background
        // against the fractal's 0.1 material makes a covered region clearly darker.
        std::vector<std::string> calls = {
            "fakehost.createCamera(\"Cam\", 0.7)", "fakehost.moveNode(\"Cam\", [0, -4, 0.3])",
            "fakehost.lookAt(\"Cam\", [0, 0, 0])", "fakehost.setBackground([0.9, 0.9, 0.9])",
            "fakehost.setRenderSize(48, 48)", "fakehost.setRendererParameter(\"progressive.passLimit\", \"4\")"};
        if (withFractal) {
            calls.push_back("fakehost.createObject(\"VxFractal\", \"Fractal\")");
            calls.push_back("fakehost.createStandardMaterial(\"Fractal\", [0.1, 0.1, 0.1], \"\")");
            // Each entry already holds a quoted name, a comma and a quoted value, so "boxS",
            // "-1.5" ends up as the second and third arguments of the call.
            for (const std::string& p : parameters) {
                calls.push_back("fakehost.setObjectParameter(\"Fractal\", " + p + ")");
            }
        }
        for (const std::string& c : calls) {
            line += " --call " + shellQuoted(c);
        }
        const std::string scene = folder + "/" + name + ".vxs";
        const ProgramRun made = runProgram(line + " --save " + shellQuoted(scene));
        // ASSERT macros cannot be used in a function that returns a value, so a failed run is
        // recorded here and the function still goes on to the render.
        EXPECT_EQ(made.code, 0) << made.output;
        const std::string image = folder + "/" + name + ".exr";
        const ProgramRun rendered = runProgram(std::string(VELMIX_FAKEHOSTCMD_EXE) + " -config:" +
                                               shellQuoted(folder + "/cfg") + " -plugin:" +
                                               shellQuoted(VELMIX_MAX_PLUGIN) + " -plugin:" +
                                               shellQuoted(VELMIX_UTILS_PLUGIN) + " -camera:Cam " + shellQuoted(scene) +
                                               " -o:" + shellQuoted(image) + " -v:1");
        EXPECT_EQ(rendered.code, 0) << rendered.output;
        // The log is that of the render, not of the run that built the scene.
        if (log) {
            *log = rendered.output;
        }
        return TestImages::cellMeans(Image(FilePath(String::fromUtf8(image)), ImageFormat::FROM_FILE_NAME), 4);
    }
    // Compares the common length only. Two empty lists give 0, and a NaN never becomes the
    // largest, because std::max keeps its first argument then; the tests check sizes and
    // finiteness themselves.
    static double largestDifference(const std::vector<double>& a, const std::vector<double>& b) {
        double largest = 0.0;
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
            largest = std::max(largest, std::abs(a[i] - b[i]));
        }
        return largest;
    }

    TestDirectory directory;
    std::string folder;
};

TEST_F(VolumeFractalRenderTest, TheFractalRendersAndFollowsItsParameters) {
    const std::vector<double> empty = render("empty", {}, false);
    const std::vector<double> bulb = render("bulb", {});
    ASSERT_EQ(empty.size(), 16u);
    ASSERT_EQ(bulb.size(), 16u);
    for (double v : bulb) {
        ASSERT_TRUE(std::isfinite(v));
    }
    // The dark fractal covers the middle of the light background, not the corners.
    EXPECT_LT(bulb[5], empty[5] - 0.2);
    // Of the 4 x 4 regions, index 0 is a corner and index 5 is second in both directions, next to
    // the centre.
    EXPECT_NEAR(bulb[0], empty[0], 0.05);

    struct Case {
        const char* name;
        std::vector<std::string> parameters;
    };
    const Case cases[] = {
        {"power", {"\"mandelbulbFormulaPower\", \"2\""}},
        {"box", {"\"fractalType\", \"1\""}},
        {"boxScale", {"\"fractalType\", \"1\"", "\"boxS\", \"-1.5\""}},
    };
    // Each image is compared with the one before it, not with the first: power with bulb, box with
    // power, boxScale with box. The order of the cases therefore matters.
    std::vector<std::vector<double>> images = {bulb};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        images.push_back(render(c.name, c.parameters));
        EXPECT_GT(largestDifference(images.back(), images[images.size() - 2]), 0.03);
    }
}

TEST_F(VolumeFractalRenderTest, ANonFiniteParameterRendersWithItsDefaultAndAWarning) {
    std::string log;
    // The reference is the same fractal with boxS left alone, which is what a replaced value has
    // to look like.
    const std::vector<double> box = render("box", {"\"fractalType\", \"1\""});
    const std::vector<double> broken = render("broken", {"\"fractalType\", \"1\"", "\"boxS\", \"nan\""}, true, &log);
    ASSERT_EQ(broken.size(), box.size());
    for (std::size_t i = 0; i < box.size(); ++i) {
        ASSERT_TRUE(std::isfinite(broken[i]));
        // The tolerance grows with brightness: a mean of 0.2 may differ by 0.04, a mean of 0.9 by
        // 0.075.
        EXPECT_NEAR(broken[i], box[i], 0.03 + 0.05 * box[i]) << "region " << i;
    }
    EXPECT_NE(log.find("boxS"), std::string::npos) << log;
}

} // namespace
} // namespace Velmix
