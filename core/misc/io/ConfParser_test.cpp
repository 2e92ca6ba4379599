#include "core/api/ConfParser.h"

#include "base/common/Exception.h"
#include "base/io/MemoryInputStream.h"
#include "base/io/TestDirectory.h"
#include "base/io/TextInputStream.h"
#include "core/api/SettingIds.h"
#include "core/common/CoreLog.h"
#include "core/common/TestingHosts.h"
#include "core/core/CoreDescriptors.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

namespace Velmix {
namespace {

using Testing::MapSettings;
using Testing::RecordingLogger;

std::string readBytes(const FilePath& path) {
    std::ifstream in(path.nativeUtf8(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> readLines(const FilePath& path) {
    std::istringstream in(readBytes(path));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

void writeFile(const FilePath& path, const std::string& text) {
    std::ofstream out(path.nativeUtf8(), std::ios::binary);
    out << text;
}

class ConfParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        PropertyDescriptor::clearRegistry();
        Detail::registerCoreDescriptors(false);
        settings = MapSettings::withDefaults();
    }
    void TearDown() override { PropertyDescriptor::clearRegistry(); }

    FilePath file(const char* name) const { return FilePath(String::fromUtf8(dir.path().nativeUtf8())) / name; }

    TestDirectory dir;
    MapSettings settings;
    RecordingLogger logger;
};

TEST_F(ConfParserTest, DefaultFileName) {
    EXPECT_EQ(ConfParser::getDefaultConfFileName(), FilePath(u"Config-4873679.conf"));
    PropertyDescriptor::clearRegistry();
    Detail::registerCoreDescriptors(true);
    EXPECT_EQ(ConfParser::getDefaultConfFileName(), FilePath(u"Config-8264067.conf"));
}

TEST_F(ConfParserTest, SaveAndLoadEveryTypeBackExactly) {
    struct Change {
        int id;
        PropertyValue value;
    };
    const Change changes[] = {
        {Setting::SYSTEM_NUM_THREADS, PropertyValue(-12)},
        {Setting::SYSTEM_RANDOM_SEED, PropertyValue(2147483647)},
        {Setting::GEOMETRY_MAX_NORMAL_DIFF, PropertyValue(0.1234567f)},
        {Setting::GEOMETRY_SHADOW_BIAS, PropertyValue(-7.9999995f)},
        {Setting::LIGHTS_ENVIRO_DISTANCE, PropertyValue(std::numeric_limits<float>::infinity())},
        {Setting::GEOMETRY_DISPLACE_MAX_SIZE_WORLD, PropertyValue(1e-05f)},
        {Setting::SYSTEM_EXPORT_VXGEO, PropertyValue(false)},
        {Setting::COLOR_MAP_TINT, PropertyValue(0.3f, 1e-6f, 123456.79f)},
        {Setting::SYSTEM_SCENE_REPORT_FILE, PropertyValue(String(u"with space \"quoted\" and \\backslash"))},
        {Setting::SYSTEM_SCENE_EXPORT_PATH, PropertyValue(String(u"C:\\exports\\scene file\\"))},
        {Setting::GI_IC_INCREMENTAL_FILENAME, PropertyValue(String(u"caf\u00e9 \u6e32\u67d3.dat"))},
        {Setting::GI_HD_CACHE_FILE, PropertyValue(String(u""))},
        {Setting::SHADING_RENDER_ENGINE, PropertyValue(4)},
        {Setting::SYSTEM_THREAD_PRIORITY, PropertyValue(-1)},
    };
    MapSettings changed = settings;
    for (const Change& change : changes) {
        changed.set(change.id, change.value);
    }
    const FilePath path = file("all.conf");
    ConfParser::save(&changed, path, false);

    MapSettings loaded = MapSettings::withDefaults();
    ConfParser parser;
    parser.parseFile(path, &loaded, {}, &logger);
    EXPECT_TRUE(logger.messages.empty());
    for (int n = 0; n < PropertyDescriptor::descriptorsCount(); ++n) {
        const PropertyDescriptor* d = PropertyDescriptor::getNth(n);
        EXPECT_EQ(loaded.get(d->id), changed.get(d->id)) << d->key.toUtf8();
    }
    // 139 scene settings, one line each; the working directory is not a scene setting.
    const std::vector<std::string> lines = readLines(path);
    EXPECT_EQ(lines.size(), 139u);
    EXPECT_EQ(readBytes(path).find("system.workingDirectory"), std::string::npos);
    // Non-ASCII text makes the file UTF-8 with a byte-order mark.
    EXPECT_EQ(readBytes(path).substr(0, 3), "\xEF\xBB\xBF");
}

TEST_F(ConfParserTest, WrittenLineForms) {
    struct Case {
        int id;
        PropertyValue value;
        const char16_t* line;
    };
    const Case cases[] = {
        {Setting::SHADING_RENDER_ENGINE, PropertyValue(2), u"   int shading.renderEngine      = Progressive"},
        {Setting::SYSTEM_NUM_THREADS, PropertyValue(-4), u"   int system.numThreads      = -4"},
        {Setting::GEOMETRY_MAX_NORMAL_DIFF, PropertyValue(0.5f), u" float geometry.maxNormalDiff      = 0.5"},
        {Setting::GEOMETRY_MAX_NORMAL_DIFF, PropertyValue(100000.f),
         u" float geometry.maxNormalDiff      = 100000"},
        {Setting::GEOMETRY_MAX_NORMAL_DIFF, PropertyValue(1e-05f),
         u" float geometry.maxNormalDiff      = 1e-05"},
        {Setting::GEOMETRY_MAX_NORMAL_DIFF, PropertyValue(1234567.f),
         u" float geometry.maxNormalDiff      = 1234567"},
        {Setting::GEOMETRY_MAX_NORMAL_DIFF, PropertyValue(0.1234567f),
         u" float geometry.maxNormalDiff      = 0.1234567"},
        {Setting::SYSTEM_EXPORT_VXGEO, PropertyValue(true), u"  bool system.exportVxgeo      = true"},
        {Setting::COLOR_MAP_TINT, PropertyValue(1.f, 0.5f, 0.f), u"  Vec3 colorMap.tint      = 1 0.5 0"},
        {Setting::SYSTEM_SCENE_REPORT_FILE, PropertyValue(String(u"a b")),
         u"string system.sceneReportFile      = \"a b\""},
        {Setting::SYSTEM_SCENE_REPORT_FILE, PropertyValue(String(u"plain")),
         u"string system.sceneReportFile      = plain"},
        {Setting::SYSTEM_SCENE_REPORT_FILE, PropertyValue(String(u"say \"hi\"")),
         u"string system.sceneReportFile      = \"say \\\"hi\\\"\""},
        // A number without a name is written as the number.
        {Setting::GEOMETRY_ACCELERATION_STRUCTURE, PropertyValue(7),
         u"   int geometry.accelerationStructure      = 7"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConfParser::formatLine(*PropertyDescriptor::get(c.id), c.value), String(c.line));
    }
    EXPECT_THROW(
        ConfParser::formatLine(*PropertyDescriptor::get(Setting::SYSTEM_NUM_THREADS), PropertyValue(1.f)),
        Exception);
}

TEST_F(ConfParserTest, OnlyChangedLeavesDefaultsOutButAlwaysSavedOnesIn) {
    settings.set(Setting::SYSTEM_NUM_THREADS, PropertyValue(8));
    settings.set(Setting::GEOMETRY_SHADOW_BIAS, PropertyValue(-6.07f));
    const FilePath path = file("changed.conf");
    ConfParser::save(&settings, path, true);
    const std::vector<std::string> lines = readLines(path);
    const std::vector<std::string> expected = {
        "   int system.numThreads      = 8",
        "   int image.prefilter.type      = Tent",
        "   int shading.secondarySolver      = 4",
        " float shading.maxSampleIntensity      = 20",
        "  Vec3 shading.exitColor      = 0 0 0",
        " float lights.samplesMult      = 2",
        "  bool adaptivity.enable      = true",
    };
    EXPECT_EQ(lines, expected);
    // Only ASCII: no byte-order mark.
    EXPECT_EQ(readBytes(path).substr(0, 3), "   ");

    // A value stored with another type than the setting's cannot be saved.
    settings.set(Setting::SYSTEM_NUM_THREADS, PropertyValue(8.f));
    EXPECT_THROW(ConfParser::save(&settings, file("bad.conf"), true), Exception);
}

TEST_F(ConfParserTest, DefaultFileIsWrittenWhenMissingAndReadBack) {
    const FilePath path = file("Config-default.conf");
    MapSettings empty;
    ConfParser parser;
    parser.parseFile(path, &empty, ConfParserFlag::CREATE_DEFAULT_IF_MISSING, nullptr);
    const std::vector<std::string> lines = readLines(path);
    ASSERT_EQ(lines.size(), 6u + 139u);
    const std::vector<std::string> header = {
        "#####################################################",
        "# Default Velmix auto-generated initial config file #",
        "#                                                   #",
        "# format:                                           #",
        "# type name   =   value                             #",
        "#####################################################",
    };
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 6), header);
    EXPECT_EQ(lines[6], "   int system.drMaxDumpPixels      = 500000");
    EXPECT_EQ(lines.back(), "   int gi.vcm.mode      = BDPT");
    EXPECT_EQ(int(empty.values.size()), 139);
    for (const auto& [id, value] : empty.values) {
        EXPECT_EQ(value, PropertyDescriptor::get(id)->defaultValue) << id;
    }
    // An existing file is read as it is.
    writeFile(path, "int system.numThreads = 3\n");
    MapSettings again;
    parser.parseFile(path, &again, ConfParserFlag::CREATE_DEFAULT_IF_MISSING, nullptr);
    EXPECT_EQ(again.values.size(), 1u);
}

TEST_F(ConfParserTest, AcceptedLineForms) {
    struct Case {
        const char16_t* line;
        int id;
        PropertyValue expected;
    };
    const Case cases[] = {
        {u"INT system.numThreads = 4", 183, PropertyValue(4)},
        {u"int SYSTEM.NUMTHREADS = 5", 183, PropertyValue(5)},
        {u"int system.numThreads = 6 # six", 183, PropertyValue(6)},
        {u"int system.numThreads =7", 183, PropertyValue(7)},
        {u"int system.numThreads = 5.7", 183, PropertyValue(5)},
        {u"\tint\tsystem.numThreads\t=\t-2\r", 183, PropertyValue(-2)},
        {u"FLOAT geometry.maxNormalDiff = 1.5e-1xyz", 143, PropertyValue(0.15f)},
        {u"bool system.exportVxgeo = false", 830, PropertyValue(false)},
        {u"Vec3 colorMap.tint = 0.5 .25 -0", 344, PropertyValue(0.5f, 0.25f, -0.f)},
        {u"string system.sceneReportFile = abc def", 807, PropertyValue(String(u"abc"))},
        {u"string system.sceneReportFile = \"a \\\" b\"", 807, PropertyValue(String(u"a \" b"))},
        {u"string system.sceneReportFile = \"a\\b\" tail", 807, PropertyValue(String(u"a\\b"))},
        {u"string system.sceneReportFile =", 807, PropertyValue(String(u""))},
        {u"int shading.renderEngine = 2", 120, PropertyValue(2)},
        {u"int shading.renderEngine = progressive", 120, PropertyValue(2)},
        {u"float shading.renderEngine =   Progressive  ", 120, PropertyValue(2)},
        {u"string system.workingDirectory = /tmp", 822, PropertyValue(String(u"/tmp"))},
    };
    for (const Case& c : cases) {
        MapSettings target;
        ConfParser parser;
        EXPECT_TRUE(parser.parseLine(c.line, &target)) << String(c.line).toUtf8();
        ASSERT_EQ(target.values.count(c.id), 1u) << String(c.line).toUtf8();
        EXPECT_EQ(target.values[c.id], c.expected) << String(c.line).toUtf8();
    }
    ConfParser parser;
    EXPECT_TRUE(parser.parseLine(u"", &settings));
    EXPECT_TRUE(parser.parseLine(u"   # comment", &settings));
    EXPECT_TRUE(parser.parseLine(u"   \t ", &settings));
    EXPECT_FALSE(parser.parseLine(u"int no.such.key = 1", &settings));
}

TEST_F(ConfParserTest, ErrorMessages) {
    struct Case {
        const char* line;
        const char16_t* error;
    };
    // Every reason names the setting, or what stands where it should.
    const Case cases[] = {
        {"int a=1", u"Missing '=' after 'a=1'"},
        {"int system.numThreads 4", u"Missing '=' after 'system.numThreads'"},
        {"int system.numThreads", u"Missing '=' after 'system.numThreads'"},
        {"system.numThreads", u"Missing '='"},
        {"system.numThreads = 4", u"Missing type before 'system.numThreads' (int, float, bool, vec3 or string)"},
        {"int = 4", u"Missing setting name after 'int'"},
        {"int no.such.key = 1", u"Unknown property 'no.such.key'"},
        {"color no.such.key = 1", u"Unknown property 'no.such.key'"},
        {"float system.numThreads = 2.5", u"'system.numThreads' is int, not float"},
        {"int geometry.shadowBias = -3", u"'geometry.shadowBias' is float, not int"},
        {"string colorMap.tint = red", u"'colorMap.tint' is vec3, not string"},
        {"bool adaptivity.enable = TRUE", u"boolean needs to be 'true' or 'false' for 'adaptivity.enable'"},
        {"bool adaptivity.enable =", u"incomplete line: no value of 'adaptivity.enable'"},
        {"int system.numThreads =", u"invalid value declaration of 'system.numThreads': an int is needed"},
        {"int system.numThreads = 99999999999", u"invalid value declaration of 'system.numThreads': an int is needed"},
        {"float geometry.shadowBias = abc", u"invalid value declaration of 'geometry.shadowBias': a float is needed"},
        {"float geometry.shadowBias = 1e", u"invalid value declaration of 'geometry.shadowBias': a float is needed"},
        {"vec3 colorMap.tint = 1 2", u"invalid value declaration of 'colorMap.tint': three floats are needed"},
        {"int shading.renderEngine = Foo",
         u"Unknown value 'Foo' of 'shading.renderEngine': a number or one of its names"},
        {"COLOR colorMap.tint = 1 1 1", u"Unknown type: color ('colorMap.tint' is vec3)"},
        {"string system.sceneReportFile = \"abc", u"Incorrectly escaped string in the value of 'system.sceneReportFile'"},
        {"int image.width = 0", u"Illegal value of property image.width: '0'; required: Between 1 and 10000000"},
    };
    for (const Case& c : cases) {
        const FilePath path = file("errors.conf");
        // Two lines before the bad one: a comment and a blank line still count.
        writeFile(path, std::string("   # comment\n    \n") + c.line + "\nint system.numThreads = 9\n");
        MapSettings target;
        ConfParser parser;
        try {
            parser.parseFile(path, &target, {}, nullptr);
            ADD_FAILURE() << "no error for " << c.line;
        } catch (const Exception& e) {
            const String expected = "Error in .conf file '" + path.genericStr() + u"' (line 3) : " + c.error +
                                    u".\n Whole line : " + String::fromUtf8(c.line);
            EXPECT_EQ(e.getMessage(), expected);
        }
        // The line after the bad one is never read.
        EXPECT_EQ(target.values.count(183), 0u) << c.line;
    }
}

TEST_F(ConfParserTest, QuotedStringsWithoutTheirClosingQuote) {
    ConfParser parser;
    MapSettings target;
    const String line = u"string system.sceneReportFile = \"abc def";
    EXPECT_FALSE(parser.parseLine(line, &target));
    const std::string text = "string system.sceneReportFile = \"abc def\n";
    Io::TextInputStream textStream(AutoPtr<Io::BinaryInputStream>(new Io::MemoryInputStream(text.data(), text.size())),
                                   Io::TextEncoding::DETECT);
    try {
        parser.parseInputStream(textStream, &target, {}, nullptr, FilePath(u"named.conf"));
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), String(u"Error in .conf file 'named.conf' (line 1) : Incorrectly escaped string in "
                                         u"the value of 'system.sceneReportFile'.\n Whole line : string "
                                         u"system.sceneReportFile = \"abc def"));
    }
    // A text ending in a backslash that also holds a blank is written as "...\" and reads back.
    settings.set(Setting::SYSTEM_SCENE_REPORT_FILE, PropertyValue(String(u"C:\\my dir\\")));
    const String written = ConfParser::formatLine(*PropertyDescriptor::get(Setting::SYSTEM_SCENE_REPORT_FILE),
                                                  settings.get(Setting::SYSTEM_SCENE_REPORT_FILE));
    EXPECT_TRUE(written.endsWith(u"= \"C:\\my dir\\\"")) << written.toUtf8();
    ASSERT_TRUE(parser.parseLine(written, &target));
    EXPECT_EQ(target.values[807], PropertyValue(String(u"C:\\my dir\\")));
}

