// The two plug-ins as the host sees them: loaded by the programs from their shared objects,
// started in an unwritable configuration folder, and what they link; a host scene rendered by the
// command-line renderer and, exported, by the standalone renderer.

#include "host/objects/HostText.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/testing/ProgramRun.h"
#include "hostplugin/testing/RendererTesting.h"

#include "base/image/Image.h"
#include "base/image/ImageTestUtils.h"
#include "base/io/TestDirectory.h"

#include <elf.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

namespace Velmix {
namespace {

using Testing::ProgramRun;
using Testing::runProgram;
using Testing::shellQuoted;

/// The NEEDED entries of a shared object's dynamic section.
std::set<std::string> neededLibraries(const std::string& path) {
    // The object is read whole into one buffer, because the headers, sections and strings below
    // are all found by byte offsets counted from the start of the file.
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::set<std::string> needed;
    // A file that cannot be opened gives no bytes and so an empty set instead of an error. A test
    // that expects a name to be absent must therefore first make sure that the set is not empty.
    if (bytes.size() < sizeof(Elf64_Ehdr)) {
        return needed;
    }
    // The ELF structures are laid over the bytes without conversion, so the path must name a
    // 64-bit object in the byte order of the machine that runs the test.
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(bytes.data() + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNAMIC) {
            continue;
        }
        // For a dynamic section sh_link is the index of the section holding its strings, and each
        // DT_NEEDED value is a byte offset into that table. Taking the strings from another
        // section would give wrong names.
        const char* strings = bytes.data() + sections[sections[i].sh_link].sh_offset;
        const auto* entries = reinterpret_cast<const Elf64_Dyn*>(bytes.data() + sections[i].sh_offset);
        // The count comes from the section's size, not from the closing DT_NULL entry. Entries
        // with other tags, the closing one among them, are passed over.
        for (std::size_t k = 0; k < sections[i].sh_size / sizeof(Elf64_Dyn); ++k) {
            if (entries[k].d_tag == DT_NEEDED) {
                // The set keeps its own copy of the name, so the result stays valid after the
                // buffer is gone. A library listed twice would appear once.
                needed.insert(strings + entries[k].d_un.d_val);
            }
        }
    }
    return needed;
}

// The dynamic section is compared by bare file names while the programs are given paths, so the
// folder is cut off: dir/libA.so becomes libA.so.
std::string fileNameOf(const char* path) { return std::filesystem::path(path).filename().string(); }

/// The names of the symbols a shared object defines in its dynamic symbol table (what another
/// object can bind to), as written there (C++ names mangled).
std::set<std::string> definedDynamicSymbols(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::set<std::string> defined;
    if (bytes.size() < sizeof(Elf64_Ehdr)) {
        return defined;
    }
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(bytes.data() + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i) {
        // SHT_DYNSYM is the table the dynamic linker uses. The full symbol table, where a file has
        // one, also lists internal names and would not tell what other objects can bind to.
        if (sections[i].sh_type != SHT_DYNSYM) {
            continue;
        }
        const char* strings = bytes.data() + sections[sections[i].sh_link].sh_offset;
        const auto* symbols = reinterpret_cast<const Elf64_Sym*>(bytes.data() + sections[i].sh_offset);
        for (std::size_t k = 0; k < sections[i].sh_size / sizeof(Elf64_Sym); ++k) {
            const int binding = ELF64_ST_BIND(symbols[k].st_info);
            // Undefined entries are the object's imports, and local ones cannot be bound from
            // outside. Weak symbols pass this test as global ones do, so an inline function or
            // template instance left visible also counts as defined.
            if (symbols[k].st_shndx != SHN_UNDEF && binding != STB_LOCAL) {
                defined.insert(strings + symbols[k].st_name);
            }
        }
    }
    return defined;
}

/// The colour an EXR file stores at a pixel (premultiplied, as OpenEXR keeps it): the reader hands
/// out straight colour, divided by alpha above 1e-6.
Rgb storedColour(const Image& image, int x, int y) {
    // The alpha of this pixel is read with its colour, since it is the factor that undoes the
    // reader's division.
    const Rgb c = image.getRgba(x, y);
    const float alpha = c.alpha();
    // A stored 0.2 at alpha 0.5 is handed out as 0.4 and comes back here as 0.2. At alpha 0
    // nothing was divided, so the colour is returned unchanged, which keeps a background colour
    // stored with alpha 0. Multiplying there would turn it black. The product is made of the three
    // colours alone, so callers take alpha from the image itself.
    return alpha > 1e-6f ? Rgb(c.r() * alpha, c.g() * alpha, c.b() * alpha) : c;
}

/// The mean of the stored colours.
double storedMean(const Image& image, int x0, int y0, int x1, int y1) {
    // The upper bounds are exclusive: 0, 0, 16, 12 covers 16 x 12 = 192 pixels. The rectangle must
    // hold at least one pixel, as the sum is divided by its area.
    double sum = 0.0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const Rgb c = storedColour(image, x, y);
            sum += (double(c.r()) + double(c.g()) + double(c.b())) / 3.0;
        }
    }
    return sum / double((x1 - x0) * (y1 - y0));
}

