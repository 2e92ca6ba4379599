// Renders through the built program of cases where a GI solver or engine lost light that the
// others show, one line of output per row:
// - a rough glass sphere in the white furnace (a unit environment and nothing else), which must
//   come out white through every engine; the photon-mapping engine and solver found no photons
//   behind its refraction, since photons pass such (hybrid) glass as thin glass.

#include "base/image/Image.h"
#include "base/io/TestDirectory.h"
#include "standalone/PackFileTesting.h"
#include "standalone/ProgramTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace Velmix {
namespace {

/// Settings of every render: no render stamp, no clamping, no adaptive sampling, the pass limit
/// alone ends it.
const char* const BASE_CONF = "bool renderstamp.use = false\nint progressive.timeLimit = 0\n"
                              "float shading.maxSampleIntensity = 0\nbool adaptivity.enable = false\n";

/// A rectangle of the image in pixels, y downwards, end exclusive.
struct Block {
    int x0, y0, x1, y1;
};

/// Mean of the three channels over the block.
double mean(const Image& image, const Block& b) {
    const int h = image.descriptor().height;
    double sum = 0.0;
    for (int y = b.y0; y < b.y1; ++y) {
        for (int x = b.x0; x < b.x1; ++x) {
            const Rgb c = image.getRgba(x, h - 1 - y);
            sum += (double(c.r()) + double(c.g()) + double(c.b())) / 3.0;
        }
    }
    return sum / double((b.x1 - b.x0) * (b.y1 - b.y0));
}

struct Row {
    const char* name;
    const char* conf;
    int passes;
};

class GiCases : public ::testing::Test {
protected:
    /// Renders the scene with the settings; nothing when the run fails.
    std::optional<Image> render(const std::string& scene, const std::string& name, const std::string& conf, int passes) {
        const std::string confName = name + ".conf";
        const std::string exrName = name + ".exr";
        Testing::writeBytes(dir.path() / String::fromUtf8(confName.c_str()),
                            std::string(BASE_CONF) + conf + "\nint progressive.passLimit = " + std::to_string(passes) + "\n");
        const Testing::ProgramResult run = Testing::runVelmix({scene, "-silent", "-c", confName, "-oR", exrName}, dir.path());
        EXPECT_FALSE(run.hung) << name;
        EXPECT_EQ(run.exitCode, 0) << name << ": " << run.err << run.out;
        EXPECT_EQ(run.err, "") << name;
        std::optional<Image> image;
        if (run.exitCode == 0) {
            image.emplace(dir.path() / String::fromUtf8(exrName.c_str()), ImageFormat::EXR);
        }
        return image;
    }

    TestDirectory dir;
};

TEST_F(GiCases, RoughGlassInTheWhiteFurnaceIsWhiteThroughEveryEngine) {
    // A unit sphere of clear glass, glossiness 0.6 (GGX reflection), its glass mode the default
    // (hybrid), under a white environment: wherever the camera looks, the light is 1.
    Testing::writeBytes(dir.path() / u"furnace.mtl",
                        "<mtlLib>\n  <materialDefinition name=\"glass\">\n    <material class=\"native\">\n"
                        "      <reflect><color>1 1 1</color><ior>1.5</ior><glossiness>0.6</glossiness>"
                        "<bsdfType>Ggx</bsdfType></reflect>\n"
                        "      <refract><color>1 1 1</color><ior>1.5</ior><glossiness>0.6</glossiness></refract>\n"
                        "    </material>\n  </materialDefinition>\n</mtlLib>\n");
    Testing::writeBytes(dir.path() / u"furnace.scn",
                        "<scene>\n  <environment>1 1 1</environment>\n  <mtlLib>furnace.mtl</mtlLib>\n"
                        "  <camera class=\"perspective\">\n    <origin>0 -4 0</origin>\n    <target>0 0 0</target>\n"
                        "    <roll>0 0 1</roll>\n    <fov>40</fov>\n  </camera>\n"
                        "  <geometryGroup>\n    <object class=\"sphere\"><materialId>0</materialId></object>\n"
                        "    <instance>\n      <material class=\"reference\">glass</material>\n"
                        "      <transform name=\"sphere\">1 0 0 0  0 1 0 0  0 0 1 0</transform>\n"
                        "    </instance>\n  </geometryGroup>\n</scene>\n");
    const std::string scene = (dir.path() / u"furnace.scn").nativeStr().toUtf8();
    const std::string size = "int image.width = 32\nint image.height = 32\n";
    // The middle of the sphere's disc (it spans about three quarters of the image).
    const Block sphere{10, 10, 22, 22};
    const Row rows[] = {
        {"simple PT", "int shading.renderEngine = 0\n", 16},
        {"PPM engine", "int shading.renderEngine = 5\nint gi.ppm.photonsPerIter = 20000\n", 16},
        {"photon map", "int shading.renderEngine = 2\nint shading.primarySolver = 2\nint gi.photons.emitted = 20000\n", 16},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<Image> image = render(scene, row.name, size + row.conf, row.passes);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->descriptor().width, 32);
        const double value = mean(*image, sphere);
        std::printf("furnace | rough hybrid glass | %s | %.4f (1, %+.1f%%)\n", row.name, value, 100.0 * (value - 1.0));
        EXPECT_NEAR(value, 1.0, 0.05);
    }
}

} // namespace
} // namespace Velmix
