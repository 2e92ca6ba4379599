// The render elements rendered through fakehostcmd: a scene of three boxes with every element of
// the catalogue in its render settings (added through fakehost's published functions and kept in
// the scene file); each element writes its own EXR beside the output, and where the element has a
// closed form (alpha, depth, ids, masks, wire colour, the texmap's map) its pixels are checked.

#include "base/image/Image.h"
#include "base/io/FilePath.h"
#include "base/io/TestDirectory.h"
#include "hostplugin/testing/ProgramRun.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace Velmix {
namespace {

using namespace Testing;
using Pixel4 = std::array<float, 4>;

// Drives the two host programs as child processes and judges the renderer by the element files
// they leave behind. Each test builds a list of scripted calls from the shared three-box scene,
// has the first program save the result as a scene file, has the second render that file, and then
// looks at the files and the log. Scene, camera and image size belong together: the pixel
// positions and expected values below hold only for that set-up. Both programs use one
// configuration folder inside the test's directory, and a render needs the save before it to have
// succeeded.
constexpr int WIDTH = 96;
constexpr int HEIGHT = 32;

/// An element's EXR: its channel names (in the file's order) and its RGBA pixels.
struct ExrImage {
    std::vector<std::string> channels;
    int width = 0;
    int height = 0;
    std::vector<Pixel4> pixels;
    // Rows are stored one after another without gaps, so pixel (48, 16) of a 96 pixel wide image
    // is entry 16 * 96 + 48 = 1584. There is no range check: x and y must lie inside the image, so
    // checkOutputs asserts the size before it reads a pixel.
    Pixel4 at(int x, int y) const { return pixels[std::size_t(y * width + x)]; }
};

// OpenEXR throws when the file is missing or unreadable, which fails the test at once instead of
// handing back an empty image. A caller that wants the render's log in the failure message has to
// test for the file first, as checkOutputs does.
ExrImage readExr(const std::string& path) {
    ExrImage image;
    Imf::InputFile file(path.c_str());
    // OpenEXR keeps a channel list sorted by name, so an RGBA file gives A, B, G, R here whatever
    // order its channels were added in.
    for (auto c = file.header().channels().begin(); c != file.header().channels().end(); ++c) {
        image.channels.push_back(c.name());
    }
    const Imath::Box2i window = file.header().dataWindow();
    // Both corners of an EXR data window are inclusive, hence the + 1: columns 0 to 95 are 96
    // pixels.
    image.width = window.max.x - window.min.x + 1;
    image.height = window.max.y - window.min.y + 1;
    // The pixels start at zero, and OpenEXR also fills with zero a requested channel that the file
    // lacks. A missing alpha therefore reads as 0 without an error, and only the channel list
    // tells the two cases apart.
    image.pixels.assign(std::size_t(image.width * image.height), Pixel4{0.f, 0.f, 0.f, 0.f});
    Imf::FrameBuffer buffer;
    const char* names[] = {"R", "G", "B", "A"};
    // OpenEXR finds a pixel at base + x * xStride + y * yStride with x and y in data window
    // coordinates, not counted from the window's corner. The base is moved back so that the corner
    // lands on the first pixel: a window starting at (2, 1) with a width of 96 moves it by 2 + 96
    // = 98 pixels. For a window starting at (0, 0) nothing moves.
    char* base = reinterpret_cast<char*>(image.pixels.data()) -
                 (window.min.x + window.min.y * image.width) * std::ptrdiff_t(sizeof(Pixel4));
    for (int c = 0; c < 4; ++c) {
        // The four channels are interleaved: each starts one float after the previous one and
        // steps by a whole Pixel4. Asking for FLOAT makes OpenEXR convert half-float channels, so
        // the checks work on floats whichever of the two the file stores.
        buffer.insert(names[c], Imf::Slice(Imf::FLOAT, base + c * sizeof(float), sizeof(Pixel4),
                                           sizeof(Pixel4) * std::size_t(image.width)));
    }
    file.setFrameBuffer(buffer);
    file.readPixels(window.min.y, window.max.y);
    return image;
}

// The test framework makes a new fixture object for each test, so each has its own TestDirectory
// member and the file names used in one test need not differ from those in another.
class RenderElementsRenderTest : public ::testing::Test {
public:
    // The path is kept as a string because the command lines and file names are put together by
    // concatenation; helpers and tests append "/" and a name to it.
    void SetUp() override { folder = directory.native().string(); }
    /// development: VELMIX_DEVELOPMENT=1, under which the host lists the two development-only
    /// element classes (and the core takes its development defaults).
    ProgramRun fakehost(const std::vector<std::string>& calls, const std::string& rest, bool development = false) const {
        // Paths and calls are quoted for the shell here, while rest is appended as it is, so a
        // caller must quote the paths it puts there. Both plugins are named on each run, before
        // the calls that need their classes.
        std::string line = std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + shellQuoted(folder + "/cfg") +
                           " --load " + shellQuoted(VELMIX_MAX_PLUGIN) + " --load " + shellQuoted(VELMIX_UTILS_PLUGIN) +
                           " --renderer VelmixRenderer";
        // The calls go onto the command line in the order of the list, so a call that names a node
        // or an element has to come after the one that creates it.
        for (const std::string& c : calls) {
            line += " --call " + shellQuoted(c);
        }
        // A NAME=value prefix is shell syntax that sets the variable for this one command, so the
        // development setting does not reach the next program or the test process.
        return runProgram(std::string(development ? "VELMIX_DEVELOPMENT=1 " : "") + line + " " + rest);
    }
    /// gammaCorrection: the host's display gamma correction, which must not change what the
    /// element files hold.
    ProgramRun render(const std::string& scene, const std::string& output, bool development = false,
                      const std::string& extra = "", bool gammaCorrection = false) const {
        // The camera is picked by the name "Cam", so a scene rendered here must hold a camera of
        // that name, as threeBoxes gives it. The value of extra is not quoted, which lets one
        // string carry several options.
        return runProgram(std::string(development ? "VELMIX_DEVELOPMENT=1 " : "") + VELMIX_FAKEHOSTCMD_EXE + " -config:" +
                          shellQuoted(folder + "/cfg") + " -plugin:" + shellQuoted(VELMIX_MAX_PLUGIN) +
                          " -plugin:" + shellQuoted(VELMIX_UTILS_PLUGIN) + " -camera:Cam " + shellQuoted(scene) +
                          " -o:" + shellQuoted(output) + " -gammaCorrection:" + (gammaCorrection ? "1" : "0") +
                          " -v:1 " + extra);
    }
    /// Three boxes in a row (A, B, C with object ids 1, 2, 3 and material ids 5, 6, 7), B with a
    /// red wire colour, seen straight from the front; B's front face is 93 units from the camera.
    std::vector<std::string> threeBoxes() const {
        std::vector<std::string> calls;
        const char* names[] = {"A", "B", "C"};
        const char* positions[] = {"[-25, 0, 0]", "[0, 0, 0]", "[25, 0, 0]"};
        // The ids follow from the index: box i has object id i + 1 and material id i + 5, so B (i
        // = 1) has 2 and 6, and C has 3 and 7. The mask rows further down rely on these numbers.
        for (int i = 0; i < 3; ++i) {
            const std::string name = names[i];
            calls.push_back("fakehost.createBox(\"" + name + "\", 14)");
            calls.push_back("fakehost.moveNode(\"" + name + "\", " + positions[i] + ")");
            calls.push_back("fakehost.createStandardMaterial(\"" + name + "\", [0.5, 0.5, 0.5], \"\")");
            calls.push_back("fakehost.setNodeIds(\"" + name + "\", " + std::to_string(i + 1) + ", " +
                            std::to_string(i + 5) + ")");
        }
        // The three wire colours are pure primaries, one per box, so a mix-up of boxes or of
        // colour channels shows in the wire colour check.
        calls.push_back("fakehost.setWireColor(\"B\", [1, 0, 0])");
        calls.push_back("fakehost.setWireColor(\"A\", [0, 0, 1])");
        calls.push_back("fakehost.setWireColor(\"C\", [0, 1, 0])");
        calls.push_back("fakehost.createOmniLight(\"Light\", [1, 1, 1], 1)");
        calls.push_back("fakehost.moveNode(\"Light\", [0, -60, 40])");
        // Taken as a horizontal angle in radians, 0.8 shows 2 * 93 * tan(0.4) = 78.6 units across
        // the 96 columns at the boxes' front faces, or 1.22 pixels per unit. A box 25 units off
        // the centre is then about 30.5 pixels from column 48, which is where columns 17 and 79
        // come from.
        calls.push_back("fakehost.createCamera(\"Cam\", 0.8)");
        // The boxes are 14 units deep around y = 0, so their front faces lie at y = -7 and the
        // distance to them is 100 - 7 = 93. Moving the camera or resizing the boxes changes the
        // expected depth of 0.535 in several tests.
        calls.push_back("fakehost.moveNode(\"Cam\", [0, -100, 0])");
        calls.push_back("fakehost.lookAt(\"Cam\", [0, 0, 0])");
        calls.push_back("fakehost.setRenderSize(" + std::to_string(WIDTH) + ", " + std::to_string(HEIGHT) + ")");
        calls.push_back("fakehost.setRendererParameter(\"progressive.passLimit\", \"4\")");
        return calls;
    }