TEST_F(ConfParserTest, LoggedErrorsLetTheParseGoOn) {
    const FilePath path = file("mixed.conf");
    writeFile(path, "int system.numThreads = 3\nbool adaptivity.enable = yes\nint no.key = 1\nint image.width = 800\n");
    MapSettings target;
    ConfParser parser;
    parser.parseFile(path, &target, ConfParserFlag::LOG_ERRORS_AND_CONTINUE, &logger);
    EXPECT_EQ(target.values[183], PropertyValue(3));
    EXPECT_EQ(target.values[110], PropertyValue(800));
    EXPECT_EQ(target.values.count(994), 0u);
    ASSERT_EQ(logger.messages.size(), 2u);
    for (const LogMessage& message : logger.messages) {
        EXPECT_EQ(message.type, LogMessage::ERROR);
        EXPECT_EQ(message.code, -2);
        EXPECT_TRUE(message.detail.isEmpty());
    }
    EXPECT_TRUE(logger.messages[0].text.contains(u"(line 2) : boolean needs to be 'true' or 'false' for "
                                                 u"'adaptivity.enable'."));
    EXPECT_TRUE(logger.messages[1].text.contains(u"(line 3) : Unknown property 'no.key'."));

    // Without a logger the bad lines are skipped silently.
    MapSettings quiet;
    parser.parseFile(path, &quiet, ConfParserFlag::LOG_ERRORS_AND_CONTINUE, nullptr);
    EXPECT_EQ(quiet.values.size(), 2u);

    // Without the flag the first bad line ends the parse; the lines before it stay applied.
    MapSettings strict;
    EXPECT_THROW(parser.parseFile(path, &strict, {}, &logger), Exception);
    EXPECT_EQ(strict.values.size(), 1u);
}