// Checks the direct dependencies recorded in each object. A library reached through another one is
// not in these sets.
TEST(HostPlugins, NeitherPluginLinksTheOtherAndTheCoreLinksNoHost) {
    const std::set<std::string> renderer = neededLibraries(VELMIX_MAX_PLUGIN);
    const std::set<std::string> utilities = neededLibraries(VELMIX_UTILS_PLUGIN);
    const std::set<std::string> core = neededLibraries(VELMIX_CORE_LIBRARY);
    // An unreadable file would give an empty set and pass the checks for absent names. The
    // utilities need no such line, because the count of 1 asked for the host library below fails
    // on an empty set.
    ASSERT_FALSE(renderer.empty());
    ASSERT_FALSE(core.empty());
    EXPECT_EQ(renderer.count(fileNameOf(VELMIX_UTILS_PLUGIN)), 0u);
    EXPECT_EQ(utilities.count(fileNameOf(VELMIX_MAX_PLUGIN)), 0u);
    for (const std::set<std::string>* plugin : {&renderer, &utilities}) {
        EXPECT_EQ(plugin->count(fileNameOf(VELMIX_HOST_LIBRARY)), 1u);
    }
    // The link to the core is asked of the renderer plug-in; for the utilities nothing is said
    // about it either way.
    EXPECT_EQ(renderer.count(fileNameOf(VELMIX_CORE_LIBRARY)), 1u);
    EXPECT_EQ(core.count(fileNameOf(VELMIX_HOST_LIBRARY)), 0u);
    EXPECT_EQ(core.count(fileNameOf(VELMIX_MAX_PLUGIN)), 0u);
    EXPECT_EQ(core.count(fileNameOf(VELMIX_UTILS_PLUGIN)), 0u);
}

// The sets are compared for equality, so a missing entry point fails as much as an additional
// visible symbol. A deliberate new export has to be entered in the expected set here.
TEST(HostPlugins, EachPluginExportsItsEntryPointsAndNothingElse) {
    const std::set<std::string> entryPoints = {"LibDescription", "LibNumberClasses", "LibClassDesc", "LibVersion",
                                               "LibInitialize",  "LibShutdown",      "CanAutoDefer"};
    std::set<std::string> utilities = entryPoints;
    // The constructor of VertexNormalsControl, complete and base object.
    utilities.insert({"_ZN20VertexNormalsControlC1Ev", "_ZN20VertexNormalsControlC2Ev"});
    EXPECT_EQ(definedDynamicSymbols(VELMIX_MAX_PLUGIN), entryPoints);
    EXPECT_EQ(definedDynamicSymbols(VELMIX_UTILS_PLUGIN), utilities);
}

// Runs the programs as separate processes on one folder, so whatever passes from step to step goes
// through the files: the configuration in cfg and the saved scene.
TEST(HostPlugins, FakehostLoadsBothPluginsTwiceAndTheirScenesReopen) {
    TestDirectory directory;
    const std::string folder = directory.native().string();
    const std::string base = std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + shellQuoted(folder + "/cfg") +
                             " --load " + shellQuoted(VELMIX_MAX_PLUGIN) + " --load " + shellQuoted(VELMIX_UTILS_PLUGIN);
    // The first round starts without a configuration folder and the second finds the one the first
    // left. Both have to give the same listing, the same files and a scene that opens again.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const ProgramRun listed =
            runProgram(base + " --list --renderer VelmixRenderer --call 'fakehost.createObject(\"VxProxy\", \"P\")'" +
                       " --call 'fakehost.setRendererParameter(\"stringOptions\", \"int progressive.passLimit = 1\")'" +
                       " --save " + shellQuoted(folder + "/scene.vxs"));
        ASSERT_EQ(listed.code, 0) << listed.output;
        // The class counts are part of the expected text, so adding or removing a class in either
        // plug-in means changing 38 or 28 here.
        EXPECT_NE(listed.output.find("Loaded libVelmixMax_Release.so: Velmix rendering core driver, 38 classes"),
                  std::string::npos);
        EXPECT_NE(listed.output.find("Loaded libVelmixMaxUtils_Release.so: Velmix renderer utilities library, 28 classes"),
                  std::string::npos);
        EXPECT_NE(listed.output.find("0x00000f00 (0x62a85dcc, 0x523c3604) Velmix "), std::string::npos);
        EXPECT_NE(listed.output.find("0x00000c00 (0x70be6506, 0x448931dd) VelmixMtl (libVelmixMaxUtils_Release.so)"),
                  std::string::npos);
        EXPECT_NE(listed.output.find("0x00001151 (0x00aedcad, 0x06481008) Velmix_NormalMap"), std::string::npos);
        const std::filesystem::path configuration = std::filesystem::path(folder) / "cfg" / "velmix";
        EXPECT_TRUE(std::filesystem::exists(configuration / "SystemSettings.ini"));
        int confFiles = 0;
        for (const auto& entry : std::filesystem::directory_iterator(configuration)) {
            const std::string name = entry.path().filename().string();
            // Searching with rfind from position 0 matches the prefix at the start of the name
            // alone. The prefix has 7 characters and the suffix 5, so a length above 12 asks for
            // at least one character between them. The truth value adds 0 or 1 to the count.
            confFiles += name.rfind("Config-", 0) == 0 && name.size() > 12 && name.substr(name.size() - 5) == ".conf";
        }
        // In the second round this also shows that a start with an existing configuration uses it
        // and adds no second file.
        EXPECT_EQ(confFiles, 1);

        const ProgramRun reopened = runProgram(base + " --open " + shellQuoted(folder + "/scene.vxs") +
                                               " --call 'fakehost.nodeCount()' --call 'fakehost.rendererClass()'");
        ASSERT_EQ(reopened.code, 0) << reopened.output;
        // The two calls print their results on consecutive lines: the node count, then the
        // renderer's class name in quotes. The line break before the 1 keeps a count such as 11
        // from matching.
        EXPECT_NE(reopened.output.find("\n1\n\"Velmix "), std::string::npos) << reopened.output;
    }
    // Without the utilities plug-in the scene names the class it misses and is not opened.
    const ProgramRun missing = runProgram(std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " +
                                          shellQuoted(folder + "/cfg") + " --load " + shellQuoted(VELMIX_MAX_PLUGIN) +
                                          " --open " + shellQuoted(folder + "/scene.vxs"));
    // The scene was saved with a VxProxy node, so opening it without that class must end with exit
    // code 1 and not with a scene that silently lacks the node.
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.output.find("unknown class VxProxy"), std::string::npos) << missing.output;
    // The command-line renderer renders the scene through the renderer plug-in.
    const ProgramRun rendered = runProgram(std::string(VELMIX_FAKEHOSTCMD_EXE) + " " + shellQuoted(folder + "/scene.vxs") +
                                           " -config:" + shellQuoted(folder + "/cfg") + " -plugin:" +
                                           shellQuoted(VELMIX_MAX_PLUGIN) + " -plugin:" + shellQuoted(VELMIX_UTILS_PLUGIN) +
                                           " -o:" + shellQuoted(folder + "/out.png") + " -v:5");
    EXPECT_EQ(rendered.code, 0) << rendered.output;
    EXPECT_TRUE(std::filesystem::exists(folder + "/out.png"));
}