    TestDirectory directory;
    std::string folder;
};

// Pixel centres of the three boxes and a background pixel above them.
constexpr int A_X = 17, B_X = 48, C_X = 79, ROW = 16;
// A box covers about 14 * 1.22 = 17 rows around row 16, so roughly rows 8 to 24, and row 1 is well
// clear of its upper edge.
constexpr int SKY_X = 48, SKY_Y = 1;

using Rgb3 = std::array<float, 3>;

/// The error messages of a log, from "VELMIX ERROR" to the end of each line.
std::vector<std::string> errorLines(const std::string& log) {
    std::vector<std::string> lines;
    // The search goes on one character after the last match, so a line that held the marker twice
    // would give two entries, the second being the tail of the first.
    for (std::size_t at = log.find("VELMIX ERROR"); at != std::string::npos; at = log.find("VELMIX ERROR", at + 1)) {
        // A last line without a newline is still taken whole: find then returns npos, the count
        // becomes very large, and substr cuts it to what is left of the log.
        lines.push_back(log.substr(at, log.find('\n', at) - at));
    }
    return lines;
}

// Compares red, green and blue only; the alpha of an element file is checked separately in
// checkOutputs. The where text names the box or the reason, since one check usually looks at
// several pixels.
void expectRgb(const ExrImage& image, int x, int y, const Rgb3& expected, float tolerance, const std::string& where) {
    const Pixel4 p = image.at(x, y);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(p[std::size_t(c)], expected[std::size_t(c)], tolerance) << where << " channel " << "RGB"[c];
    }
}

