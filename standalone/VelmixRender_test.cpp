// Renders of the sample scenes by the built program (small frames, few passes), and the same
// render from a pack file.

#include "base/common/Exception.h"
#include "base/image/Image.h"
#include "base/io/DirectoryVfs.h"
#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "standalone/CommandLine.h"
#include "standalone/PackFileTesting.h"
#include "standalone/PackFileVfs.h"
#include "standalone/ProgramTesting.h"
#include "standalone/StandaloneEntry.h"

#include "base/geometry/ColorSpaces.h"
#include "core/api/SkyShader.h"
#include "core/api/Sun.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

namespace Velmix {
namespace {

using Testing::runVelmix;

const std::string SAMPLES = VELMIX_SOURCE_DIR "/samples";
const std::string SMALL_CONF = VELMIX_TEST_DATA_DIR "/standalone/app/small.conf";
const std::string SCENES = VELMIX_TEST_DATA_DIR "/standalone/scenes";
const std::string COMPARE_CONF = VELMIX_TEST_DATA_DIR "/standalone/app/compare.conf";

std::vector<std::string> filesIn(const FilePath& folder) {
    std::vector<std::string> names;
    for (const FilePath& file : Io::getFiles(folder, Io::LIST_FILES)) {
        names.push_back(file.fileName().toUtf8());
    }
    std::sort(names.begin(), names.end());
    return names;
}

/// The mean colour of a block of an image, in image coordinates with y downwards (fractions of the
/// size), read in linear light.
Rgb meanColour(const Image& image, float x0, float y0, float x1, float y1) {
    const int w = image.descriptor().width;
    const int h = image.descriptor().height;
    double sum[3] = {0, 0, 0};
    int n = 0;
    for (int y = int(y0 * h); y < int(y1 * h); ++y) {
        for (int x = int(x0 * w); x < int(x1 * w); ++x) {
            // Image rows count from the bottom.
            const Rgb c = image.getRgba(x, h - 1 - y);
            sum[0] += c.r();
            sum[1] += c.g();
            sum[2] += c.b();
            ++n;
        }
    }
    return Rgb(float(sum[0] / n), float(sum[1] / n), float(sum[2] / n));
}

class VelmixRender : public ::testing::Test {
protected:
    TestDirectory dir;
};

TEST_F(VelmixRender, CornellBoxWritesEveryOutputWithItsWallColours) {
    Testing::writeBytes(dir / u"wider.conf", "int image.width = 100\n");
    // Alpha only where "A" asks for it: without, the file has no alpha channel (the render stamp,
    // on by default, once made its band half transparent).
    using Format = Image::PixelFormat;
    const struct {
        const char* option;
        const char16_t* file;
        Format format;
    } outputs[] = {
        {"-oR", u"cornell.exr", Format::RGB32F},  {"-oAR", u"alpha.exr", Format::RGBA32F},
        {"-o", u"cornell.png", Format::RGB8},     {"-oa", u"alpha.png", Format::RGBA8},
        {"-o", u"mapped.exr", Format::RGB32F},    {"-oA", u"mappedAlpha.exr", Format::RGBA32F},
        {"-oR", u"cornell.tga", Format::RGB8},    {"-oA", u"alpha.tga", Format::RGBA8},
        {"-o", u"cornell.tif", Format::RGB8},     {"-oAR", u"alpha.tif", Format::RGBA8},
        {"-oA", u"alpha.jpg", Format::RGB8},
    };
    std::vector<std::string> args = {SAMPLES + "/cornell/cornell.scn", "-silent", "-c", SMALL_CONF, "-x", "-c",
                                     "wider.conf"};
    std::vector<std::string> expected = {"VelmixStandalone_log.txt", "wider.conf"};
    for (const auto& output : outputs) {
        args.push_back(output.option);
        args.push_back(String(output.file).toUtf8());
        expected.push_back(String(output.file).toUtf8());
    }
    const Testing::ProgramResult run = runVelmix(args, dir.path());
    ASSERT_FALSE(run.hung);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_EQ(run.err, "Ignored argument '-x': no option of Velmix (Velmix -? prints the usage)\n");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesIn(dir.path()), expected);

    // The second settings file wins: 100 x 72.
    for (const auto& output : outputs) {
        SCOPED_TRACE(String(output.file).toUtf8());
        const Image image(dir / output.file, ImageFormat::FROM_FILE_NAME);
        EXPECT_EQ(image.descriptor().width, 100);
        EXPECT_EQ(image.descriptor().height, 72);
        EXPECT_EQ(int(image.descriptor().format), int(output.format));
    }