// The host scene of a box with the Standard material and a bitmap, a sphere, a light and a camera
// renders through the renderer plug-in to an EXR; exported instead, the standalone renders the
// export to the same picture region by region.
TEST(HostPlugins, TheHostSceneRendersAsItsExportRendersInTheStandalone) {
    TestDirectory directory;
    const std::string folder = directory.native().string();
    const std::string configuration = shellQuoted(folder + "/cfg");
    // The common start of two command lines: the one that builds the scene and the one that opens
    // it again to switch the export on.
    const std::string build = std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + configuration + " --load " +
                              shellQuoted(VELMIX_MAX_PLUGIN) + " --load " + shellQuoted(VELMIX_UTILS_PLUGIN) +
                              " --renderer VelmixRenderer";
    const std::string texture = std::string(VELMIX_SAMPLES_DIR) + "/envlit/checker.png";
    // The order counts, since a node has to be created before a later call can name it. The small
    // picture and the limit of 24 passes keep the test short, and the tolerances further down
    // allow for the noise that remains.
    const std::string calls[] = {
        "fakehost.createBox(\"Box\", 20)", "fakehost.moveNode(\"Box\", [-15, 0, -10])",
        "fakehost.createStandardMaterial(\"Box\", [1, 1, 1], \"" + texture + "\")",
        "fakehost.createSphere(\"Ball\", 10)", "fakehost.moveNode(\"Ball\", [15, 0, 0])",
        "fakehost.createStandardMaterial(\"Ball\", [0.2, 0.7, 0.3], \"\")",
        "fakehost.createCamera(\"Cam\", 0.8)", "fakehost.moveNode(\"Cam\", [0, -80, 20])",
        "fakehost.lookAt(\"Cam\", [0, 0, 0])", "fakehost.setBackground([0.2, 0.3, 0.6])",
        "fakehost.setRenderSize(64, 48)", "fakehost.setRendererParameter(\"progressive.passLimit\", \"24\")"};
    std::string scene = build;
    for (const std::string& call : calls) {
        // Each call holds quotes and blanks, so it is quoted as one argument for the shell.
        scene += " --call " + shellQuoted(call);
    }
    const ProgramRun made = runProgram(scene + " --save " + shellQuoted(folder + "/scene.vxs"));
    ASSERT_EQ(made.code, 0) << made.output;
    // The saved scene is opened again and stored under a second name with the export path set.
    // Thus scene.vxs stays an ordinary scene to render, and both files descend from the same one.
    const ProgramRun exporting =
        runProgram(build + " --open " + shellQuoted(folder + "/scene.vxs") + " --call " +
                   shellQuoted("fakehost.setRendererParameter(\"stringOptions\", \"string system.sceneExportPath = " + folder +
                          "/export/host.scn\")") +
                   " --save " + shellQuoted(folder + "/export.vxs"));
    ASSERT_EQ(exporting.code, 0) << exporting.output;

    const std::string render = std::string(VELMIX_FAKEHOSTCMD_EXE) + " -config:" + configuration + " -plugin:" +
                               shellQuoted(VELMIX_MAX_PLUGIN) + " -plugin:" + shellQuoted(VELMIX_UTILS_PLUGIN) + " -camera:Cam";
    const ProgramRun host = runProgram(render + " " + shellQuoted(folder + "/scene.vxs") + " -o:" + shellQuoted(folder + "/host.exr"));
    ASSERT_EQ(host.code, 0) << host.output;
    // The same scene is rendered a second time to PNG, for the comparison of the background in
    // 8-bit files at the end.
    const ProgramRun hostPng =
        runProgram(render + " " + shellQuoted(folder + "/scene.vxs") + " -o:" + shellQuoted(folder + "/host.png"));
    ASSERT_EQ(hostPng.code, 0) << hostPng.output;
    // An output file is named here as for a render, so that its absence afterwards shows that the
    // export frame really leaves the image out.
    const ProgramRun exported =
        runProgram(render + " " + shellQuoted(folder + "/export.vxs") + " -o:" + shellQuoted(folder + "/unused.exr"));
    ASSERT_EQ(exported.code, 0) << exported.output;
    // The export frame writes no image and says where the scene went.
    EXPECT_FALSE(std::filesystem::exists(folder + "/unused.exr"));
    EXPECT_NE(exported.output.find("Frame 0 exported to " + folder + "/export/host.scn (no image)\n"), std::string::npos)
        << exported.output;
    EXPECT_EQ(exported.output.find("Frame 0 rendered"), std::string::npos) << exported.output;
    for (const char* file : {"/export/host.scn", "/export/host.conf", "/export/host.mtl", "/export/host-maps.mtl",
                             "/export/assets/checker.png"}) {
        EXPECT_TRUE(std::filesystem::exists(folder + file)) << file;
    }
    // The command changes into the folder first, so the scene and the four outputs can be given by
    // relative names. One run writes them all: two EXR and two PNG files, one of each pair with
    // alpha and one without, so they show the same render.
    const ProgramRun standalone = runProgram("cd " + shellQuoted(folder) + " && " + VELMIX_STANDALONE_EXE +
                                             " export/host.scn -silent -oR standalone.exr -oAR alpha.exr"
                                             " -oA alpha.png -o opaque.png");
    ASSERT_EQ(standalone.code, 0) << standalone.output;

    const Image hostImage(FilePath(String::fromUtf8(folder + "/host.exr")), ImageFormat::FROM_FILE_NAME);
    const Image standaloneImage(FilePath(String::fromUtf8(folder + "/standalone.exr")), ImageFormat::FROM_FILE_NAME);
    const Image alphaImage(FilePath(String::fromUtf8(folder + "/alpha.exr")), ImageFormat::FROM_FILE_NAME);
    // The sizes are asserted before any pixel is read, as the loops below run over fixed bounds of
    // 64 x 48.
    for (const Image* image : {&hostImage, &standaloneImage, &alphaImage}) {
        ASSERT_EQ(image->descriptor().width, 64);
        ASSERT_EQ(image->descriptor().height, 48);
    }
    // Both write what OpenEXR files hold, the colour premultiplied: the same stored pixels region
    // by region.
    const int cells = 4;
    double spread = 0.0;
    for (int cy = 0; cy < cells; ++cy) {
        for (int cx = 0; cx < cells; ++cx) {
            // A cell is 64 / 4 = 16 pixels wide and 48 / 4 = 12 high. Cell 3, 3 starts at 48, 36
            // and ends with the picture.
            const int x0 = cx * 16, y0 = cy * 12;
            const double expected = storedMean(hostImage, x0, y0, x0 + 16, y0 + 12);
            // The tolerance has a fixed and a relative part. A mean of 0.25 may differ by 0.01 +
            // 0.02 = 0.03, while a nearly black cell still has 0.01 and need not agree exactly.
            EXPECT_NEAR(storedMean(standaloneImage, x0, y0, x0 + 16, y0 + 12), expected, 0.01 + 0.08 * expected)
                << "cell " << cx << " " << cy;
            EXPECT_NEAR(storedMean(alphaImage, x0, y0, x0 + 16, y0 + 12), expected, 0.01 + 0.08 * expected)
                << "cell " << cx << " " << cy;
            // The spread is the largest distance of a cell's mean from that of the first cell,
            // which itself contributes 0.
            spread = std::max(spread, std::fabs(expected - storedMean(hostImage, 0, 0, 16, 12)));
        }
    }
    // The picture is not one colour: the objects and the bitmap are in it.
    EXPECT_GT(spread, 0.05);

    // The objects' edges against the background, where the host's alpha lies between 0 and 1:
    // the same stored colour and the same alpha in both.
    double hostEdges = 0.0, standaloneEdges = 0.0, alphaEdges = 0.0, hostAlpha = 0.0, standaloneAlpha = 0.0;
    int edgePixels = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const float a = hostImage.getRgba(x, y).alpha();
            // The host's alpha picks the pixels for all three images, so the sums are taken over
            // the same places. Pixels nearly empty or nearly covered are left out, as they would
            // hide a difference in how edges are stored.
            if (a > 0.05f && a < 0.95f) {
                const auto mean = [](const Rgb& c) { return (double(c.r()) + double(c.g()) + double(c.b())) / 3.0; };
                hostEdges += mean(storedColour(hostImage, x, y));
                standaloneEdges += mean(storedColour(standaloneImage, x, y));
                alphaEdges += mean(storedColour(alphaImage, x, y));
                hostAlpha += a;
                // The standalone's alpha is taken from the image written with alpha; the other EXR
                // is opaque, as the corner checks below expect.
                standaloneAlpha += alphaImage.getRgba(x, y).alpha();
                ++edgePixels;
            }
        }
    }
    // Stops the test before the divisions below if hardly any edge was found, and makes sure that
    // the ratios rest on more than 20 pixels.
    ASSERT_GT(edgePixels, 20);
    // Sums are compared and not single pixels, because the noise of separate renders partly
    // cancels in a sum. A colour multiplied by alpha once too often or too seldom would move the
    // ratio away from 1.
    EXPECT_NEAR(standaloneEdges / hostEdges, 1.0, 0.1) << edgePixels << " edge pixels";
    EXPECT_NEAR(alphaEdges / hostEdges, 1.0, 0.1) << edgePixels << " edge pixels";
    EXPECT_NEAR(standaloneAlpha / hostAlpha, 1.0, 0.1) << edgePixels << " edge pixels";

    // Where only the background is seen the host's outputs hold the background colour with alpha
    // 0, as the standalone's outputs with alpha do; without alpha the standalone's are opaque.
    const auto load = [&](const char* name) {
        return Image(FilePath(String::fromUtf8(folder + "/" + name)), ImageFormat::FROM_FILE_NAME);
    };
    const Image hostPngImage = load("host.png"), alphaPng = load("alpha.png"), opaquePng = load("opaque.png");
    // The entries hold references, so the images must outlive the table; they are all locals of
    // this test. For PNG the tolerance is one and a half 8-bit steps, about 0.006, since each file
    // has its own rounding.
    const struct {
        const char* what;
        const Image& host;
        const Image& standalone;
        float standaloneAlpha;
        float tolerance;
    } corners[] = {
        {"EXR with alpha", hostImage, alphaImage, 0.f, 1e-3f},
        {"EXR without alpha", hostImage, standaloneImage, 1.f, 1e-3f},
        {"PNG with alpha", hostPngImage, alphaPng, 0.f, 1.5f / 255.f},
        {"PNG without alpha", hostPngImage, opaquePng, 1.f, 1.5f / 255.f},
    };
    for (const auto& c : corners) {
        SCOPED_TRACE(c.what);
        // Pixel 2, 2 lies near a corner, away from the objects. The alpha of exactly 0 required
        // next confirms that nothing covers it in the host's picture.
        const Rgb h = c.host.getRgba(2, 2), a = c.standalone.getRgba(2, 2);
        EXPECT_EQ(h.alpha(), 0.f);
        EXPECT_EQ(a.alpha(), c.standaloneAlpha);
        // A writer that multiplied the background by its alpha of 0 would store black here, and
        // the comparisons below could still pass if both programs did so.
        EXPECT_GT(h.b(), 0.15f) << "the background colour stays in the colour channels";
        EXPECT_NEAR(h.r(), a.r(), c.tolerance);
        EXPECT_NEAR(h.g(), a.g(), c.tolerance);
        EXPECT_NEAR(h.b(), a.b(), c.tolerance);
    }
}