// One element to add and how to judge its file. The name also serves as the key for setting
// parameters and as part of the file name, so it must be unique within a list even when the class
// repeats, as the mask does. The check is a plain function pointer, so its lambda cannot capture
// anything and works with the constants above.
struct Row {
    const char* className;
    /// The element's name; its file is the output's name + "_" + this.
    const char* name;
    /// Parameters of the element, "name|value".
    std::vector<std::string> setup;
    /// The pixels where the element has a closed form; null where it has none.
    void (*check)(const ExrImage&);
};

/// fakehost calls that add the rows' elements.
std::vector<std::string> elementCalls(const std::vector<Row>& rows) {
    std::vector<std::string> calls;
    for (const Row& row : rows) {
        // An element is added before its parameters are set, because the parameter calls find it
        // by name. Names and values are put between quotes without escaping, so neither may
        // contain a quote.
        calls.push_back(std::string("fakehost.addRenderElement(\"") + row.className + "\", \"" + row.name + "\")");
        for (const std::string& setting : row.setup) {
            // The split is at the first bar: "objectMono|2" gives the parameter objectMono and the
            // value 2, and a value may contain further bars.
            const std::size_t bar = setting.find('|');
            calls.push_back(std::string("fakehost.setRenderElementParameter(\"") + row.name + "\", \"" +
                            setting.substr(0, bar) + "\", \"" + setting.substr(bar + 1) + "\")");
        }
    }
    return calls;
}

/// Every row's file beside the output: RGBA of the image size, the alpha the pixel's coverage,
/// and the row's closed form.
void checkOutputs(const std::string& folder, const std::vector<Row>& rows, const std::string& log,
                  const std::string& stem = "out") {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string file = folder + "/" + stem + "_" + row.name + ".exr";
        // A failed ASSERT leaves this function only: the remaining rows are skipped, but the
        // calling test carries on.
        ASSERT_TRUE(std::filesystem::exists(file)) << log;
        const ExrImage image = readExr(file);
        // The exact list is compared, in OpenEXR's alphabetical order, so an extra channel fails
        // as well as a missing one.
        EXPECT_EQ(image.channels, (std::vector<std::string>{"A", "B", "G", "R"}));
        ASSERT_EQ(image.width, WIDTH);
        ASSERT_EQ(image.height, HEIGHT);
        // The alpha is tested for each row, also for those without a closed form: 1 in the middle
        // of B and 0 in the empty background, whatever the element shows in its colour.
        EXPECT_NEAR(image.at(B_X, ROW)[3], 1.f, 1e-3f);
        EXPECT_NEAR(image.at(SKY_X, SKY_Y)[3], 0.f, 1e-3f);
        if (row.check) {
            row.check(image);
        }
    }
}