TEST_F(ConfParserTest, OutOfRangeLinesAreRefusedAndTheValueBeforeStays) {
    struct Case {
        const char* line;
        int id;
        const char16_t* error;
    };
    const Case cases[] = {
        // A negative pass limit must not become 0, which means no limit at all.
        {"int progressive.passLimit = -5", Setting::PROGRESSIVE_PASS_LIMIT,
         u"Illegal value of property progressive.passLimit: '-5'; required: Between 0 and 1048576"},
        {"int progressive.timeLimit = -1", Setting::PROGRESSIVE_TIME_LIMIT,
         u"Illegal value of property progressive.timeLimit: '-1'; required: Between 0 and 864000000"},
        {"int image.width = 0", Setting::IMAGE_WIDTH,
         u"Illegal value of property image.width: '0'; required: Between 1 and 10000000"},
        {"int image.height = 10000001", Setting::IMAGE_HEIGHT,
         u"Illegal value of property image.height: '10000001'; required: Between 1 and 10000000"},
        {"int system.numThreads = 300", Setting::SYSTEM_NUM_THREADS,
         u"Illegal value of property system.numThreads: '300'; required: Between -256 and 256"},
        {"float geometry.shadowBias = -1", Setting::GEOMETRY_SHADOW_BIAS,
         u"Illegal value of property geometry.shadowBias: '-1'; required: Between -8 and -2"},
        {"float colorMap.gamma = 0.05", Setting::COLOR_MAP_GAMMA,
         u"Illegal value of property colorMap.gamma: '0.05'; required: Between 0.1 and 10"},
        {"float geometry.displace.maxSizeWorld = -inf", Setting::GEOMETRY_DISPLACE_MAX_SIZE_WORLD,
         u"Illegal value of property geometry.displace.maxSizeWorld: '-inf'; required: Between 1e-05 and "
         u"inf"},
        {"int geometry.accelerationStructure = 7", Setting::GEOMETRY_ACCELERATION_STRUCTURE,
         u"Illegal value of property geometry.accelerationStructure: '7'; required: Between 0 and 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const FilePath path = file("range.conf");
        writeFile(path, std::string("int progressive.passLimit = 7\n") + c.line + "\n");
        MapSettings target = MapSettings::withDefaults();
        const PropertyValue before =
            c.id == Setting::PROGRESSIVE_PASS_LIMIT ? PropertyValue(7) : target.values[c.id];
        RecordingLogger log;
        ConfParser parser;
        parser.parseFile(path, &target, ConfParserFlag::LOG_ERRORS_AND_CONTINUE, &log);
        EXPECT_EQ(target.values[c.id], before);
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0].type, LogMessage::ERROR);
        EXPECT_EQ(log.messages[0].code, -2);
        const String message = "Error in .conf file '" + path.genericStr() + u"' (line 2) : " + c.error +
                               u".\n Whole line : " + String::fromUtf8(c.line);
        EXPECT_EQ(log.messages[0].text, message);

        // Without the flag the line ends the parse with the same message; parseLine refuses it.
        try {
            parser.parseFile(path, &target, {}, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.getMessage(), message);
        }
        EXPECT_FALSE(parser.parseLine(String::fromUtf8(c.line), &target));
        EXPECT_EQ(target.values[c.id], before);
    }
    // The bounds themselves are accepted.
    MapSettings target;
    ConfParser parser;
    EXPECT_TRUE(parser.parseLine(u"int system.numThreads = -256", &target));
    EXPECT_TRUE(parser.parseLine(u"float geometry.displace.maxSizeWorld = inf", &target));
    EXPECT_EQ(target.values[183], PropertyValue(-256));
}

