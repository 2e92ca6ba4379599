// Renders through the built program of two cases that a GI solver or engine must trace rather
// than answer from what it holds, one line of output per row:
// - the caustic the glass sphere of the Cornell box gathers onto the floor, with the irradiance
//   cache over either secondary solver, against path tracing: the floor under the sphere is too
//   near the sphere for a record;
// - a rough glass sphere in the white furnace (a unit environment and nothing else), which must
//   come out white through every engine: photons pass such (hybrid) glass as thin glass, so the
//   photon-mapping engine and solver hold nothing of the light behind its refraction.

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

/// The brightest size x size block inside the area.
Block brightest(const Image& image, const Block& area, int size) {
    Block best{area.x0, area.y0, area.x0 + size, area.y0 + size};
    double bestMean = -1.0;
    for (int y = area.y0; y + size <= area.y1; ++y) {
        for (int x = area.x0; x + size <= area.x1; ++x) {
            const Block b{x, y, x + size, y + size};
            const double m = mean(image, b);
            if (m > bestMean) {
                bestMean = m;
                best = b;
            }
        }
    }
    return best;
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

TEST_F(GiCases, IrradianceCacheShowsTheCausticUnderTheGlassSphere) {
    const std::string scene = VELMIX_SOURCE_DIR "/samples/cornell/cornell.scn";
    const std::string size = "int image.width = 64\nint image.height = 64\n";
    // The floor before the foot of the glass sphere (below its image), and the floor beside it,
    // right of the sphere.
    const Block under{12, 54, 38, 63};
    const Block beside{32, 57, 60, 62};
    const std::optional<Image> rendered =
        render(scene, "reference", size + "int shading.renderEngine = 2\nint shading.primarySolver = 0\n", 256);
    ASSERT_TRUE(rendered);
    const Image& reference = *rendered;
    ASSERT_EQ(reference.descriptor().width, 64);
    const Block caustic = brightest(reference, under, 4);
    const double referenceCaustic = mean(reference, caustic);
    const double referenceBeside = mean(reference, beside);
    // The caustic stands out of the floor around it.
    ASSERT_GT(referenceCaustic, 3.0 * referenceBeside);

    // Records are valid over at least 3 x gi.ic.recordSpacingMin / gi.ic.maxError pixel
    // footprints (5 pixels here), so records beside the caustic, a few pixels wide, blur its
    // edge: the block reads 70 to 95 % of the path-traced value, varying with the records a run
    // makes.
    const Row rows[] = {
        {"irradiance cache, secondary path tracing", "int shading.primarySolver = 5\nint shading.secondarySolver = 0\n", 32},
        {"irradiance cache, secondary UHD cache", "int shading.primarySolver = 5\nint shading.secondarySolver = 4\n", 32},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<Image> image = render(scene, row.name, size + "int shading.renderEngine = 2\n" + row.conf, row.passes);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->descriptor().width, 64);
        const double atCaustic = mean(*image, caustic);
        const double atBeside = mean(*image, beside);
        std::printf("caustic | %s | block at %d,%d: %.4f (path traced %.4f, %+.1f%%) | floor beside: %.4f (path traced "
                    "%.4f, %+.1f%%)\n",
                    row.name, caustic.x0, caustic.y0, atCaustic, referenceCaustic,
                    100.0 * (atCaustic / referenceCaustic - 1.0), atBeside, referenceBeside,
                    100.0 * (atBeside / referenceBeside - 1.0));
        EXPECT_GT(atCaustic, 0.6 * referenceCaustic);
        EXPECT_LT(atCaustic, 1.3 * referenceCaustic);
        EXPECT_NEAR(atBeside, referenceBeside, 0.08 * referenceBeside);
    }
}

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