    // Walls, well above the render stamp at the bottom of the frame.
    const Image exr(dir / u"cornell.exr", ImageFormat::FROM_FILE_NAME);
    const Rgb left = meanColour(exr, 0.06f, 0.35f, 0.12f, 0.55f);
    const Rgb right = meanColour(exr, 0.88f, 0.35f, 0.94f, 0.55f);
    const Rgb back = meanColour(exr, 0.40f, 0.20f, 0.60f, 0.30f);
    SCOPED_TRACE(::testing::Message() << "left " << left.r() << " " << left.g() << " " << left.b() << ", right "
                                      << right.r() << " " << right.g() << " " << right.b() << ", back " << back.r()
                                      << " " << back.g() << " " << back.b());
    EXPECT_GT(left.r(), 2.f * left.g());
    EXPECT_GT(left.r(), 2.f * left.b());
    EXPECT_GT(right.g(), 1.2f * right.r());
    EXPECT_GT(right.g(), 2.f * right.b());
    for (const Rgb& wall : {left, right, back}) {
        EXPECT_GT(wall.r() + wall.g() + wall.b(), 0.02f);
        EXPECT_LT(wall.r() + wall.g() + wall.b(), 3.f);
    }
    // The white back wall under the warm light: red, then green, then blue, none far below.
    EXPECT_GT(back.r(), back.g());
    EXPECT_GT(back.g(), back.b());
    EXPECT_GT(back.b(), 0.1f * back.r());

    // The log file and standard output hold the render's messages up to the summary at the end
    // of the run; a second run appends to the log.
    const std::string log = Testing::readBytes(dir / u"VelmixStandalone_log.txt");
    EXPECT_NE(log.find("====RENDER STARTED===="), std::string::npos);
    EXPECT_NE(log.find("Rendering took "), std::string::npos);
    EXPECT_NE(log.find("Samples/s: "), std::string::npos) << log;
    EXPECT_NE(run.out.find("Samples/s: "), std::string::npos) << run.out;
}

TEST_F(VelmixRender, ZeroLengthNormalsOfAnObjFileTakeTheirFacesNormalWithOneWarning) {
    // The Cornell box twice, the second time with the block's face towards the camera given
    // "vn 0 0 0" (as exporters write for degenerate faces) in place of its normal (0, -1, 0).
    for (const char* copy : {"as-given", "zero"}) {
        std::filesystem::copy(SAMPLES + "/cornell", dir.native() / copy, std::filesystem::copy_options::recursive);
    }
    const FilePath block = dir / u"zero/geometry/block.obj";
    std::string text = Testing::readBytes(block);
    const std::size_t at = text.find("vn 0 -1 0\n");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 10, "vn 0 0 0\n");
    Testing::writeBytes(block, text);
    std::vector<Image> images;
    for (const char* copy : {"as-given", "zero"}) {
        SCOPED_TRACE(copy);
        const Testing::ProgramResult run =
            runVelmix({std::string(copy) + "/cornell.scn", "-silent", "-c", SMALL_CONF, "-oR", std::string(copy) + ".exr"},
                      dir.path());
        ASSERT_FALSE(run.hung);
        ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
        // Named as the scene names it.
        const std::string warning = "Warning in OBJ file: 'geometry/block.obj': 6 face corners use a zero-length "
                                    "normal and take their face's geometric normal\n";
        const std::string said = run.out + run.err;
        int times = 0;
        for (std::size_t at = said.find(warning); at != std::string::npos; at = said.find(warning, at + 1)) {
            ++times;
        }
        EXPECT_EQ(times, std::string(copy) == "zero" ? 1 : 0) << said;
        images.emplace_back(dir.path() / String::fromUtf8(std::string(copy) + ".exr"), ImageFormat::FROM_FILE_NAME);
    }
    // The same picture: the corners took the face's own normal.
    for (int cy = 0; cy < 6; ++cy) {
        for (int cx = 0; cx < 8; ++cx) {
            const float x0 = float(cx) / 8.f, y0 = float(cy) / 8.f;
            const Rgb a = meanColour(images[0], x0, y0, x0 + 0.125f, y0 + 0.125f);
            const Rgb b = meanColour(images[1], x0, y0, x0 + 0.125f, y0 + 0.125f);
            const float expected = a.r() + a.g() + a.b();
            EXPECT_NEAR(b.r() + b.g() + b.b(), expected, 0.02f + 0.05f * expected) << "cell " << cx << ", " << cy;
        }
    }
}

TEST_F(VelmixRender, EnvironmentLitSceneRendersWithAlphaWhereAsked) {
    const Testing::ProgramResult run = runVelmix(
        {SAMPLES + "/envlit/envlit.scn", "-silent", "-c", SMALL_CONF, "-oR", "envlit.exr", "-oAR", "alpha.exr"},
        dir.path());
    ASSERT_FALSE(run.hung);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    const Image exr(dir / u"envlit.exr", ImageFormat::FROM_FILE_NAME);
    EXPECT_EQ(exr.descriptor().width, 96);
    EXPECT_EQ(exr.descriptor().height, 72);
    // The sky at the top of the frame is brighter in blue than in red; the ground is lit.
    const Rgb sky = meanColour(exr, 0.f, 0.f, 1.f, 0.05f);
    EXPECT_GT(sky.b(), sky.r());
    const Rgb ground = meanColour(exr, 0.f, 0.7f, 0.2f, 0.8f);
    EXPECT_GT(ground.r() + ground.g() + ground.b(), 0.05f);

    // Without "A" the frame is opaque; with it the sky is transparent and the ground is not.
    const Image alpha(dir / u"alpha.exr", ImageFormat::FROM_FILE_NAME);
    const int top = exr.descriptor().height - 1;
    EXPECT_FLOAT_EQ(exr.getRgba(5, top)[3], 1.f);
    EXPECT_FLOAT_EQ(alpha.getRgba(5, top)[3], 0.f);
    EXPECT_NEAR(alpha.getRgba(5, top / 4)[3], 1.f, 1e-4f);
}