TEST_F(ConfParserTest, MissingFileThrowsWhateverTheFlags) {
    const FilePath path = file("missing.conf");
    ConfParser parser;
    try {
        parser.parseFile(path, &settings, ConfParserFlag::LOG_ERRORS_AND_CONTINUE, &logger);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), "Cannot open/read/write file '" + path.genericStr() + u"'");
    }
    EXPECT_THROW(ConfParser::save(&settings, file("no/such/dir/x.conf"), false), Exception);
}

TEST_F(ConfParserTest, TextThatCannotBeReadFurtherEndsTheParseNamingFileAndLine) {
    // UTF-16 with half a unit at its end (found by fuzzing): the lines before it stay applied.
    const FilePath path = file("odd.conf");
    writeFile(path, std::string("\xff\xfei\0n\0t\0 \0i\0m\0a\0g\0e\0.\0w\0i\0d\0t\0h\0 \0=\0 \0"
                                "3\0\n\0x", 43));
    MapSettings target;
    ConfParser parser;
    try {
        parser.parseFile(path, &target, ConfParserFlag::LOG_ERRORS_AND_CONTINUE, &logger);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.getMessage().startsWith("Error in .conf file '" + path.genericStr() + u"' (line 2) : "))
            << e.what();
    }
    EXPECT_EQ(target.values[Setting::IMAGE_WIDTH], PropertyValue(3));
}

TEST_F(ConfParserTest, NumbersIgnoreTheProcessLocale) {
    struct CommaPunct : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    const std::string previousC = std::setlocale(LC_NUMERIC, nullptr);
    // Installed on some machines only; the C++ global locale above is switched in any case.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");

    settings.set(Setting::GEOMETRY_MAX_NORMAL_DIFF, PropertyValue(1.25f));
    const FilePath path = file("locale.conf");
    ConfParser::save(&settings, path, true);
    MapSettings loaded;
    ConfParser parser;
    parser.parseFile(path, &loaded, {}, nullptr);

    std::setlocale(LC_NUMERIC, previousC.c_str());
    std::locale::global(previous);
    EXPECT_NE(readBytes(path).find("geometry.maxNormalDiff      = 1.25\n"), std::string::npos);
    EXPECT_EQ(loaded.values[143], PropertyValue(1.25f));
}

} // namespace
} // namespace Velmix