// A frame that exports its scene builds no lights, yet its statistics count the lights of the
// scene as a render of it does: the environment and one per emitting primitive of each light.
TEST(HostPlugins, AnExportCountsTheLightsItsRenderCounts) {
    TestDirectory directory;
    const std::string folder = directory.native().string();
    std::string build = std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + shellQuoted(folder + "/cfg") +
                        " --load " + shellQuoted(VELMIX_MAX_PLUGIN) + " --load " + shellQuoted(VELMIX_UTILS_PLUGIN) +
                        " --renderer VelmixRenderer";
    for (const char* call :
         {"createBox(\"Box\", 20)", "createObject(\"VelmixLight\", \"A1\")", "moveNode(\"A1\", [0, 0, 50])",
          "createObject(\"VelmixLight\", \"A2\")", "moveNode(\"A2\", [20, 0, 50])",
          "createCamera(\"Cam\", 0.8)", "moveNode(\"Cam\", [0, -80, 20])", "lookAt(\"Cam\", [0, 0, 0])",
          "setRenderSize(16, 12)", "setRendererParameter(\"progressive.passLimit\", \"1\")"}) {
        build += " --call " + shellQuoted(std::string("fakehost.") + call);
    }
    // The scene is built twice from the same calls, here plainly and below with the export path
    // added, so that option is the one difference between the two files.
    ASSERT_EQ(runProgram(build + " --save " + shellQuoted(folder + "/scene.vxs")).code, 0);
    const std::string exportCall = "fakehost.setRendererParameter(\"stringOptions\", \"string system.sceneExportPath = " +
                                   folder + "/export/scene.scn\")";
    ASSERT_EQ(runProgram(build + " --call " + shellQuoted(exportCall) + " --save " + shellQuoted(folder + "/export.vxs"))
                  .code,
              0);
    // The "Area lights" line of the statistics in the log of a run with its own configuration folder.
    const auto areaLights = [&](const char* scene, const char* configuration) {
        // Each run gets its own configuration folder and with it its own log, so a line written by
        // the other run cannot be found by mistake.
        const std::string cfg = folder + "/" + configuration;
        const ProgramRun run = runProgram(std::string(VELMIX_FAKEHOSTCMD_EXE) + " " + shellQuoted(folder + "/" + scene) +
                                          " -config:" + shellQuoted(cfg) + " -plugin:" + shellQuoted(VELMIX_MAX_PLUGIN) +
                                          " -plugin:" + shellQuoted(VELMIX_UTILS_PLUGIN) + " -camera:Cam -v:0 -o:" +
                                          shellQuoted(folder + "/" + configuration + ".exr"));
        EXPECT_EQ(run.code, 0) << run.output;
        // The log is read after the program has ended, when everything it wrote is in the file.
        std::ifstream log(cfg + "/velmix/VelmixMax2017_log.txt");
        std::string line, found;
        while (std::getline(log, line)) {
            if (line.find("  Area lights: ") != std::string::npos) {
                // Cuts off what precedes the label, so that the results of two runs can be
                // compared as text. If several lines match, the last one counts; if none does, the
                // result stays empty.
                found = line.substr(line.find("Area lights: "));
            }
        }
        return found;
    };
    const std::string rendered = areaLights("scene.vxs", "rendered");
    // A count of 1 would be the environment alone, with both VelmixLight nodes missing from the
    // render.
    EXPECT_NE(rendered, "Area lights: 1") << "the product lights are lights of the render";
    // Two logs without the line would give two empty strings, which are equal, so an empty result
    // is ruled out before the comparison.
    EXPECT_FALSE(rendered.empty());
    EXPECT_EQ(areaLights("export.vxs", "exported"), rendered);
}

