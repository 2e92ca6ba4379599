/*
 * Checks the usage banner, the settings listing and the choice of a scene source, all without
 * rendering. The two text functions print into string streams, whose contents are compared with
 * fixed strings, a golden file and the settings registry. The source test writes a real pack file
 * into a temporary directory and inspects the paths, flag and file system chosen for different
 * argument lists.
 */
#include "standalone/StandaloneEntry.h"

#include "base/io/TestDirectory.h"
#include "core/api/PropertyDescriptor.h"
#include "standalone/CommandLine.h"
#include "standalone/PackFileTesting.h"
#include "standalone/PackFileVfs.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <vector>

namespace Velmix {
namespace {

std::string usageGolden() {
    return Testing::readBytes(FilePath(u"" VELMIX_TEST_DATA_DIR "/standalone/app/usage.txt"));
}

TEST(StandaloneEntry, UsageIsTheBannerThenTheUsageText) {
    std::ostringstream out;
    StandaloneEntry::printUsage(out);
    const std::string text = out.str();
    const std::string head = "\nVelmix Renderer - Standalone, version: 1.4 (hotfix 1)\nBUILD_DATE: ";
    ASSERT_EQ(text.substr(0, head.size()), head);
    const std::size_t defines = text.find("\nDefines: ");
    // Must stop the test here: without the marker, the substr(defines) below would throw.
    ASSERT_NE(defines, std::string::npos);
    // Date and time differ from build to build, so only their shape is matched; "[ 0-9][0-9]" also
    // takes a one-digit day padded with a space.
    EXPECT_TRUE(std::regex_match(text.substr(head.size(), defines - head.size()),
                                 std::regex("[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}, "
                                            "internal color space: Wide RGB")))
        << text.substr(head.size(), defines - head.size());
#ifdef VELMIX_LEGACY_CPU
    const std::string flags = " LEGACY ";
#else
    const std::string flags;
#endif
    EXPECT_EQ(text.substr(defines), "\nDefines: " + flags + usageGolden());
}

TEST(StandaloneEntry, ConfHelpListsEverySettingWithItsDefaultAndRange) {
    std::ostringstream out;
    StandaloneEntry::printConfHelp(out);
    const std::vector<std::string> lines = Testing::linesOf(out.str());
    // One heading plus 142 settings. A setting added or removed changes this count and moves the
    // fixed indices 141 and 142 used below.
    ASSERT_EQ(lines.size(), 143u);
    EXPECT_EQ(lines[0], "Velmix Renderer Standalone - list of parameters:");
    // The type fills a column of seven characters ("int" and four spaces, "string" and one), so
    // the key starts at index 7. Matching the two spaces after the key keeps a key from finding a
    // longer one that begins with it.
    const auto lineOf = [&](const std::string& key) {
        for (const std::string& line : lines) {
            if (line.size() > 7 && line.compare(7, key.size() + 2, key + "  ") == 0) {
                return line;
            }
        }
        return std::string("(missing " + key + ")");
    };
    EXPECT_EQ(lineOf("image.width"), "int    image.width  (def: 640, min: 1, max: 10000000)");
    EXPECT_EQ(lineOf("colorMap.gamma"), "float  colorMap.gamma  (def: 2.2, min: 0.1, max: 10)");
    EXPECT_EQ(lineOf("geometry.displace.maxSizeWorld"),
              "float  geometry.displace.maxSizeWorld  (def: 1, min: 1e-05, max: inf)");
    EXPECT_EQ(lineOf("colorMap.tint"), "vec3   colorMap.tint  (def: 1 1 1)");
    EXPECT_EQ(lineOf("gi.hdCache.file"), "string gi.hdCache.file  (def: C:/HdCache.hdc)");
    EXPECT_EQ(lineOf("shading.renderEngine"), "int    shading.renderEngine  (def: 2, min: 0, max: 5)");
    EXPECT_EQ(lines[141], "bool   renderstamp.use  (def: true)");
    EXPECT_EQ(lines[142],
              "string renderStamp  (def: Velmix Renderer | %c | Time: %pt | Passes: %pp | Primitives: %si | Rays/s: %pr)");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].substr(7, PropertyDescriptor::getNth(int(i - 1))->key.length()),
                  PropertyDescriptor::getNth(int(i - 1))->key.toUtf8());
        if (lines[i].rfind("bool   ", 0) == 0) {
            EXPECT_TRUE(std::regex_search(lines[i], std::regex("\\(def: (true|false)\\)$"))) << lines[i];
        }
    }
}

TEST(StandaloneEntry, PackOnlyWhenItIsTheOnlyArgument) {
    TestDirectory dir;
    const FilePath pack = dir / u"scene.pack";
    Testing::writeBytes(pack, Testing::makePack({{"export.scn", "<scene/>"}}));
    const auto source = [](std::vector<String> args) {
        Array<String> arguments(int(args.size()));
        for (std::size_t i = 0; i < args.size(); ++i) {
            arguments[int(i)] = args[i];
        }
        return StandaloneEntry::chooseSceneSource(CommandLine::parse(arguments));
    };

    const StandaloneEntry::SceneSource packed = source({pack.str()});
    EXPECT_TRUE(packed.packFile);
    EXPECT_EQ(packed.sceneFile, FilePath(u"export.scn"));
    EXPECT_NE(dynamic_cast<PackFileVfs*>(packed.fileSystem.get()), nullptr);
    EXPECT_TRUE(packed.fileSystem->fileExists(FilePath(u"export.scn")));

    // The same file with one more argument, even a mere option, is treated as a plain scene: its
    // path is split into folder and file name.
    const StandaloneEntry::SceneSource plain = source({pack.str(), u"-silent"});
    EXPECT_FALSE(plain.packFile);
    EXPECT_EQ(plain.sceneFile, FilePath(u"scene.pack"));
    EXPECT_EQ(plain.sceneFolder, dir.path());
    EXPECT_TRUE(plain.fileSystem->fileExists(FilePath(u"scene.pack")));

    // Without arguments the scene name falls back to "export.scn" with an empty folder.
    const StandaloneEntry::SceneSource none = source({});
    EXPECT_EQ(none.sceneFile, FilePath(u"export.scn"));
    EXPECT_EQ(none.sceneFolder, FilePath());
}

} // namespace
} // namespace Velmix