// All rows sit in one scene and render together, so this also shows that the elements do not
// disturb each other. The mask class appears five times under different names, once for each way
// of selecting objects; a row without a check is still tested for its file, channels, size and
// alpha.
TEST_F(RenderElementsRenderTest, EveryCatalogueElementRendersIntoItsOwnExr) {
    const std::vector<Row> rows = {
        {"VxESSENTIAL_Direct", "Direct", {}, nullptr},
        {"VxESSENTIAL_Indirect", "Indirect", {}, nullptr},
        {"VxESSENTIAL_Reflect", "Reflect", {}, nullptr},
        {"VxESSENTIAL_Refract", "Refract", {}, nullptr},
        {"VxESSENTIAL_Translucency", "Translucency", {}, nullptr},
        {"VxESSENTIAL_Emission", "Emission", {},
         [](const ExrImage& image) { expectRgb(image, B_X, ROW, {0, 0, 0}, 1e-4f, "nothing emits"); }},
        {"VxMasking_WireColor", "Wire", {},
         [](const ExrImage& image) {
             expectRgb(image, A_X, ROW, {0, 0, 1}, 0.01f, "A");
             expectRgb(image, B_X, ROW, {1, 0, 0}, 0.01f, "B");
             expectRgb(image, C_X, ROW, {0, 1, 0}, 0.01f, "C");
             expectRgb(image, SKY_X, SKY_Y, {0, 0, 0}, 1e-4f, "background");
         }},
        {"VxMasking_ID", "Id", {"what|2"},
         [](const ExrImage& image) {
             // Instance ids: one colour per box, the same all over it, none on the background.
             const Pixel4 a = image.at(A_X, ROW), b = image.at(B_X, ROW), c = image.at(C_X, ROW);
             // Three pixels right of and above B's centre is still inside the box, which reaches
             // about 8 pixels each way.
             const Pixel4 b2 = image.at(B_X + 3, ROW - 3);
             expectRgb(image, B_X + 3, ROW - 3, {b[0], b[1], b[2]}, 1e-5f, "across B");
             // The id colours are not known in advance, so the boxes are compared with each other
             // rather than with fixed values.
             EXPECT_NE(a, b);
             EXPECT_NE(b, c);
             EXPECT_NE(a, c);
             // Without this, a black B would pass the comparisons above although it could not be
             // told from the background.
             EXPECT_GT(b2[0] + b2[1] + b2[2], 0.f);
             expectRgb(image, SKY_X, SKY_Y, {0, 0, 0}, 1e-5f, "background");
         }},
        {"VxMasking_Mask", "MaskMono", {"objectMonoOn|1", "objectMono|2"},
         [](const ExrImage& image) {
             // Only the object id switch is on, with id 2, so B alone is white; the background has
             // no object and stays black.
             expectRgb(image, A_X, ROW, {0, 0, 0}, 1e-4f, "A");
             expectRgb(image, B_X, ROW, {1, 1, 1}, 1e-4f, "B");
             expectRgb(image, C_X, ROW, {0, 0, 0}, 1e-4f, "C");
             expectRgb(image, SKY_X, SKY_Y, {0, 0, 0}, 1e-4f, "background");
         }},
        {"VxMasking_Mask", "MaskRgb",
         {"mode|1", "objectROn|1", "objectR|1", "objectGOn|1", "objectG|2", "materialBOn|1", "materialB|7"},
         [](const ExrImage& image) {
             // Each channel has its own selector: object id 1 puts A in red, object id 2 puts B in
             // green, and material id 7 puts C in blue. It also shows that object and material
             // selectors can be mixed in one mask.
             expectRgb(image, A_X, ROW, {1, 0, 0}, 1e-4f, "A");
             expectRgb(image, B_X, ROW, {0, 1, 0}, 1e-4f, "B");
             expectRgb(image, C_X, ROW, {0, 0, 1}, 1e-4f, "C");
         }},
        {"VxMasking_Mask", "MaskUnion", {"objectMonoOn|1", "objectMono|1", "nodesMonoOn|1", "nodesMono|C"},
         [](const ExrImage& image) {
             // Two selectors are on and no operation is set, so matching either is enough: A
             // through object id 1, C through the node list. B matches neither.
             expectRgb(image, A_X, ROW, {1, 1, 1}, 1e-4f, "A");
             expectRgb(image, B_X, ROW, {0, 0, 0}, 1e-4f, "B");
             expectRgb(image, C_X, ROW, {1, 1, 1}, 1e-4f, "C");
         }},
        {"VxMasking_Mask", "MaskIntersection",
         {"operation|1", "objectMonoOn|1", "objectMono|3", "materialMonoOn|1", "materialMono|7"},
         [](const ExrImage& image) {
             // With operation 1 both selectors must match. C is object 3 and material 7, while A
             // (1 and 5) and B (2 and 6) match neither.
             expectRgb(image, A_X, ROW, {0, 0, 0}, 1e-4f, "A");
             expectRgb(image, B_X, ROW, {0, 0, 0}, 1e-4f, "B");
             expectRgb(image, C_X, ROW, {1, 1, 1}, 1e-4f, "C has both ids");
         }},
        {"VxMasking_Mask", "MaskExcludeList", {"nodesMonoOn|1", "nodesMono|A", "nodesMonoIncludeMod|0"},
         [](const ExrImage& image) {
             // With the include switch at 0 the node list names what to leave out, so the listed A
             // is black and the other two are white.
             expectRgb(image, A_X, ROW, {0, 0, 0}, 1e-4f, "A is listed");
             expectRgb(image, B_X, ROW, {1, 1, 1}, 1e-4f, "B");
             expectRgb(image, C_X, ROW, {1, 1, 1}, 1e-4f, "C");
         }},
        {"VxShading_Alpha", "Alpha", {},
         [](const ExrImage& image) {
             expectRgb(image, B_X, ROW, {1, 1, 1}, 1e-4f, "B");
             expectRgb(image, SKY_X, SKY_Y, {0, 0, 0}, 1e-4f, "background");
         }},
        {"VxShading_Components", "Components", {}, nullptr},
        {"VxShading_Shadows", "Shadows", {}, nullptr},
        {"VxTexmap", "Texmap", {"includeMode|1", "excludedObjects|B"},
         [](const ExrImage& image) {
             // Only B shows the map; the others show the background colour (black).
             expectRgb(image, B_X, ROW, {0.2f, 0.6f, 0.4f}, 0.01f, "B");
             expectRgb(image, A_X, ROW, {0, 0, 0}, 1e-4f, "A");
             expectRgb(image, C_X, ROW, {0, 0, 0}, 1e-4f, "C");
         }},
        {"VxGeometry_NormalsShading", "NormalsShading", {}, nullptr},
        {"VxGeometry_NormalsGeometry", "NormalsGeometry", {}, nullptr},
        {"VxGeometry_NormalsDotProduct", "DotProduct", {}, nullptr},
        {"VxGeometry_WorldPosition", "Position", {}, nullptr},
        {"VxGeometry_ZDepth", "Depth", {"minZ|0", "maxZ|200"},
         [](const ExrImage& image) {
             // Near is bright and far is dark: 1 - (93 - 0) / (200 - 0) = 0.535. The background
             // gets 0, the value of the far end.
             expectRgb(image, B_X, ROW, {0.535f, 0.535f, 0.535f}, 0.01f, "B, 93 units away");
             expectRgb(image, SKY_X, SKY_Y, {0, 0, 0}, 1e-4f, "background");
         }},
        {"VxGeometry_UvwCoords", "Uvw", {}, nullptr},
        {"VxShading_SourceColor", "Source", {},
         [](const ExrImage& image) { expectRgb(image, B_X, ROW, {0.5f, 0.5f, 0.5f}, 0.02f, "diffuse colour"); }},
        {"VxShading_Albedo", "Albedo", {}, nullptr},
        {"VxShading_RawComponent", "Raw", {}, nullptr},
        {"VxESSENTIAL_Volumetrics", "Volumetrics", {}, nullptr},
        {"VxInfo_NetworkRenderDebugging", "DrDebug", {}, nullptr},
        {"VxInfo_RenderStamp", "Stamp", {}, nullptr},
        {"VxShading_Beauty", "Beauty", {}, nullptr},
        {"VxInfo_SamplingFocus", "Focus", {}, nullptr},
        {"VxGeometry_Velocity", "Velocity", {},
         [](const ExrImage& image) { expectRgb(image, B_X, ROW, {0, 0, 0}, 1e-4f, "nothing moves"); }},
    };
    std::vector<std::string> calls = threeBoxes();
    for (const std::string& call : elementCalls(rows)) {
        calls.push_back(call);
    }
    // These calls come after the element calls because they find the element by its name, and the
    // map has to be in its slot before its colour can be set. The three colour values differ, so
    // swapped channels would fail the check in the Texmap row.
    calls.push_back("fakehost.setRenderElementMap(\"Texmap\", \"texmap\", \"VelmixColor\")");
    calls.push_back("fakehost.setRenderElementMapParameter(\"Texmap\", \"texmap\", \"color\", \"0.2 0.6 0.4\")");
    const ProgramRun made = fakehost(calls, "--save " + shellQuoted(folder + "/elements.vxs"));
    ASSERT_EQ(made.code, 0) << made.output;

    // The files hold the elements' values whether or not the host corrects gamma.
    for (const bool gamma : {false, true}) {
        SCOPED_TRACE(gamma ? "gamma correction on" : "gamma correction off");
        // Each pass has its own file stem, so a second render that wrote nothing cannot pass on
        // the files of the first.
        const std::string stem = gamma ? "gamma" : "out";
        const ProgramRun run = render(folder + "/elements.vxs", folder + "/" + stem + ".exr", false, "", gamma);
        ASSERT_EQ(run.code, 0) << run.output;
        // The one error is the host's gamma switched off.
        EXPECT_EQ(errorLines(run.output),
                  gamma ? std::vector<std::string>{}
                        : std::vector<std::string>{"VELMIX ERROR: 3ds max is configured to use incorrect gamma (1). "
                                                   "Value of 2.2 is required for correct output."});
        checkOutputs(folder, rows, run.output, stem);
    }
}