// A default settings file with a bad line: the plug-in starts with the defaults and its log says
// once what is wrong, naming the file and the line.
TEST(HostPlugins, ABadSettingsFileIsReportedOnce) {
    TestDirectory directory;
    const std::string folder = directory.native().string();
    const std::string start = std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + shellQuoted(folder + "/cfg") +
                              " --load " + shellQuoted(VELMIX_MAX_PLUGIN) + " --renderer VelmixRenderer";
    // The first start writes the default file; a bad line goes into it.
    ASSERT_EQ(runProgram(start).code, 0);
    std::string conf;
    // The file is found by its extension, because the test does not fix its full name. The path is
    // kept for the message expected below.
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/cfg/velmix")) {
        if (entry.path().extension() == ".conf") {
            conf = entry.path().string();
        }
    }
    ASSERT_FALSE(conf.empty());
    std::ofstream(conf) << "int progressive.passLimit = 3\ngarbage line here\n";
    const ProgramRun run = runProgram(start);
    ASSERT_EQ(run.code, 0) << run.output;
    std::size_t count = 0;
    // The search goes on one character after each hit until none is left, so a message given twice
    // yields 2 and fails.
    for (std::size_t at = run.output.find("Error in .conf file"); at != std::string::npos;
         at = run.output.find("Error in .conf file", at + 1)) {
        ++count;
    }
    EXPECT_EQ(count, 1u) << run.output;
    EXPECT_NE(run.output.find("VELMIX ERROR: Error in .conf file '" + conf + "' (line 2) : "), std::string::npos)
        << run.output;
}