TEST_F(VelmixRender, TheRenderStampStaysOutOfDataElementsInEveryFormat) {
    // The Cornell box with a depth, a normals and an id element. "-o" asks for the render stamp
    // (on by default), "-oR" does not; the data elements must read the same in both under the
    // stamp's band at the bottom of the frame.
    std::filesystem::copy(SAMPLES + "/cornell", dir.native() / "cornell", std::filesystem::copy_options::recursive);
    const std::string original = Testing::readBytes(dir / u"cornell/cornell.scn");
    const std::string elements =
        "<scene>\n<renderElement class=\"zDepth\" instanceName=\"Depth\"><minimalT>1</minimalT>"
        "<maximalT>20</maximalT></renderElement>\n<renderElement class=\"normals\" instanceName=\"N\">shading"
        "</renderElement>\n<renderElement class=\"id\" instanceName=\"Ids\">Instance</renderElement>\n";
    Testing::writeBytes(dir / u"cornell/stamped.scn", elements + original.substr(original.find("<scene>") + 7));
    const Testing::ProgramResult run = runVelmix(
        {"cornell/stamped.scn", "-silent", "-c", SMALL_CONF, "-o", "out.png", "-oR", "raw.exr"}, dir.path());
    ASSERT_FALSE(run.hung);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    for (const char16_t* name : {u"Depth", u"N", u"Ids"}) {
        SCOPED_TRACE(String(name).toUtf8());
        const Image png(dir.path() / (String(u"out") + name + u".png"), ImageFormat::FROM_FILE_NAME);
        const Image exr(dir.path() / (String(u"raw") + name + u".exr"), ImageFormat::FROM_FILE_NAME);
        const int w = png.descriptor().width;
        ASSERT_EQ(w, exr.descriptor().width);
        // The bottom rows, where the band lies; the 8-bit file stores the data as it is.
        double difference = 0;
        double sum = 0;
        int n = 0;
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < w; ++x) {
                for (int c = 0; c < 3; ++c) {
                    const float stored = std::pow(png.getRgba(x, y)[c], 1.f / png.descriptor().gamma);
                    const float value = std::clamp(exr.getRgba(x, y)[c], 0.f, 1.f);
                    difference += std::fabs(stored - value);
                    sum += value;
                    ++n;
                }
            }
        }
        EXPECT_GT(sum / n, 0.05) << "the element has values under the band";
        EXPECT_LT(difference / n, 0.01);
    }
}

// The engines that trace no camera paths through the render elements render the frame as asked
// and say once that its elements stay black; the engines that fill them say nothing of it.
TEST_F(VelmixRender, AnEngineThatFillsNoRenderElementsSaysSo) {
    std::filesystem::copy(SAMPLES + "/cornell", dir.native() / "cornell", std::filesystem::copy_options::recursive);
    const std::string original = Testing::readBytes(dir / u"cornell/cornell.scn");
    Testing::writeBytes(dir / u"cornell/elements.scn",
                        "<scene>\n<renderElement class=\"zDepth\" instanceName=\"Depth\"><minimalT>1</minimalT>"
                        "<maximalT>20</maximalT></renderElement>\n<renderElement class=\"Albedo\" "
                        "instanceName=\"Albedo\"></renderElement>\n" +
                            original.substr(original.find("<scene>") + 7));
    const struct {
        int engine;
        const char* name;
    } engines[] = {{0, "plain path tracing (shading.renderEngine 0)"},
                   {1, "the light tracer (shading.renderEngine 1)"},
                   {2, nullptr},
                   {3, "the VCM engine (shading.renderEngine 3)"},
                   {4, nullptr},
                   {5, nullptr}};
    for (const auto& e : engines) {
        SCOPED_TRACE("engine " + std::to_string(e.engine));
        const std::string conf = "engine" + std::to_string(e.engine) + ".conf";
        Testing::writeBytes(dir.path() / String::fromUtf8(conf.c_str()),
                            "int image.width = 16\nint image.height = 16\nint progressive.passLimit = 1\n"
                            "int gi.photons.emitted = 4096\nint gi.ppm.photonsPerIter = 4096\nint shading.renderEngine = " +
                                std::to_string(e.engine) + "\n");
        const Testing::ProgramResult run =
            runVelmix({"cornell/elements.scn", "-silent", "-c", conf, "-oR", "out.exr"}, dir.path());
        ASSERT_FALSE(run.hung);
        ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
        EXPECT_TRUE(Io::fileExists(dir.path() / u"outDepth.exr"));
        const std::string all = run.out + run.err;
        const std::string said = "The frame's 2 render elements stay black: ";
        if (e.name == nullptr) {
            EXPECT_EQ(all.find(said), std::string::npos) << all;
            continue;
        }
        const std::string warning = said + e.name + " fills none; the progressive engine (shading.renderEngine 2) fills them";
        const std::size_t at = all.find(warning);
        EXPECT_NE(at, std::string::npos) << all;
        EXPECT_EQ(all.find(warning, at + 1), std::string::npos) << "said once\n" << all;
    }
}

