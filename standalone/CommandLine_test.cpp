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
        {{u"--h"}, Mode::RENDER},
        {{u"/?", u"x"}, Mode::RENDER},
        {{u"-confHelp"}, Mode::CONF_HELP},
        {{u"-CONFHELP"}, Mode::CONF_HELP},
        {{u"-confHelp", u"-silent"}, Mode::RENDER},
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

TEST(CommandLine, SceneIsArgumentZeroOrExportScn) {
    EXPECT_EQ(parse({}).scenePath, FilePath(u"export.scn"));
    EXPECT_EQ(parse({}).argumentCount, 0);
    EXPECT_EQ(parse({u"-silent", u"scene.scn"}).scenePath, FilePath(u"-silent"));
    EXPECT_EQ(parse({u"dir/a.scn", u"-c", u"x.conf"}).scenePath, FilePath(u"dir/a.scn"));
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
    // A lone option as the scene is the scene.
    EXPECT_EQ(parse({u"-o"}).scenePath, FilePath(u"-o"));
}

TEST(CommandLine, AnOptionWithoutItsFileNameIsAnError) {
    struct Case {
        std::vector<const char16_t*> args;
        const char* error;
    };
    const Case cases[] = {
        {{u"scene.scn", u"-o"}, "The option -o needs a file name after it (Velmix -? prints the usage)"},
        {{u"scene.scn", u"-silent", u"-oAR"}, "The option -oAR needs a file name after it (Velmix -? prints the usage)"},
        {{u"scene.scn", u"-o", u"a.png", u"-c"}, "The option -c needs a file name after it (Velmix -? prints the usage)"},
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
        {{u"-sillent", u"-silent"}, {}},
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
