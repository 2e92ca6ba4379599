// Renders through the built program of cases that a GI solver or engine must trace rather
// than answer from what it holds, one line of output per row:
// - the caustic the glass sphere of the Cornell box gathers onto the floor, with the irradiance
//   cache over either secondary solver, against path tracing: the floor under the sphere is too
//   near the sphere for a record;
// - a rough glass sphere in the white furnace (a unit environment and nothing else), which must
//   come out white through every engine and glass mode: photons and light vertices pass hybrid
//   glass as thin glass, so they hold nothing of the light behind its refraction along a camera
//   chain, and virtual point lights cannot carry the peak of a refraction lobe;
// - a half-opaque sphere in the furnace, against path tracing: light paths stop at it only half
//   the time, which the photons and light vertices stored there make up for.
// The light tracer (VCM mode 1 too) is not among them: it never shows the environment itself.

#include "base/image/Image.h"
#include "base/io/TestDirectory.h"
#include "standalone/PackFileTesting.h"
#include "standalone/ProgramTesting.h"
#include "standalone/RenderTesting.h"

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
        return Testing::renderExr(dir.path(), name, scene,
                                  std::string(BASE_CONF) + conf + "\nint progressive.passLimit = " + std::to_string(passes) +
                                      "\n",
                                  true)
            .image;
    }

    /// Writes name.scn: a unit sphere of a native material (the children given) under a white
    /// environment, seen from 4 units away; returns the scene's path.
    std::string writeFurnace(const std::string& name, const std::string& material) {
        Testing::writeBytes(dir.path() / String::fromUtf8((name + ".mtl").c_str()),
                            "<mtlLib>\n  <materialDefinition name=\"sphere\">\n    <material class=\"native\">" + material +
                                "</material>\n  </materialDefinition>\n</mtlLib>\n");
        Testing::writeBytes(dir.path() / String::fromUtf8((name + ".scn").c_str()),
                            "<scene>\n  <environment>1 1 1</environment>\n  <mtlLib>" + name +
                                ".mtl</mtlLib>\n"
                                "  <camera class=\"perspective\">\n    <origin>0 -4 0</origin>\n    <target>0 0 0</target>\n"
                                "    <roll>0 0 1</roll>\n    <fov>40</fov>\n  </camera>\n"
                                "  <geometryGroup>\n    <object class=\"sphere\"><materialId>0</materialId></object>\n"
                                "    <instance>\n      <material class=\"reference\">sphere</material>\n"
                                "      <transform name=\"sphere\">1 0 0 0  0 1 0 0  0 0 1 0</transform>\n"
                                "    </instance>\n  </geometryGroup>\n</scene>\n");
        return (dir.path() / String::fromUtf8((name + ".scn").c_str())).nativeStr().toUtf8();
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
    // A unit sphere of clear glass, glossiness 0.6 (GGX reflection), under a white environment:
    // wherever the camera looks, the light is 1. Photons and light vertices pass hybrid glass as
    // thin glass, so none lit what its refraction gathers along a camera chain; those of thin
    // glass stop at it only as often as it reflects, and the points merging with them are seen
    // there in that share again; clamped virtual point lights cannot carry the peak of a
    // refraction lobe; the bidirectional weights need the density of a walk through the glass
    // from its other side.
    const std::string size = "int image.width = 32\nint image.height = 32\n";
    // The middle of the sphere's disc (it spans about three quarters of the image).
    const Block sphere{10, 10, 22, 22};
    const char* const photonMap = "int shading.renderEngine = 2\nint shading.primarySolver = 2\n";
    struct FurnaceRow {
        const char* glassMode;
        const char* name;
        std::string conf;
        int passes;
    };
    const FurnaceRow rows[] = {
        {"Hybrid", "simple PT", "int shading.renderEngine = 0\n", 16},
        {"Hybrid", "PPM engine", "int shading.renderEngine = 5\nint gi.ppm.photonsPerIter = 20000\n", 16},
        {"Hybrid", "photon map", std::string(photonMap) + "int gi.photons.emitted = 20000\n", 16},
        {"Hybrid", "VPL engine", "int shading.renderEngine = 4\n", 16},
        {"Hybrid", "VCM mode 2", "int shading.renderEngine = 3\nint gi.vcm.mode = 2\n", 128},
        {"Hybrid", "VCM mode 3", "int shading.renderEngine = 3\nint gi.vcm.mode = 3\n", 128},
        {"Hybrid", "VCM mode 5", "int shading.renderEngine = 3\nint gi.vcm.mode = 5\n", 128},
        {"Thin", "PPM engine", "int shading.renderEngine = 5\nint gi.ppm.photonsPerIter = 20000\n", 32},
        {"Thin", "photon map", std::string(photonMap) + "int gi.photons.emitted = 200000\n", 16},
        {"Thin", "VCM mode 2", "int shading.renderEngine = 3\nint gi.vcm.mode = 2\n", 128},
        {"Thin", "VCM mode 3", "int shading.renderEngine = 3\nint gi.vcm.mode = 3\n", 128},
        {"Caustics", "VPL engine", "int shading.renderEngine = 4\n", 16},
        {"Caustics", "VCM mode 4", "int shading.renderEngine = 3\nint gi.vcm.mode = 4\n", 32},
    };
    for (const FurnaceRow& row : rows) {
        const std::string name = std::string(row.glassMode) + " " + row.name;
        SCOPED_TRACE(name);
        const std::string scene = writeFurnace(row.glassMode, std::string("<reflect><color>1 1 1</color><ior>1.5</ior>"
                                                                          "<glossiness>0.6</glossiness><bsdfType>Ggx</bsdfType>"
                                                                          "</reflect><refract><color>1 1 1</color><ior>1.5</ior>"
                                                                          "<glossiness>0.6</glossiness><glassMode>") +
                                                              row.glassMode + "</glassMode></refract>");
        const std::optional<Image> image = render(scene, name, size + row.conf, row.passes);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->descriptor().width, 32);
        const double value = mean(*image, sphere);
        std::printf("furnace | rough %s glass | %s | %.4f (1, %+.1f%%)\n", row.glassMode, row.name, value,
                    100.0 * (value - 1.0));
        EXPECT_NEAR(value, 1.0, 0.05);
    }
}