TEST_F(VelmixRender, AConstantDisplacedPlaneRendersAsThePlaneMovedByThatConstant) {
    // A glowing square of side 2 at z = 0, displaced by 1 towards a camera 4 units above it with a
    // field of view of 45 degrees: at distance 3 it spans the middle 0.805 of the width, where
    // without the displacement it would span 0.604.
    const Testing::ProgramResult run =
        runVelmix({SCENES + "/displaced.scn", "-silent", "-c", SMALL_CONF, "-oR", "displaced.exr"}, dir.path());
    ASSERT_FALSE(run.hung);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_EQ(run.err, "");
    const Image exr(dir / u"displaced.exr", ImageFormat::FROM_FILE_NAME);
    const auto brightness = [&exr](float x0, float x1) {
        const Rgb c = meanColour(exr, x0, 0.4f, x1, 0.6f);
        return (c.r() + c.g() + c.b()) / 3.f;
    };
    EXPECT_NEAR(brightness(0.4f, 0.6f), 1.f, 0.02f) << "the middle";
    EXPECT_NEAR(brightness(0.11f, 0.18f), 1.f, 0.02f) << "inside the moved square only";
    EXPECT_NEAR(brightness(0.82f, 0.89f), 1.f, 0.02f) << "inside the moved square only";
    EXPECT_NEAR(brightness(0.f, 0.08f), 0.f, 0.02f) << "outside";
    EXPECT_NEAR(brightness(0.92f, 1.f), 0.f, 0.02f) << "outside";
}