// A click that opens a sub-map shows its pages: the steps after it in the same --ui string act
// on them, as a second --ui option does.
TEST(HostPlugins, OneUiStringActsAsTheSameStepsInTwoOptions) {
    TestDirectory directory;
    const std::string folder = directory.native().string();
    // Every run below builds the box anew from this command and saves no scene, so the clicks of
    // one run do not carry over into the next.
    const std::string start = std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + shellQuoted(folder + "/cfg") +
                              " --load " + shellQuoted(VELMIX_MAX_PLUGIN) + " --load " +
                              shellQuoted(VELMIX_UTILS_PLUGIN) + " --call 'fakehost.createBox(\"Box\", 20)'" +
                              " --call 'fakehost.createStandardMaterial(\"Box\", [0.8, 0.2, 0.1], \"\")'" +
                              " --edit-material Box --browse VelmixData";
    // The first click puts the data map into the diffuse slot, the second opens it.
    const ProgramRun one =
        runProgram(start + " --ui 'page Maps; click 361; click 361; select 5475 2' --draw-panel " +
                   shellQuoted(folder + "/one.png"));
    ASSERT_EQ(one.code, 0) << one.output;
    const ProgramRun two = runProgram(start + " --ui 'page Maps; click 361; click 361' --ui 'select 5475 2' --draw-panel " +
                                      shellQuoted(folder + "/two.png"));
    ASSERT_EQ(two.code, 0) << two.output;
    const auto bytes = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // A panel that was not written reads as an empty string, and two missing files would compare
    // equal. This line has to hold for the next one to mean anything.
    EXPECT_FALSE(bytes(folder + "/one.png").empty());
    // The drawings are compared byte for byte, so the slightest difference in what the two panels
    // show fails.
    EXPECT_EQ(bytes(folder + "/one.png"), bytes(folder + "/two.png"));
    // A page chosen after the click is one of the sub-map's.
    const ProgramRun paged = runProgram(start + " --ui 'page Maps; click 361; click 361; page 0; select 5475 2'");
    EXPECT_EQ(paged.code, 0) << paged.output;
}