TEST_F(GiCases, HalfOpaqueSphereInTheWhiteFurnaceAgreesWithPathTracing) {
    // A grey diffuse sphere of opacity 0.5: light paths stop at it half the time, so a photon or
    // light vertex stored there stands for twice its power.
    const std::string scene =
        writeFurnace("halfOpaque", "<diffuse>0.5 0.5 0.5</diffuse><opacity>0.5 0.5 0.5</opacity>");
    const std::string size = "int image.width = 32\nint image.height = 32\n";
    const Block sphere{10, 10, 22, 22};
    const std::optional<Image> rendered = render(scene, "half opaque reference", size + "int shading.renderEngine = 0\n", 64);
    ASSERT_TRUE(rendered);
    const double reference = mean(*rendered, sphere);
    const Row rows[] = {
        {"PPM engine", "int shading.renderEngine = 5\nint gi.ppm.photonsPerIter = 20000\n", 16},
        {"photon map", "int shading.renderEngine = 2\nint shading.primarySolver = 2\nint gi.photons.emitted = 200000\n", 16},
        {"VCM mode 2", "int shading.renderEngine = 3\nint gi.vcm.mode = 2\n", 32},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<Image> image = render(scene, std::string("half opaque ") + row.name, size + row.conf, row.passes);
        ASSERT_TRUE(image);
        const double value = mean(*image, sphere);
        std::printf("furnace | half-opaque diffuse | %s | %.4f (path traced %.4f, %+.1f%%)\n", row.name, value, reference,
                    100.0 * (value / reference - 1.0));
        EXPECT_NEAR(value, reference, 0.05 * reference);
    }
}

} // namespace
} // namespace Velmix