TEST_F(RenderElementsRenderTest, EightBitFilesEncodeColourElementsButStoreDataAsItIs) {
    std::vector<std::string> calls = threeBoxes();
    const std::vector<Row> rows = {
        {"VxGeometry_ZDepth", "Depth", {"minZ|0", "maxZ|200"}, nullptr},
        {"VxShading_SourceColor", "Source", {}, nullptr},
        {"VxShading_Beauty", "Beauty", {}, nullptr},
    };
    for (const std::string& call : elementCalls(rows)) {
        calls.push_back(call);
    }
    const ProgramRun made = fakehost(calls, "--save " + shellQuoted(folder + "/eight.vxs"));
    ASSERT_EQ(made.code, 0) << made.output;
    // What a PNG stores (the reader's decoding undone) at B's centre against the EXR of the same
    // render: data as it is, the colour-mapped beauty display-encoded.
    const struct {
        // Whether the PNG should hold the display-encoded value. Source is false although it shows
        // a colour: the test expects it to be stored like the depth.
        const char* name;
        bool colour;
    } elements[] = {{"Depth", false}, {"Source", false}, {"Beauty", true}};
    for (const bool gamma : {false, true}) {
        SCOPED_TRACE(gamma ? "gamma correction on" : "gamma correction off");
        const std::string stem = gamma ? "gamma" : "plain";
        // The elements' files take the extension of the output, so two renders of one scene give
        // an EXR and a PNG of each element under the same stem. They come from separate runs, and
        // the tolerance below has to cover any difference between these too.
        for (const char* extension : {".exr", ".png"}) {
            const ProgramRun run = render(folder + "/eight.vxs", folder + "/" + stem + extension, false, "", gamma);
            ASSERT_EQ(run.code, 0) << run.output;
        }
        for (const auto& e : elements) {
            SCOPED_TRACE(e.name);
            const ExrImage exr = readExr(folder + "/" + stem + "_" + e.name + ".exr");
            const Image png(FilePath(String::fromUtf8(folder + "/" + stem + "_" + e.name + ".png")),
                            ImageFormat::FROM_FILE_NAME);
            // One channel is enough here; index 1 is green in both files.
            const float value = exr.at(B_X, ROW)[1];
            // getRgba gives a decoded value, so the power 1 / gamma leads back to what the file
            // holds: with a gamma of 2.2, a stored 0.75 reads as 0.531 and returns to 0.75.
            const float stored = std::pow(png.getRgba(B_X, ROW).g(), 1.f / png.descriptor().gamma);
            // Plain and encoded values meet at 0 and 1, where the comparison below would prove
            // nothing. Inside these bounds they differ by more than the tolerance: 0.95 encodes to
            // 0.977, and 0.5 to 0.73.
            EXPECT_GT(value, 0.1f);
            EXPECT_LT(value, 0.95f);
            EXPECT_NEAR(stored, e.colour ? std::pow(value, 1.f / 2.2f) : value, 0.02f);
        }
        // PNG and EXR could agree and both be wrong, so the depth is also held against its known
        // value.
        EXPECT_NEAR(readExr(folder + "/" + stem + "_Depth.exr").at(B_X, ROW)[1], 0.535f, 0.01f);
    }
}