// Boxes with the host's composite materials render through the command-line renderer, each in
// the colours its sub-materials give, without an unsupported material.
TEST(HostPlugins, HostCompositeMaterialsRenderThroughTheCommandLineRenderer) {
    TestDirectory directory;
    const std::string folder = directory.native().string();
    const std::string configuration = shellQuoted(folder + "/cfg");
    std::string scene = std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + configuration + " --load " +
                        shellQuoted(VELMIX_MAX_PLUGIN) + " --load " + shellQuoted(VELMIX_UTILS_PLUGIN) + " --renderer VelmixRenderer";
    // One row for each material under test. A null parameter means that none is set, as for
    // Multi/Sub-Object, and the value beside it is then not used.
    struct Box {
        const char* name;
        const char* materialClass;
        /// Sub-material colours by index.
        std::vector<const char*> subs;
        const char* parameter;
        float value;
    };
    const Box boxes[] = {
        {"Blended", "Blend", {"[1, 0, 0]", "[0, 0, 1]"}, "mixAmount", 0.5f},
        {"Sided", "Double Sided", {"[1, 0, 0]", "[0, 0, 1]"}, "translucency", 0.f},
        {"Stacked", "Top/Bottom", {"[0, 1, 0]", "[0, 0, 1]"}, "position", 50.f},
        {"Multi", "Multi/Sub-Object", {"[0, 1, 0]"}, nullptr, 0.f},
    };
    std::vector<std::string> calls;
    // The boxes stand at x = -30, -10, 10 and 30, in the order of the table, so that each falls
    // into its own quarter of the picture and can be measured there.
    float x = -30.f;
    for (const Box& box : boxes) {
        const std::string node = std::string("\"") + box.name + "\"";
        calls.push_back("fakehost.createBox(" + node + ", 14)");
        calls.push_back("fakehost.moveNode(" + node + ", [" + std::to_string(x) + ", 0, 0])");
        // The material is assigned before its sub-materials and parameter are set, since those
        // calls reach it through the node.
        calls.push_back("fakehost.assignMaterial(" + node + ", \"" + box.materialClass + "\")");
        for (std::size_t i = 0; i < box.subs.size(); ++i) {
            calls.push_back("fakehost.setSubMaterial(" + node + ", " + std::to_string(i) + ", " + box.subs[i] + ")");
        }
        if (box.parameter) {
            // The value is passed as text: 0.5 becomes "0.500000".
            calls.push_back("fakehost.setMaterialParameter(" + node + ", \"" + box.parameter + "\", \"" +
                            std::to_string(box.value) + "\")");
        }
        x += 20.f;
    }
    for (const char* call : {"fakehost.createCamera(\"Cam\", 0.9)", "fakehost.moveNode(\"Cam\", [0, -90, 45])",
                             "fakehost.lookAt(\"Cam\", [0, 0, 0])", "fakehost.setBackground([1, 1, 1])",
                             "fakehost.setRenderSize(128, 48)",
                             "fakehost.setRendererParameter(\"progressive.passLimit\", \"16\")"}) {
        calls.emplace_back(call);
    }
    for (const std::string& call : calls) {
        scene += " --call " + shellQuoted(call);
    }
    const ProgramRun made = runProgram(scene + " --save " + shellQuoted(folder + "/composites.vxs"));
    ASSERT_EQ(made.code, 0) << made.output;
    const ProgramRun rendered =
        runProgram(std::string(VELMIX_FAKEHOSTCMD_EXE) + " -config:" + configuration + " -plugin:" +
                   shellQuoted(VELMIX_MAX_PLUGIN) + " -plugin:" + shellQuoted(VELMIX_UTILS_PLUGIN) + " -camera:Cam " +
                   shellQuoted(folder + "/composites.vxs") + " -o:" + shellQuoted(folder + "/composites.exr"));
    ASSERT_EQ(rendered.code, 0) << rendered.output;
    EXPECT_EQ(rendered.output.find("not supported"), std::string::npos) << rendered.output;

    // The mean colour of each box (the pixels it covers) in its quarter of the picture.
    const Image image(FilePath(String::fromUtf8(folder + "/composites.exr")), ImageFormat::FROM_FILE_NAME);
    ASSERT_EQ(image.descriptor().width, 128);
    Rgb means[4];
    // The index q stands both for the row of the table and for the quarter of the picture, 128 / 4
    // = 32 pixels wide. Changing the order or the number of boxes changes this mapping.
    for (int q = 0; q < 4; ++q) {
        double sum[3] = {0, 0, 0};
        int n = 0;
        for (int y = 0; y < 48; ++y) {
            for (int px = q * 32; px < q * 32 + 32; ++px) {
                const Rgb c = image.getRgba(px, y);
                // Nearly opaque pixels alone are taken. The background is white, so counting it or
                // the mixed pixels along the edges would raise all three channels and blur the
                // colours being told apart.
                if (c.alpha() > 0.95f) {
                    sum[0] += c.r();
                    sum[1] += c.g();
                    sum[2] += c.b();
                    ++n;
                }
            }
        }
        // Keeps the divisions below from running on no pixels, and names the box that is missing
        // or far too small.
        ASSERT_GT(n, 40) << boxes[q].name;
        means[q] = Rgb(float(sum[0] / n), float(sum[1] / n), float(sum[2] / n));
    }
    const auto show = [](const Rgb& c) {
        return std::to_string(c.r()) + " " + std::to_string(c.g()) + " " + std::to_string(c.b());
    };
    // Blend: red and blue mixed half and half.
    EXPECT_GT(means[0].r(), 0.05f) << show(means[0]);
    // The ratio of red to blue may lie between 0.65 and 1.35, which leaves room for noise and for
    // light from the neighbouring boxes. One material showing alone would be far outside.
    EXPECT_NEAR(means[0].r() / means[0].b(), 1.f, 0.35f) << show(means[0]);
    // Double Sided: the facing material outside.
    EXPECT_GT(means[1].r(), 4.f * means[1].b()) << show(means[1]);
    // Top/Bottom: green on top, blue below it.
    EXPECT_GT(means[2].g(), 0.05f) << show(means[2]);
    // Blue has to be present as well as weaker than green: a box showing its top material on all
    // sides would pass the comparison that follows but not this line.
    EXPECT_GT(means[2].b(), 0.02f) << show(means[2]);
    EXPECT_GT(means[2].g(), means[2].b()) << show(means[2]);
    // Multi/Sub-Object: its first slot.
    EXPECT_GT(means[3].g(), 4.f * std::max(means[3].r(), means[3].b())) << show(means[3]);
}