/// testdata/standalone/scenes/allmaps: tiles of every map class seen straight from above.
TEST_F(VelmixRender, EveryMapClassShowsWhatItsMapPredicts) {
    const Testing::ProgramResult run = runVelmix(
        {VELMIX_TEST_DATA_DIR "/standalone/scenes/allmaps/allmaps.scn", "-silent", "-oR", "allmaps.exr"}, dir.path());
    ASSERT_FALSE(run.hung);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_EQ(run.err, "");
    const Image exr(dir / u"allmaps.exr", ImageFormat::FROM_FILE_NAME);
    ASSERT_EQ(exr.descriptor().width, 192);

    // Tile k lies at x = -3.75 + 1.5 (k % 6), y = 3 - 1.5 (k / 6) on the plane 12 below the camera
    // (horizontal field of view 45 degrees); the block is the central 40 % of the tile.
    const float halfWidth = 12.f * std::tan(22.5f * 3.14159265f / 180.f);
    const float halfHeight = halfWidth * 144.f / 192.f;
    const auto tile = [&](int k) {
        const float x = 0.5f + (-3.75f + 1.5f * float(k % 6)) / (2.f * halfWidth);
        const float y = 0.5f - (3.f - 1.5f * float(k / 6)) / (2.f * halfHeight);
        const float rx = 0.24f / (2.f * halfWidth);
        const float ry = 0.24f / (2.f * halfHeight);
        return meanColour(exr, x - rx, y - ry, x + rx, y + ry);
    };
    const struct {
        int tile;
        const char* what;
        Rgb expected;
        float tolerance;
    } EXACT[] = {
        {0, "mix at amount 0 shows a", Rgb(1.f, 0.f, 0.f), 2e-3f},
        {1, "mix at amount 1 shows b", Rgb(0.f, 0.f, 1.f), 2e-3f},
        {2, "tone map scales", Rgb(0.5f, 0.75f, 1.f), 2e-3f},
        {3, "channel map swaps red and blue", Rgb(0.3f, 0.2f, 0.1f), 2e-3f},
        {4, "falling curve", Rgb(0.75f, 0.5f, 0.25f), 2e-3f},
        {5, "ramp at 0.3", Rgb(0.3f, 0.3f, 0.3f), 2e-3f},
        {6, "select: the hash of its material's name \"select\" picks the first item", Rgb(1.f, 0.f, 0.f), 2e-3f},
        {7, "front side", Rgb(1.f, 0.f, 0.f), 2e-3f},
        {8, "Fresnel reflectance of glass head-on", Rgb(0.04f, 0.04f, 0.04f), 1e-3f},
        {11, "gradient across the tile", Rgb(0.5f, 0.5f, 0.5f), 2e-2f},
        {12, "checker over whole cells", Rgb(0.5f, 0.5f, 0.5f), 3e-2f},
        {15, "no occlusion on an open tile", Rgb(0.f, 1.f, 0.f), 2e-3f},
        {21, "ray switcher's base for camera rays", Rgb(0.f, 1.f, 1.f), 2e-3f},
        {24, "textured emitter: a checker of 4", Rgb(2.f, 2.f, 2.f), 0.15f},
    };
    // Emission is carried in the working space, where colours outside it lose their negative parts
    // (pure sRGB blue among them).
    const auto working = [](const Rgb& c) { return max(linRGB2linWideRGBMatrix * c, Rgb(0.f, 0.f, 0.f)); };
    for (const auto& c : EXACT) {
        const Rgb seen = tile(c.tile);
        const Rgb expected = linWideRGB2linRGBMatrix * working(c.expected);
        EXPECT_NEAR(seen.r(), expected.r(), c.tolerance) << c.what;
        EXPECT_NEAR(seen.g(), expected.g(), c.tolerance) << c.what;
        EXPECT_NEAR(seen.b(), expected.b(), c.tolerance) << c.what;
    }
    // The layered material: half of the blue layer over the red base.
    const Rgb layered =
        linWideRGB2linRGBMatrix * (working(Rgb(1.f, 0.f, 0.f)) * 0.5f + working(Rgb(0.f, 0.f, 1.f)) * 0.5f);
    EXPECT_NEAR(tile(17).r(), layered.r(), 2e-3f);
    EXPECT_NEAR(tile(17).b(), layered.b(), 2e-3f);
    // Falloff head-on and depth about 12 units: near 1 and 1.2.
    EXPECT_GT(tile(9).g(), 0.95f);
    EXPECT_LE(tile(9).g(), 1.001f);
    EXPECT_NEAR(tile(10).g(), 1.21f, 0.03f);
    // Noise in its range, the wire's base with its edges, the lit tiles lit.
    EXPECT_GT(tile(13).g(), 0.1f);
    EXPECT_LT(tile(13).g(), 0.9f);
    EXPECT_GT(tile(14).g(), 0.f);
    EXPECT_GT(tile(18).b(), tile(18).r());
    EXPECT_GT(tile(18).r(), 0.f);
    for (int lit : {22, 23, 25}) {
        EXPECT_GT(tile(lit).g(), 0.1f) << lit;
        EXPECT_TRUE(std::isfinite(tile(lit).g())) << lit;
    }

    // Tile 26, displaced by the constant 1 towards the camera, is the tile at z = 1: seen 11 units
    // away it is 12 / 11 times as large and as far from the middle of the frame. Its lower part
    // then reaches the bottom rows of the frame, below where the flat tile ends, and the rows
    // just below the flat tile's top edge show the ground of the sky (as the gap tile 28 does).
    const auto block = [&](float x0, float x1, float y0, float y1) {
        return meanColour(exr, 0.5f + x0 / (2.f * halfWidth), 0.5f - y1 / (2.f * halfHeight),
                          0.5f + x1 / (2.f * halfWidth), 0.5f - y0 / (2.f * halfHeight));
    };
    const Rgb orange = linWideRGB2linRGBMatrix * working(Rgb(1.f, 0.5f, 0.f));
    const float scale = 12.f / 11.f;
    for (const Rgb& seen : {block(-0.95f * scale, -0.55f * scale, -3.2f * scale, -2.8f * scale),
                            block(-1.1f, -0.6f, -3.72f, -3.62f)}) {
        EXPECT_NEAR(seen.r(), orange.r(), 2e-3f) << "the displaced tile";
        EXPECT_NEAR(seen.g(), orange.g(), 2e-3f) << "the displaced tile";
    }
    EXPECT_NEAR(block(-0.9f, -0.7f, -2.55f, -2.45f).g(), tile(28).g(), 0.05f * tile(28).g())
        << "left uncovered by the displaced tile";

    // The sky below the horizon is its ground: the same on the sky tile and in the gaps, as the
    // sky model gives it for the scene's sun.
    SkyParams params;
    params.groundColor = Rgb(0.3f, 0.3f, 0.3f);
    params.turbidity = 3.f;
    Sun sun;
    sun.dirTo = normalize(Dir(0.3f, 0.2f, 1.f));
    sun.color = Rgb(1.f, 1.f, 1.f);
    sun.sizeMult = 3.f;
    sun.active = true;
    SkyShader sky;
    sky.init(&params, &sun);
    const Rgb ground = sky.evalSky(Dir(0.f, 0.f, -1.f));
    for (int k : {16, 28, 29}) {
        const Rgb seen = tile(k);
        EXPECT_NEAR(seen.r(), ground.r(), 2e-3f * ground.r()) << k;
        EXPECT_NEAR(seen.b(), ground.b(), 2e-3f * ground.b()) << k;
    }
}