TEST_F(RenderElementsRenderTest, TheRenderStampLeavesDataElementsWhole) {
    // A development session saves its render stamp switched on; under the stamp's band (the
    // bottom rows, B's centre among them) the data elements keep their values, in a release
    // render as in a development one.
    const struct {
        const char* scene;
        // The two flags are separate because the environment is given to each program on its own:
        // the first goes to the run that saves the scene, the second to the run that renders it.
        bool savedInDevelopment;
        bool renderedInDevelopment;
        std::vector<std::string> calls;
    } cases[] = {
        {"saved in development, rendered in release", true, false, {}},
        {"saved in development, rendered in development", true, true, {}},
        {"stamp switched on", false, false, {"fakehost.setRendererParameter(\"renderstamp.use\", \"1\")"}},
    };
    const std::vector<Row> rows = {
        {"VxShading_Alpha", "Alpha", {},
         [](const ExrImage& image) { expectRgb(image, B_X, ROW, {1, 1, 1}, 1e-4f, "B"); }},
        {"VxGeometry_ZDepth", "Depth", {"minZ|0", "maxZ|200"},
         [](const ExrImage& image) { expectRgb(image, B_X, ROW, {0.535f, 0.535f, 0.535f}, 0.01f, "B"); }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scene);
        std::vector<std::string> calls = threeBoxes();
        // The case's own calls change renderer settings, not elements, so they can stand before
        // the elements are added.
        calls.insert(calls.end(), c.calls.begin(), c.calls.end());
        for (const std::string& call : elementCalls(rows)) {
            calls.push_back(call);
        }
        // The counter gives each case its own scene and output files (stamp0, stamp1, stamp2), so
        // no case can read what an earlier one wrote.
        const std::string stem = "stamp" + std::to_string(n++);
        const ProgramRun made =
            fakehost(calls, "--save " + shellQuoted(folder + "/" + stem + ".vxs"), c.savedInDevelopment);
        ASSERT_EQ(made.code, 0) << made.output;
        const ProgramRun run =
            render(folder + "/" + stem + ".vxs", folder + "/" + stem + ".exr", c.renderedInDevelopment, "", true);
        ASSERT_EQ(run.code, 0) << run.output;
        checkOutputs(folder, rows, run.output, stem);
    }
}