// A configuration folder that cannot be made: the plug-in starts, says why it keeps nothing
// there, writes nothing and shuts down cleanly.
TEST(HostPlugins, AnUnwritableConfigurationFolderIsReportedAndChangesNothing) {
    TestDirectory directory;
    // A plain file stands where the parent folder should be. Creating a folder beneath it fails
    // for every user, whereas a folder without write permission would still let an administrator
    // in.
    const FilePath blocker = directory / u"not-a-folder";
    std::ofstream(blocker.nativeUtf8()) << "a file where the folder should be";
    Host::HostApplication::Options options;
    options.configDirectory = blocker / "plugcfg";
    options.output = nullptr;
    {
        // The host lives in this inner block, so it is destroyed before the folder is counted and
        // anything written during its shutdown would be counted too.
        Host::HostApplication host(options);
        ASSERT_TRUE(Testing::startRendererPlugin());
        VelmixMax* renderer = nullptr;
        ASSERT_TRUE(host.assignRendererByName(u"VelmixRenderer"));
        renderer = static_cast<VelmixMax*>(host.GetCurrentRenderer(false));
        // The settings can still be read when there is no file to take them from.
        EXPECT_EQ(renderer->settings().get(RendererSetting::VFB_TYPE).getInt(), 2);
        // The scene is reset before the plug-in is stopped, and the events are processed after
        // each step. The renderer pointer is not used from here on.
        host.resetScene();
        host.ProcessEvents();
        Testing::stopRendererPlugin();
        host.ProcessEvents();
        // The lines are collected while the host that owns them still exists, but after the
        // plug-in has stopped, so messages given while stopping are included.
        std::string log;
        for (const Host::MSTR& line : host.logLines()) {
            log += Host::fromHost(line).toUtf8() + "\n";
        }
        // Four separate failures are looked for: making the folder, opening the log, reading the
        // settings and saving. They are searched independently, so their order in the log does not
        // matter.
        EXPECT_NE(log.find("cannot be created"), std::string::npos) << log;
        EXPECT_NE(log.find("Cannot open the log file"), std::string::npos) << log;
        EXPECT_NE(log.find("Error in .conf file"), std::string::npos) << log;
        EXPECT_NE(log.find("Cannot save"), std::string::npos) << log;
    }
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory.native())) {
        ++entries;
    }
    // The one entry is the blocking file itself. A second one would mean that something had been
    // written beside it.
    EXPECT_EQ(entries, 1u);
}

// The utilities plug-in's modifiers put on nodes from fakehost's command line, edited in the
// command panel, saved with the scene and rendered by fakehostcmd.
TEST(HostPlugins, ModifiersGoOnNodesFromTheCommandLineAndTheirScenesRender) {
    TestDirectory directory;
    const std::string folder = directory.native().string();
    const std::string base = std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + shellQuoted(folder + "/cfg") +
                             " --load " + shellQuoted(VELMIX_MAX_PLUGIN) + " --load " + shellQuoted(VELMIX_UTILS_PLUGIN);
    // Each modifier is added before --edit-object names its node, and the --ui steps that follow
    // are meant for the panel then opened: first the sphere's, then the camera's. Moving an option
    // would send the steps to another panel.
    const ProgramRun made = runProgram(
        base + " --renderer VelmixRenderer --call 'fakehost.createSphere(\"Ball\", 10)'" +
        " --call 'fakehost.addModifier(\"Ball\", \"VelmixDisplacementMod\")' --edit-object Ball --ui 'spinner 1103 2'" +
        " --call 'fakehost.createCamera(\"Cam\", 0.8)' --call 'fakehost.moveNode(\"Cam\", [0, -80, 0])'" +
        " --call 'fakehost.lookAt(\"Cam\", [0, 0, 0])' --call 'fakehost.addModifier(\"Cam\", \"VelmixCameraMod\")'" +
        " --edit-object Cam --ui 'click 1009; spinner 1010 -1' --call 'fakehost.setRenderSize(32, 24)'" +
        " --call 'fakehost.setRendererParameter(\"progressive.passLimit\", \"2\")' --save " + shellQuoted(folder + "/m.vxs"));
    ASSERT_EQ(made.code, 0) << made.output;
    // Each modifier's one rollout opened on top of its stack.
    EXPECT_NE(made.output.find("Command panel: 1 rollouts"), std::string::npos) << made.output;
    // A class that is not a modifier, and a node that does not exist, are refused by name.
    for (const std::string& call : {std::string("fakehost.addModifier(\"Ball\", \"VelmixMtl\")"),
                                    std::string("fakehost.addModifier(\"Nobody\", \"VelmixCameraMod\")")}) {
        // These runs have no --save, so the scene file stays as it was for the render below.
        const ProgramRun refused = runProgram(base + " --open " + shellQuoted(folder + "/m.vxs") + " --call " + shellQuoted(call));
        EXPECT_EQ(refused.code, 1) << call << refused.output;
    }
    const ProgramRun rendered = runProgram(std::string(VELMIX_FAKEHOSTCMD_EXE) + " " + shellQuoted(folder + "/m.vxs") +
                                           " -config:" + shellQuoted(folder + "/cfg") + " -plugin:" + shellQuoted(VELMIX_MAX_PLUGIN) +
                                           " -plugin:" + shellQuoted(VELMIX_UTILS_PLUGIN) + " -camera:Cam -o:" +
                                           shellQuoted(folder + "/m.exr") + " -v:5");
    EXPECT_EQ(rendered.code, 0) << rendered.output;
    // The exit code alone does not show that a picture was written, so the file is looked for too.
    EXPECT_TRUE(std::filesystem::exists(folder + "/m.exr"));
}

} // namespace
} // namespace Velmix