TEST_F(VelmixRender, ASilentRunWithoutOutputsSaysSoFirstAndRunsAppendToTheLog) {
    const std::string warning = "No output file (-o) given: this run without a window writes no image";
    for (int i = 0; i < 2; ++i) {
        const Testing::ProgramResult run =
            runVelmix({SAMPLES + "/cornell/cornell.scn", "-silent", "-c", SMALL_CONF}, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, warning + "\n");
    }
    const std::vector<std::string> onlyLog = {"VelmixStandalone_log.txt"};
    EXPECT_EQ(filesIn(dir.path()), onlyLog);
    const std::string log = Testing::readBytes(dir / u"VelmixStandalone_log.txt");
    const std::string started = "====RENDER STARTED====";
    const std::size_t second = log.find(started, log.find(started) + 1);
    ASSERT_NE(second, std::string::npos);
    // Before the render starts.
    EXPECT_LT(log.find(warning), log.find(started));
    EXPECT_LT(log.find(warning, log.find(started)), second);
}

/// A render of the command line's outputs from the source, in the test folder.
void renderInProcess(const std::vector<std::string>& args, const StandaloneEntry::SceneSource& source,
                     const FilePath& folder) {
    Array<String> arguments(int(args.size()));
    for (std::size_t i = 0; i < args.size(); ++i) {
        arguments[int(i)] = String::fromUtf8(args[i]);
    }
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.nativeUtf8());
    try {
        StandaloneEntry::renderScene(CommandLine::parse(arguments), source);
    } catch (...) {
        std::filesystem::current_path(previous);
        throw;
    }
    std::filesystem::current_path(previous);
}

