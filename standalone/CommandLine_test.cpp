#include "standalone/CommandLine.h"

#include "base/common/Exception.h"

#include <gtest/gtest.h>

#include <vector>

namespace Velmix {
namespace {

CommandLine parse(std::vector<const char16_t*> args) {
    Array<String> arguments(int(args.size()));
    for (std::size_t i = 0; i < args.size(); ++i) {
        arguments[int(i)] = String(args[i]);
    }
    return CommandLine::parse(arguments);
}

TEST(CommandLine, ModesNeedExactlyOneArgument) {
    using Mode = CommandLine::Mode;
    struct Case {
        std::vector<const char16_t*> args;
        Mode mode;
    };
    const Case cases[] = {
        {{u"/?"}, Mode::USAGE},
        {{u"-?"}, Mode::USAGE},
        {{u"/help"}, Mode::USAGE},
        {{u"/HELP"}, Mode::USAGE},
        {{u"-h"}, Mode::USAGE},
        {{u"-H"}, Mode::USAGE},
        {{u"-help"}, Mode::USAGE},
        {{u"--help"}, Mode::USAGE},
        {{u"--HELP"}, Mode::USAGE},
        {{u"--h", u"s.scn"}, Mode::RENDER},
        {{u"/?", u"x"}, Mode::RENDER},
        {{u"-confHelp"}, Mode::CONF_HELP},
        {{u"-CONFHELP"}, Mode::CONF_HELP},
        {{u"-confHelp", u"s.scn"}, Mode::RENDER},
        {{u"-mtlPreview"}, Mode::MATERIAL_PREVIEW},
        {{u"-MTLpreview"}, Mode::MATERIAL_PREVIEW},
        {{}, Mode::RENDER},
        {{u"scene.scn"}, Mode::RENDER},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(int(parse(c.args).mode), int(c.mode)) << (c.args.empty() ? "" : String(c.args[0]).toUtf8());
    }
    const CommandLine helpAndMore = parse({u"/?", u"x"});
    EXPECT_EQ(helpAndMore.scenePath, FilePath(u"/?"));
}

TEST(CommandLine, SceneIsTheFirstArgumentThatIsNoOptionOrExportScn) {
    EXPECT_EQ(parse({}).scenePath, FilePath(u"export.scn"));
    EXPECT_EQ(parse({}).argumentCount, 0);
    EXPECT_EQ(parse({u"dir/a.scn", u"-c", u"x.conf"}).scenePath, FilePath(u"dir/a.scn"));
    // Options before the scene are options, as after it.
    const CommandLine before = parse({u"-silent", u"-c", u"x.conf", u"-oR", u"a.exr", u"scene.scn", u"-o", u"b.png"});
    EXPECT_EQ(before.scenePath, FilePath(u"scene.scn"));
    EXPECT_TRUE(before.silent);
    ASSERT_EQ(before.confFiles.size(), 1);
    EXPECT_EQ(before.confFiles[0], FilePath(u"x.conf"));
    ASSERT_EQ(before.outputs.size(), 2);
    EXPECT_EQ(before.outputs[0], (OutputRequest{FilePath(u"a.exr"), false, false}));
    EXPECT_TRUE(before.ignored.isEmpty());
    // An unknown option before the scene is ignored as one after it, not taken for the scene; a
    // second file is ignored too.
    const CommandLine unknown = parse({u"-sillent", u"scene.scn", u"other.scn"});
    EXPECT_EQ(unknown.scenePath, FilePath(u"scene.scn"));
    ASSERT_EQ(unknown.ignored.size(), 2);
    EXPECT_EQ(unknown.ignored[0], String(u"-sillent"));
    EXPECT_EQ(unknown.ignored[1], String(u"other.scn"));
    // Windows-style names and absolute paths are scenes.
    EXPECT_EQ(parse({u"/?", u"-silent"}).scenePath, FilePath(u"/?"));
    EXPECT_EQ(parse({u"-silent", u"/scenes/a.scn"}).scenePath, FilePath(u"/scenes/a.scn"));
}

TEST(CommandLine, OptionsAnywhereButLast) {
    const CommandLine line = parse({u"scene.scn", u"-c", u"one.conf", u"-oAR", u"a.exr", u"-x", u"-C", u"two.conf",
                                    u"-o", u"b.png", u"-SILENT", u"-Or", u"c.tif", u"-oa", u"d.tga"});
    EXPECT_TRUE(line.silent);
    ASSERT_EQ(line.confFiles.size(), 2);
    EXPECT_EQ(line.confFiles[0], FilePath(u"one.conf"));
    EXPECT_EQ(line.confFiles[1], FilePath(u"two.conf"));
    const std::vector<OutputRequest> expected = {
        {FilePath(u"a.exr"), false, true},
        {FilePath(u"b.png"), true, false},
        {FilePath(u"c.tif"), false, false},
        {FilePath(u"d.tga"), true, true},
    };
    ASSERT_EQ(line.outputs.size(), int(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(line.outputs[int(i)], expected[i]) << i;
    }
}

TEST(CommandLine, ValuesAreTestedAsOptionsToo) {
    // "-c -silent" reads a settings file named -silent and makes the run silent.
    const CommandLine line = parse({u"scene.scn", u"-c", u"-silent"});
    EXPECT_TRUE(line.silent);
    ASSERT_EQ(line.confFiles.size(), 1);
    EXPECT_EQ(line.confFiles[0], FilePath(u"-silent"));
    // "-o -o x.png": two outputs, the first named -o.
    const CommandLine outputs = parse({u"scene.scn", u"-o", u"-o", u"x.png"});
    ASSERT_EQ(outputs.outputs.size(), 2);
    EXPECT_EQ(outputs.outputs[0].path, FilePath(u"-o"));
    EXPECT_EQ(outputs.outputs[1].path, FilePath(u"x.png"));
    EXPECT_FALSE(parse({u"scene.scn", u"-silentx"}).silent);
}

TEST(CommandLine, AnOptionWithoutItsFileNameOrArgumentsWithoutASceneAreAnError) {
    const char* noScene = "No scene file among the arguments: Velmix SCENE [-c FILE.conf]... [-o FILE]... [-silent], "
                          "the options before or after the scene (Velmix -? prints the usage)";
    struct Case {
        std::vector<const char16_t*> args;
        const char* error;
    };
    const Case cases[] = {
        {{u"scene.scn", u"-o"}, "The option -o needs a file name after it (Velmix -? prints the usage)"},
        {{u"scene.scn", u"-silent", u"-oAR"}, "The option -oAR needs a file name after it (Velmix -? prints the usage)"},
        {{u"scene.scn", u"-o", u"a.png", u"-c"}, "The option -c needs a file name after it (Velmix -? prints the usage)"},
        {{u"-o"}, "The option -o needs a file name after it (Velmix -? prints the usage)"},
        {{u"-silent"}, noScene},
        {{u"-c", u"scene.scn"}, noScene},
        {{u"-silent", u"-x", u"-o", u"out.png"}, noScene},
        {{u"--h"}, noScene},
    };
    for (const Case& c : cases) {
        try {
            parse(c.args);
            ADD_FAILURE() << c.error;
        } catch (const Exception& e) {
            EXPECT_EQ(e.getMessage().toUtf8(), c.error);
        }
    }
}

TEST(CommandLine, ArgumentsThatAreNoOptionAreListedAsIgnored) {
    struct Case {
        std::vector<const char16_t*> args;
        std::vector<const char16_t*> ignored;
    };
    const Case cases[] = {
        {{u"scene.scn", u"-sillent", u"-o", u"a.png"}, {u"-sillent"}},
        {{u"scene.scn", u"extra.scn", u"--help", u"-x"}, {u"extra.scn", u"--help", u"-x"}},
        // Values of options are used, also when they look like anything else.
        {{u"scene.scn", u"-c", u"-x", u"-o", u"-silent", u"-SILENT"}, {}},
        {{u"-sillent", u"scene.scn", u"-silent"}, {u"-sillent"}},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        ASSERT_EQ(line.ignored.size(), int(c.ignored.size())) << String(c.args[1]).toUtf8();
        for (std::size_t i = 0; i < c.ignored.size(); ++i) {
            EXPECT_EQ(line.ignored[int(i)], String(c.ignored[i]));
        }
    }
}

} // namespace
} // namespace Velmix