TEST_F(RenderElementsRenderTest, ElementsLeftOutOfTheRenderWriteNoFileAndSayWhyOnce) {
    // A texmap element without a map, and a velocity element under motion blur, beside an
    // element that renders.
    std::vector<std::string> calls = threeBoxes();
    // Motion blur is what keeps the velocity element out; the same element in the catalogue test,
    // without this call, writes its file.
    calls.push_back("fakehost.setRendererParameter(\"mb.useGeometry\", \"1\")");
    for (const std::string& call : elementCalls({{"VxTexmap", "NoMap", {}, nullptr},
                                                 {"VxGeometry_Velocity", "Speed", {}, nullptr},
                                                 {"VxShading_Alpha", "Alpha", {}, nullptr}})) {
        calls.push_back(call);
    }
    const ProgramRun made = fakehost(calls, "--save " + shellQuoted(folder + "/left.vxs"));
    ASSERT_EQ(made.code, 0) << made.output;
    const ProgramRun run = render(folder + "/left.vxs", folder + "/out.exr");
    // Leaving elements out is not a failure of the render: the exit code stays 0, and the Alpha
    // file shows that the remaining element is still written.
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_TRUE(std::filesystem::exists(folder + "/out_Alpha.exr"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/out_NoMap.exr"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/out_Speed.exr"));
    // Counts occurrences in the whole log rather than testing for one, so a message repeated for
    // each pass or frame fails the test.
    const auto count = [&](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = run.output.find(text); at != std::string::npos; at = run.output.find(text, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("Render element NoMap has no texture map: it is left out of the render and no file is written "
                    "for it."),
              1u)
        << run.output;
    EXPECT_EQ(count("Velocity render element cannot be combined with motion blur effect."), 1u) << run.output;
}

TEST_F(RenderElementsRenderTest, AMaterialIdMaskFindsEveryMaterialsEffectsChannel) {
    // A the renderer's own material, B a Blend with no usable material (drawn with a default
    // one), both of material id 9; C a Standard material of id 7.
    std::vector<std::string> calls = threeBoxes();
    // These calls follow the ones in threeBoxes and replace what those set: A and B lose their
    // Standard materials, and their material ids go from 5 and 6 to 9. The object ids are passed
    // again unchanged.
    calls.push_back("fakehost.assignMaterial(\"A\", \"VelmixMtl\")");
    calls.push_back("fakehost.assignMaterial(\"B\", \"Blend\")");
    calls.push_back("fakehost.setNodeIds(\"A\", 1, 9)");
    calls.push_back("fakehost.setNodeIds(\"B\", 2, 9)");
    for (const std::string& call : elementCalls({{"VxMasking_Mask", "Nine", {"materialMonoOn|1", "materialMono|9"}, nullptr}})) {
        calls.push_back(call);
    }
    const ProgramRun made = fakehost(calls, "--save " + shellQuoted(folder + "/ids.vxs"));
    ASSERT_EQ(made.code, 0) << made.output;
    const ProgramRun run = render(folder + "/ids.vxs", folder + "/out.exr");
    ASSERT_EQ(run.code, 0) << run.output;
    const ExrImage mask = readExr(folder + "/out_Nine.exr");
    expectRgb(mask, A_X, ROW, {1, 1, 1}, 1e-4f, "A, the renderer's material");
    expectRgb(mask, B_X, ROW, {1, 1, 1}, 1e-4f, "B, the Blend's default material");
    // C keeps id 7 from the shared scene, so its black shows that the mask selects by id and does
    // not simply turn white on all geometry.
    expectRgb(mask, C_X, ROW, {0, 0, 0}, 1e-4f, "C, id 7");
}

TEST_F(RenderElementsRenderTest, TheDevelopmentElementsRenderInADevelopmentEnvironment) {
    const std::vector<Row> rows = {
        {"VxGeometry_PrimitiveCoords", "PrimitiveCoords", {}, nullptr},
        {"VxGeometry_NormalsDiscrepancy", "Discrepancy", {}, nullptr},
    };
    std::vector<std::string> calls = threeBoxes();
    for (const std::string& call : elementCalls(rows)) {
        calls.push_back(call);
    }
    const ProgramRun made = fakehost(calls, "--save " + shellQuoted(folder + "/development.vxs"), true);
    ASSERT_EQ(made.code, 0) << made.output;
    // Outside a development environment the classes are not listed.
    const ProgramRun refused = fakehost({calls.begin(), calls.end()}, "");
    EXPECT_NE(refused.code, 0);
    EXPECT_NE(refused.output.find("no render element class named VxGeometry_PrimitiveCoords"), std::string::npos)
        << refused.output;

    // The render has to be a development one as well, matching the environment in which the scene
    // was saved.
    const ProgramRun run = render(folder + "/development.vxs", folder + "/out.exr", true);
    ASSERT_EQ(run.code, 0) << run.output;
    checkOutputs(folder, rows, run.output);
}

TEST_F(RenderElementsRenderTest, ElementFilesAreNamedOnceEachAndAnElementsOwnFileIsUsed) {
    std::vector<std::string> calls = threeBoxes();
    // The names cover a repeated name, a name with a character that cannot stand in a file name,
    // and one that gets a file of its own.
    for (const char* name : {"Same", "Same", "a/b", "Own"}) {
        calls.push_back(std::string("fakehost.addRenderElement(\"VxShading_Alpha\", \"") + name + "\")");
    }
    calls.push_back("fakehost.setRenderElementFile(\"Own\", \"" + folder + "/own.exr\")");
    const ProgramRun made = fakehost(calls, "--save " + shellQuoted(folder + "/names.vxs"));
    ASSERT_EQ(made.code, 0) << made.output;
    const ProgramRun run = render(folder + "/names.vxs", folder + "/out.exr");
    ASSERT_EQ(run.code, 0) << run.output;
    // The first Same keeps the plain name and the second gets _2, the slash in a/b becomes an
    // underscore, and Own goes to the path it was given.
    for (const char* file : {"out_Same.exr", "out_Same_2.exr", "out_a_b.exr", "own.exr"}) {
        EXPECT_TRUE(std::filesystem::exists(folder + "/" + file)) << file;
    }
    // The element's own file replaces the derived one; it is not written in addition to it.
    EXPECT_FALSE(std::filesystem::exists(folder + "/out_Own.exr"));
}

TEST_F(RenderElementsRenderTest, TheCommandLineAddsElementsToTheScenesOwn) {
    // The saved scene has no elements, so the files checked below can only come from the command
    // line.
    const ProgramRun made = fakehost(threeBoxes(), "--save " + shellQuoted(folder + "/plain.vxs"));
    ASSERT_EQ(made.code, 0) << made.output;
    // An option is Class=Name, or the class alone, in which case the class name becomes the
    // element's name and so part of the file name.
    const ProgramRun run = render(folder + "/plain.vxs", folder + "/out.exr", false,
                                  "-element:VxShading_Alpha=Cover -element:VxGeometry_ZDepth");
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_NEAR(readExr(folder + "/out_Cover.exr").at(B_X, ROW)[0], 1.f, 1e-4f);
    EXPECT_TRUE(std::filesystem::exists(folder + "/out_VxGeometry_ZDepth.exr"));
    // A class that does not exist stops the run with exit code 1 instead of being passed over.
    const ProgramRun unknown = render(folder + "/plain.vxs", folder + "/out.exr", false, "-element:Nothing");
    EXPECT_EQ(unknown.code, 1);
    EXPECT_NE(unknown.output.find("no render element class named Nothing"), std::string::npos) << unknown.output;
}

} // namespace
} // namespace Velmix