TEST_F(VelmixRender, PackRendersTheSameImageAsItsFolder) {
    const FilePath samples(String::fromUtf8(SAMPLES + "/cornell"));
    std::vector<Testing::PackEntry> entries = Testing::folderEntries(samples, true);
    for (Testing::PackEntry& entry : entries) {
        if (entry.name == "cornell.scn") {
            entry.name = "export.scn";
        }
    }
    const FilePath pack = dir / u"cornell.pack";
    Testing::writeBytes(pack, Testing::makePack(entries));
    ASSERT_TRUE(isPackFile(pack));

    const std::vector<std::string> options = {"-silent", "-c", SMALL_CONF, "-c", COMPARE_CONF};
    StandaloneEntry::SceneSource folderSource;
    folderSource.fileSystem = SharedPtr<Io::Abstract::VirtualFileSystem>(new Io::DirectoryVfs(samples));
    folderSource.sceneFile = FilePath(u"cornell.scn");
    folderSource.sceneFolder = samples;
    std::vector<std::string> args = {"cornell.scn"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-oR", "folder.exr"});
    renderInProcess(args, folderSource, dir.path());

    StandaloneEntry::SceneSource packSource;
    packSource.fileSystem = SharedPtr<Io::Abstract::VirtualFileSystem>(new PackFileVfs(pack));
    packSource.sceneFile = FilePath(u"export.scn");
    packSource.sceneFolder = dir.path();
    args = {"cornell.pack"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-oR", "pack.exr"});
    renderInProcess(args, packSource, dir.path());

    const Image fromFolder(dir / u"folder.exr", ImageFormat::FROM_FILE_NAME);
    const Image fromPack(dir / u"pack.exr", ImageFormat::FROM_FILE_NAME);
    ASSERT_EQ(fromPack.descriptor().width, fromFolder.descriptor().width);
    ASSERT_EQ(fromPack.descriptor().height, fromFolder.descriptor().height);
    double difference = 0.0;
    double total = 0.0;
    for (int y = 0; y < fromPack.descriptor().height; ++y) {
        for (int x = 0; x < fromPack.descriptor().width; ++x) {
            const Rgb a = fromFolder.getRgba(x, y);
            const Rgb b = fromPack.getRgba(x, y);
            difference += std::fabs(a.r() - b.r()) + std::fabs(a.g() - b.g()) + std::fabs(a.b() - b.b());
            total += a.r() + a.g() + a.b();
        }
    }
    EXPECT_GT(total, 0.0);
    EXPECT_EQ(difference, 0.0);
}

/// The Cornell box sample with another camera element, its files named by absolute paths.
std::string cornellWithCamera(const std::string& camera) {
    const std::string folder = SAMPLES + "/cornell/";
    std::string text = Testing::readBytes(FilePath(String::fromUtf8(folder + "cornell.scn")));
    const std::size_t begin = text.find("<camera");
    const std::size_t end = text.find("</camera>") + std::string("</camera>").size();
    text.replace(begin, end - begin, camera);
    for (const std::string& file : {std::string("cornell.conf"), std::string("cornell.mtl"), std::string("geometry/")}) {
        for (std::size_t at = text.find(">" + file); at != std::string::npos; at = text.find(">" + file, at + 1)) {
            text.insert(at + 1, folder);
        }
    }
    return text;
}

TEST_F(VelmixRender, TheGuidesDepthOfFieldCameraIsSharpAtItsFocusAndBlursNearIt) {
    // The camera of the guide's example, as the guide gives it.
    const std::string guide = Testing::readBytes(FilePath(u"" VELMIX_SOURCE_DIR "/docs/scene-files.md"));
    const std::size_t dof = guide.find("<fstop>");
    ASSERT_NE(dof, std::string::npos);
    const std::size_t start = guide.rfind("<camera", dof);
    const std::size_t end = guide.find("</camera>", dof);
    ASSERT_TRUE(start != std::string::npos && end != std::string::npos);
    const std::string camera = guide.substr(start, end + 9 - start);
    // Black balls before a white world: one at the target, 6 m away, and a small one 1 m away.
    const std::string balls = R"(
  <geometryGroup>
    <object class="sphere"><materialId>0</materialId></object>
    <instance>
      <material class="native"><diffuse>0 0 0</diffuse></material>
      <transform name="at the focus">0.4 0 0 0.5  0 0.4 0 0  0 0 0.4 0.8</transform>
      <transform name="near">0.05 0 0 -0.15  0 0.05 0 -5  0 0 0.05 0.8</transform>
    </instance>
  </geometryGroup>
</scene>)";
    const std::string pinhole = "<camera class=\"perspective\"><origin>0 -6 0.8</origin><target>0 0 0.8</target>"
                                "<roll>0 0 1</roll><fov>40</fov></camera>";
    ASSERT_NE(camera.find("<origin>0 -6 0.8</origin><target>0 0 0.8</target>"), std::string::npos) << camera;
    ASSERT_NE(camera.find("<fov>40</fov>"), std::string::npos) << camera;
    Testing::writeBytes(dir / u"dof.scn", "<scene>\n  <environment>1 1 1</environment>\n  " + camera + balls);
    Testing::writeBytes(dir / u"pinhole.scn", "<scene>\n  <environment>1 1 1</environment>\n  " + pinhole + balls);
    Testing::writeBytes(dir / u"frame.conf", "int image.width = 320\nint image.height = 240\n"
                                             "int progressive.passLimit = 32\nbool renderstamp.use = false\n");
    for (const char* scene : {"dof", "pinhole"}) {
        const Testing::ProgramResult run = runVelmix(
            {std::string(scene) + ".scn", "-silent", "-c", "frame.conf", "-oR", std::string(scene) + ".exr"}, dir.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    const Image withLens(dir / u"dof.exr", ImageFormat::EXR);
    const Image throughPinhole(dir / u"pinhole.exr", ImageFormat::EXR);
    // The mean difference from the pinhole's picture over a block around each ball's outline
    // (image fractions, y downwards): the ball at the focus at (0.61, 0.5), 0.09 of the width
    // across its radius, the near one at (0.29, 0.5), 0.07.
    auto blur = [&](float cx, float cy, float half) {
        const int w = withLens.descriptor().width;
        const int h = withLens.descriptor().height;
        double sum = 0;
        int n = 0;
        for (int y = int((cy - half * w / h) * h); y < int((cy + half * w / h) * h); ++y) {
            for (int x = int((cx - half) * w); x < int((cx + half) * w); ++x) {
                sum += std::abs(withLens.getRgba(x, y).g() - throughPinhole.getRgba(x, y).g());
                ++n;
            }
        }
        return sum / n;
    };
    const double atFocus = blur(0.61f, 0.5f, 0.13f);
    const double near = blur(0.29f, 0.5f, 0.11f);
    // Sampling noise alone at the focus; the near ball's outline spread over pixels.
    EXPECT_LT(atFocus, 0.002) << near;
    EXPECT_GT(near, 0.01) << atFocus;
}

TEST_F(VelmixRender, CornellBoxThroughEveryCameraModel) {
    enum Look { RED, GREEN, WHITE, BLACK };
    struct Region {
        const char* what;
        float x0, y0, x1, y1;
        Look look;
    };
    struct Case {
        const char* name;
        std::string camera;
        int width;
        int height;
        std::vector<Region> regions;
    };
    // Panoramas stand in the box, in front of the block and above the sphere, looking at the back
    // wall: the red wall is a quarter turn to the left, the green one to the right, the open
    // front behind.
    const std::string centre = "<origin>2.78 1.2 4</origin><target>2.78 5.59 4</target><roll>0 0 1</roll>";
    const std::vector<Case> cases = {
        // Parallel rays along the box: the side walls are edge-on, the back wall fills the middle
        // and the world beyond the box's edges is black.
        {"orthographic",
         "<camera class=\"ortho\"><origin>2.78 -8.0 2.745</origin><target>2.78 2.8 2.745</target>"
         "<roll>0 0 1</roll><width>6.5</width></camera>",
         64,
         64,
         {{"beyond the left wall", 0.f, 0.3f, 0.05f, 0.6f, BLACK},
          {"beyond the right wall", 0.95f, 0.3f, 1.f, 0.6f, BLACK},
          {"above the ceiling", 0.3f, 0.f, 0.7f, 0.05f, BLACK},
          {"back wall beside the red wall", 0.11f, 0.4f, 0.16f, 0.6f, WHITE},
          {"back wall beside the green wall", 0.84f, 0.4f, 0.89f, 0.6f, WHITE}}},
        // All around and all the way up and down: straight down behind is still the floor.
        {"spherical",
         "<camera class=\"spherical\">" + centre + "</camera>",
         128,
         64,
         {{"left: red wall", 0.2f, 0.4f, 0.3f, 0.6f, RED},
          {"right: green wall", 0.64f, 0.4f, 0.76f, 0.6f, GREEN},
          {"ahead: back wall", 0.45f, 0.4f, 0.55f, 0.6f, WHITE},
          {"behind: the open front", 0.f, 0.4f, 0.04f, 0.6f, BLACK},
          {"straight down behind: the floor", 0.f, 0.94f, 0.1f, 1.f, WHITE}}},
        // A band 27 degrees up and down: behind, even the bottom row looks out of the open front.
        {"cylindrical",
         "<camera class=\"cylindrical\">" + centre + "<height>1</height></camera>",
         128,
         48,
         {{"left: red wall", 0.2f, 0.3f, 0.3f, 0.7f, RED},
          {"right: green wall", 0.64f, 0.3f, 0.76f, 0.7f, GREEN},
          {"ahead: back wall", 0.45f, 0.3f, 0.55f, 0.7f, WHITE},
          {"behind: the open front", 0.f, 0.3f, 0.04f, 0.7f, BLACK},
          {"behind, bottom row", 0.f, 0.9f, 0.04f, 1.f, BLACK}}},
        // Two panoramas, the left eye above the right one: each half shows the walls around.
        {"stereo panorama",
         "<camera class=\"spherical\">" + centre +
             "<vr><eyeSeparation>0.3</eyeSeparation><convergenceDistance>3</convergenceDistance></vr></camera>",
         128,
         128,
         {{"left eye, left: red wall", 0.2f, 0.2f, 0.3f, 0.3f, RED},
          {"left eye, right: green wall", 0.64f, 0.2f, 0.76f, 0.3f, GREEN},
          {"left eye, ahead: back wall", 0.45f, 0.2f, 0.55f, 0.3f, WHITE},
          {"left eye, behind", 0.f, 0.2f, 0.04f, 0.3f, BLACK},
          {"right eye, left: red wall", 0.2f, 0.7f, 0.3f, 0.8f, RED},
          {"right eye, right: green wall", 0.64f, 0.7f, 0.76f, 0.8f, GREEN},
          {"right eye, ahead: back wall", 0.45f, 0.7f, 0.55f, 0.8f, WHITE},
          {"right eye, behind", 0.f, 0.7f, 0.04f, 0.8f, BLACK}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::writeBytes(dir / u"camera.scn", cornellWithCamera(c.camera));
        Testing::writeBytes(dir / u"row.conf", "int image.width = " + std::to_string(c.width) +
                                                   "\nint image.height = " + std::to_string(c.height) +
                                                   "\nbool renderstamp.use = false\n");
        const Testing::ProgramResult run =
            runVelmix({"camera.scn", "-silent", "-c", SMALL_CONF, "-c", "row.conf", "-oR", "camera.exr"}, dir.path());
        ASSERT_FALSE(run.hung);
        ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
        const Image exr(dir / u"camera.exr", ImageFormat::FROM_FILE_NAME);
        ASSERT_EQ(exr.descriptor().width, c.width);
        ASSERT_EQ(exr.descriptor().height, c.height);
        for (const Region& r : c.regions) {
            const Rgb m = meanColour(exr, r.x0, r.y0, r.x1, r.y1);
            const float sum = m.r() + m.g() + m.b();
            SCOPED_TRACE(::testing::Message() << r.what << ": " << m.r() << " " << m.g() << " " << m.b());
            switch (r.look) {
            case RED:
                EXPECT_GT(m.r(), 2.f * m.g());
                EXPECT_GT(m.r(), 2.f * m.b());
                EXPECT_GT(sum, 0.02f);
                break;
            case GREEN:
                EXPECT_GT(m.g(), 1.2f * m.r());
                EXPECT_GT(m.g(), 2.f * m.b());
                EXPECT_GT(sum, 0.02f);
                break;
            case WHITE:
                // Lit by the warm light: red above green above blue, neither far below.
                EXPECT_GT(sum, 0.02f);
                EXPECT_GT(m.g(), 0.4f * m.r());
                EXPECT_GT(m.b(), 0.1f * m.r());
                EXPECT_LT(m.g(), 1.2f * m.r());
                break;
            case BLACK:
                EXPECT_LT(sum, 0.003f);
                break;
            }
        }
    }
}

} // namespace
} // namespace Velmix
