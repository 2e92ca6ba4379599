// Runs of the built program: modes, exit codes and the exact texts of the command line.

#include "base/image/Image.h"
#include "base/io/FileSystem.h"
#include "base/system/SystemInfo.h"
#include "base/io/TestDirectory.h"
#include "standalone/PackFileTesting.h"
#include "standalone/ProgramTesting.h"
#include "standalone/StandaloneEntry.h"

#include <OpenEXR/ImfFloatAttribute.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfIntAttribute.h>
#include <OpenEXR/ImfMatrixAttribute.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>

namespace Velmix {
namespace {

using Testing::runVelmix;

// Read from the test data, so the expected usage lives in one file and is compared byte for byte.
std::string usageText() {
    return Testing::readBytes(FilePath(u"" VELMIX_TEST_DATA_DIR "/standalone/app/usage.txt"));
}

// The size test has to come first: for a text shorter than the tail the subtraction would wrap
// around and compare would throw std::out_of_range.
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Counts newline characters, so an unfinished last line is left out: "a\nb" gives 1.
int lineCount(const std::string& text) {
    return int(std::count(text.begin(), text.end(), '\n'));
}

// googletest builds a new fixture object for each test, so each test has its own TestDirectory.
// The runs get its path, and relative names in their arguments are files in it.
class VelmixProgram : public ::testing::Test {
protected:
    TestDirectory dir;
};

TEST_F(VelmixProgram, HelpRequestsPrintTheUsage) {
    // The spellings mix the prefixes -, -- and / with upper and lower case; each has to be the
    // only argument to count as a help request here.
    for (const char* help : {"-?", "/?", "/help", "/HELP", "-h", "-H", "-help", "--help", "--HELP"}) {
        const Testing::ProgramResult run = runVelmix({help}, dir.path());
        EXPECT_EQ(run.exitCode, 0) << help;
        // rfind with position 0 can match only at the very start, so a result of 0 means that the
        // text begins with the prefix. Later tests use the same form.
        EXPECT_EQ(run.out.rfind("\nVelmix Renderer - Standalone, version: ", 0), 0u) << help;
        // Only the beginning and the end are pinned; what stands between them, such as the version
        // number, may change.
        EXPECT_TRUE(endsWith(run.out, "\nDefines: " + usageText())) << run.out;
        EXPECT_EQ(run.err, "") << help;
    }
}

TEST_F(VelmixProgram, ConfHelpListsTheTitleAndEverySetting) {
    const Testing::ProgramResult run = runVelmix({"-CONFHELP"}, dir.path());
    EXPECT_EQ(run.exitCode, 0);
    // Pins the length of the whole list, title included, so a line added to it or taken from it
    // has to be matched here.
    EXPECT_EQ(lineCount(run.out), 143);
    EXPECT_EQ(run.out.rfind("Velmix Renderer Standalone - list of parameters:\n", 0), 0u);
    EXPECT_EQ(run.err, "");
}

TEST_F(VelmixProgram, ErrorsGoToStandardErrorWithExitCodeOne) {
    struct Case {
        std::vector<std::string> args;
        // An empty text leaves the message open: then only the "ERROR: " prefix, its place at the
        // start of a line and the closing newline are checked.
        std::string err;
        // Whether standard output must end with the usage text; false demands that it does not.
        bool usage;
    };
    // The scene inside has no camera, so the undamaged pack is opened and unpacked and the run
    // then stops in the scene reader, with the message that names export.scn.
    const std::string pack = Testing::makePack({{"export.scn", std::string(3000, ' ') + "<scene/>", true}});
    Testing::writeBytes(dir / u"scene.pack", pack);
    // Keeps the first 12 bytes alone, so the reader runs out of data early.
    Testing::writeBytes(dir / u"cut.pack", pack.substr(0, 12));
    std::string flipped = pack;
    // Changes a single bit 12 bytes before the end and leaves the size as it was, so the pack
    // still has its full length and the damage shows only when data is uncompressed.
    flipped[flipped.size() - 12] ^= 0x20;
    Testing::writeBytes(dir / u"flipped.pack", flipped);
    std::string longDirectory = pack;
    const std::int64_t length = std::int64_t(pack.size());
    // Puts the size of the whole pack over its last 8 bytes as a 64-bit integer. Taken as a
    // length, it claims more bytes than stand in front of it.
    std::memcpy(longDirectory.data() + longDirectory.size() - 8, &length, 8);
    Testing::writeBytes(dir / u"long.pack", longDirectory);
    const Case cases[] = {
        // Damaged packs give the pack reader's errors.
        {{"cut.pack"}, "ERROR: Could not load object from the stream.", false},
        {{"flipped.pack"}, "ERROR: Error while uncompressing data", false},
        {{"long.pack"}, "ERROR: Cannot open/read/write file 'long.pack'", false},
        // A single pack file is a benchmark run of the scene inside it.
        {{"scene.pack"},
         "ERROR: ERROR in XML Scene file: Missing mandatory child element(s) 'camera': required at least 1 element, but "
         "only 0 are present\nFile name: export.scn\nLine: 1\nXML tree path:\n<scene>",
         false},
        // Without arguments the scene is export.scn, and the usage follows the error.
        {{}, "", true},
        {{"missing.scn", "-silent"}, "", false},
        {{"/?", "-silent"}, "", false},
        {{"scene.pack", "-silent"}, "", false},
    };
    for (const Case& c : cases) {
        const Testing::ProgramResult run = runVelmix(c.args, dir.path());
        // The run without arguments has no first element to name.
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        EXPECT_FALSE(run.hung);
        EXPECT_EQ(run.exitCode, 1);
        // The error is the last line, after the warnings of the run.
        const std::size_t at = run.err.find("ERROR: ");
        // Fatal, because the position is used below as an index and as the start of a substring.
        ASSERT_NE(at, std::string::npos) << run.err;
        EXPECT_TRUE(at == 0 || run.err[at - 1] == '\n') << run.err;
        EXPECT_EQ(run.err.back(), '\n');
        if (!c.err.empty()) {
            // Cutting at the error drops the warnings before it, and comparing up to the end of
            // the stream shows that nothing follows it.
            EXPECT_EQ(run.err.substr(at), c.err + "\n");
        }
        EXPECT_EQ(endsWith(run.out, usageText()), c.usage) << run.out;
    }
}

TEST_F(VelmixProgram, SceneThatDoesNotReadWritesNoOutputs) {
    Testing::writeBytes(dir / u"broken.scn", R"(<scene>
  <camera class="perspective"><origin>0 -5 1</origin><target>0 0 1</target><roll>0 0 1</roll><fov>40</fov></camera>
  <geometryGroup>
    <object class="file">geometry/missing.obj</object>
    <instance><material class="native"/><transform>1 0 0 0 0 1 0 0 0 0 1 0</transform></instance>
  </geometryGroup>
</scene>)");
    // Asks for two outputs through two different options, so that the folder listing below speaks
    // for both.
    const Testing::ProgramResult run = runVelmix({"broken.scn", "-silent", "-o", "out.png", "-oR", "out.exr"}, dir.path());
    EXPECT_FALSE(run.hung);
    EXPECT_EQ(run.exitCode, 1);
    // The whole stream is compared: the file appears as the scene writes it, relative to the
    // scene, and a second line tells the geometry group, counted from 1.
    EXPECT_EQ(run.err, "ERROR: Cannot open/read/write file 'geometry/missing.obj'\nGeometry group: 1\n");
    // In the byte order that std::sort gives, where the capital V comes before the small b.
    const std::vector<std::string> left = {"VelmixStandalone_log.txt", "broken.scn"};
    std::vector<std::string> files;
    for (const FilePath& file : Io::getFiles(dir.path(), Io::LIST_FILES)) {
        files.push_back(file.fileName().toUtf8());
    }
    std::sort(files.begin(), files.end());
    // The whole listing is compared instead of looking for out.png and out.exr alone, so a
    // temporary file left behind is noticed too.
    EXPECT_EQ(files, left);
}

TEST_F(VelmixProgram, SceneSettingsMayNotWriteOutsideTheScenesFolder) {
    // The scene gets a folder of its own, so ../escape.xml would land in the test folder, where
    // the last check can look for it.
    Io::createDirs(dir / u"scene");
    // A small frame of one pass, so that the render ends by itself.
    Testing::writeBytes(dir / u"scene/own.conf", "string system.sceneReportFile = ../escape.xml\n"
                                                  "string system.sceneExportPath = /tmp/\n"
                                                  "int progressive.passLimit = 1\n"
                                                  "int image.width = 16\n"
                                                  "int image.height = 16\n");
    // The scene names own.conf without a folder although the run starts one level higher, so the
    // settings file has to be found beside the scene.
    Testing::writeBytes(dir / u"scene/a.scn", R"(<scene>
  <confFile>own.conf</confFile>
  <camera class="perspective"><origin>0 -5 1</origin><target>0 0 1</target><roll>0 0 1</roll><fov>40</fov></camera>
</scene>)");
    const Testing::ProgramResult run = runVelmix({"scene/a.scn", "-silent"}, dir.path());
    EXPECT_FALSE(run.hung);
    EXPECT_NE(run.err.find("The scene's setting system.sceneReportFile = '../escape.xml' points outside the scene's "
                           "folder and is ignored\n"),
              std::string::npos)
        << run.err;
    // An absolute path is refused just like one that climbs out with "..", and each setting gets
    // its own message.
    EXPECT_NE(run.err.find("The scene's setting system.sceneExportPath = '/tmp/' points outside the scene's folder and "
                           "is ignored\n"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(Io::fileExists(dir / u"escape.xml"));
}

/// A scene of one pass on a 16 x 12 frame, read from its own settings file.
void writeSmallScene(const FilePath& folder) {
    // Width and height differ, so a swap of the two would show in the tests that read the size
    // back.
    Testing::writeBytes(folder / u"own.conf", "int progressive.passLimit = 1\nint image.width = 16\nint image.height = 12\n");
    // A camera and nothing to see: the tests that use this scene need a complete run, not a
    // picture.
    Testing::writeBytes(folder / u"small.scn", R"(<scene>
  <confFile>own.conf</confFile>
  <camera class="perspective"><origin>0 -5 1</origin><target>0 0 1</target><roll>0 0 1</roll><fov>40</fov></camera>
</scene>)");
}

TEST_F(VelmixProgram, CommandLineMistakesAreRefusedOrNamed) {
    writeSmallScene(dir.path());
    // Closes the messages about wrong arguments, whether they end the run or only warn.
    const std::string usageHint = " (Velmix -? prints the usage)";
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string err;
        /// The image the run writes; empty for none.
        const char16_t* image;
    };
    // The rows show that the place of an argument matters: --help alone prints the usage, but
    // after a scene it is one more unknown argument, named and skipped. A file option at the very
    // end has nothing after it and stops the run, even if outputs named before it were complete.
    const Case cases[] = {
        // An option without its file name: nothing is rendered.
        {{"small.scn", "-silent", "-o"}, 1, "ERROR: The option -o needs a file name after it" + usageHint + "\n", nullptr},
        {{"small.scn", "-oR", "a.exr", "-silent", "-oAR"}, 1,
         "ERROR: The option -oAR needs a file name after it" + usageHint + "\n", nullptr},
        {{"small.scn", "-silent", "-o", "a.png", "-c"}, 1,
         "ERROR: The option -c needs a file name after it" + usageHint + "\n", nullptr},
        // Arguments that are no option are named and the run goes on.
        {{"small.scn", "-sillent", "-silent", "-o", "b.png"}, 0,
         "Ignored argument '-sillent': no option of Velmix" + usageHint + "\n", u"b.png"},
        {{"small.scn", "-silent", "more.scn", "--help", "-o", "c.png"}, 0,
         "Ignored argument 'more.scn': no option of Velmix" + usageHint + "\nIgnored argument '--help': no option of Velmix" +
             usageHint + "\n",
         u"c.png"},
        // Options may come before the scene; without a scene the run is refused.
        {{"-silent", "-o", "d.png", "small.scn"}, 0, "", u"d.png"},
        {{"-silent", "-o", "e.png"}, 1,
         "ERROR: No scene file among the arguments: Velmix SCENE [-c FILE.conf]... [-o FILE]... [-silent], the "
         "options before or after the scene" + usageHint + "\n",
         nullptr},
        // A silent run without outputs says it writes nothing.
        {{"small.scn", "-silent"}, 0, "No output file (-o) given: this run without a window writes no image\n", nullptr},
    };
    for (const Case& c : cases) {
        // Needs two arguments or more in each row. The second and the last one together tell the
        // rows apart.
        SCOPED_TRACE(c.args[1] + " " + c.args.back());
        const Testing::ProgramResult run = runVelmix(c.args, dir.path(), std::chrono::seconds(120));
        ASSERT_FALSE(run.hung);
        EXPECT_EQ(run.exitCode, c.exitCode);
        // The full stream is compared, so a run that goes on prints the listed warnings and
        // nothing else.
        EXPECT_EQ(run.err, c.err);
        if (c.image) {
            // Opening the file shows that it holds a readable image, and the width of 16 comes
            // from own.conf, so the scene's settings were applied despite the stray arguments.
            EXPECT_EQ(Image(dir / c.image, ImageFormat::FROM_FILE_NAME).descriptor().width, 16);
        }
        // These two names occur only in rows that end with an error. The rows share one folder, so
        // neither file may exist after any of them.
        for (const char16_t* file : {u"a.exr", u"a.png"}) {
            EXPECT_FALSE(Io::fileExists(dir / file));
        }
    }
}

TEST_F(VelmixProgram, SettingsLinesThatCannotBeAppliedAreReportedAndTheRunGoesOn) {
    writeSmallScene(dir.path());
    struct Case {
        const char* line;
        const char* reason;
    };
    // Each of the range cases once hung the render (no pass limit) or gave a one-pixel frame; the
    // others once were skipped without naming the setting, or without a word.
    const Case cases[] = {
        {"int progressive.passLimit = -5", "Illegal value of property progressive.passLimit: '-5'; required: Between 0 and 1048576"},
        {"int progressive.timeLimit = -1", "Illegal value of property progressive.timeLimit: '-1'; required: Between 0 and 864000000"},
        {"int image.width = 0", "Illegal value of property image.width: '0'; required: Between 1 and 10000000"},
        {"int image.height = -3", "Illegal value of property image.height: '-3'; required: Between 1 and 10000000"},
        {"int foo.bar = 3", "Unknown property 'foo.bar'"},
        {"float image.width = 32", "'image.width' is int, not float"},
        {"image.height = 40", "Missing type before 'image.height' (int, float, bool, vec3 or string)"},
        {"bool renderstamp.use = yes", "boolean needs to be 'true' or 'false' for 'renderstamp.use'"},
        {"int image.width = wide", "invalid value declaration of 'image.width': an int is needed"},
    };
    // The scene's own settings file is named as the scene names it.
    Testing::writeBytes(dir / u"own.conf", "int progressive.passLimit = 1\nint image.width = 16\nint image.height = 12\n"
                                            "int no.such.setting = 1\n");
    std::string conf = "# settings that cannot be applied\n";
    for (const Case& c : cases) {
        conf += std::string(c.line) + "\n";
    }
    Testing::writeBytes(dir / u"bad.conf", conf);
    // The refused pass limit of -5 has to leave the scene's limit of 1 in force, which is what
    // ends this render.
    const Testing::ProgramResult run =
        runVelmix({"small.scn", "-silent", "-c", "bad.conf", "-oR", "out.exr"}, dir.path(), std::chrono::seconds(120));
    ASSERT_FALSE(run.hung);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string log = Testing::readBytes(dir / u"VelmixStandalone_log.txt");
    // Looks for one complete message, with the file as it was named, the line counted from 1, the
    // reason and the line itself. It must be on standard error and in the log, and must stay out
    // of standard output.
    const auto expectReported = [&](const std::string& file, int line, const std::string& text, const std::string& reason) {
        const std::string message =
            "Error in .conf file '" + file + "' (line " + std::to_string(line) + ") : " + reason + ".\n Whole line : " + text + "\n";
        EXPECT_NE(run.err.find(message), std::string::npos) << message << "\n" << run.err;
        EXPECT_NE(log.find(message), std::string::npos) << message;
        EXPECT_EQ(run.out.find(message), std::string::npos) << message;
    };
    expectReported("own.conf", 4, "int no.such.setting = 1", "Unknown property 'no.such.setting'");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        expectReported("bad.conf", int(i) + 2, cases[i].line, cases[i].reason);
    }
    // The values of the scene's file stay.
    const Image image(dir / u"out.exr", ImageFormat::FROM_FILE_NAME);
    // bad.conf offers 0, a float 32 and a word for the width, and -3 and an untyped 40 for the
    // height; none of them may replace 16 x 12.
    EXPECT_EQ(image.descriptor().width, 16);
    EXPECT_EQ(image.descriptor().height, 12);
}

TEST_F(VelmixProgram, FrameLargerThanMemoryIsRefusedBeforeRendering) {
    writeSmallScene(dir.path());
    // Each side is within the range of its setting, so only the product can be refused: 10^7 x
    // 10^7 is 10^14 pixels, which at 64 bytes per pixel would take 6.4 x 10^15 bytes.
    Testing::writeBytes(dir / u"huge.conf", "int image.width = 10000000\nint image.height = 10000000\n");
    const auto start = std::chrono::steady_clock::now();
    const Testing::ProgramResult run = runVelmix({"small.scn", "-silent", "-c", "huge.conf", "-o", "out.png"}, dir.path(),
                                                 std::chrono::seconds(60));
    // The time is part of the test: a refusal that comes before the render needs nothing like 20
    // seconds, while a run that began to fill memory could use up its full minute.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(run.exitCode, 1);
    // The message goes on with the size needed, which this test leaves open.
    EXPECT_EQ(run.err.rfind("ERROR: The frame of image.width 10000000 x image.height 10000000 pixels needs about ", 0), 0u)
        << run.err;
    EXPECT_FALSE(Io::fileExists(dir / u"out.png"));
}

TEST_F(VelmixProgram, RunningOutOfMemoryNamesTheStageAndTheSize) {
    writeSmallScene(dir.path());
    // The smallest of these address spaces in which the small frame renders here.
    std::uint64_t limit = 0;
    // Goes from small to large and stops at the first size that works. Shifting by 30 turns GiB
    // into bytes: 2 becomes 2147483648.
    for (const std::uint64_t gib : {1, 2, 4, 8}) {
        // Started through startVelmix because its last argument caps the address space of the
        // program.
        const Testing::ProgramResult run = Testing::finishVelmix(
            Testing::startVelmix({"small.scn", "-silent", "-o", "fits.png"}, dir.path(), 0, false, gib << 30),
            std::chrono::seconds(120));
        if (run.exitCode == 0) {
            limit = gib << 30;
            break;
        }
    }
    // Still 0 when none of the four runs succeeded; without a working size there is nothing to
    // exceed.
    if (limit == 0) {
        GTEST_SKIP() << "the program needs more than 8 GiB of address space here";
    }
    // A frame whose image alone needs more than that space, which the machine's memory holds.
    const int side = int(std::ceil(std::sqrt(double(limit / 16 * 3 / 2))));
    // The frame's buffers: 64 bytes per pixel without render elements.
    if (std::uint64_t(side) * std::uint64_t(side) * 64 > getPhysicalMemorySize()) {
        // On such a machine the frame would be refused up front, as in the test before this one,
        // and the allocation that has to fail would never be tried.
        GTEST_SKIP() << "the machine's memory is too small for a frame larger than the address space";
    }
    // The side follows from the limit: at 16 bytes per pixel, limit / 16 pixels fill the address
    // space, and half as many again overfill it. For 1 GiB that is 67108864 * 3 / 2 = 100663296
    // pixels, whose root rounds up to a side of 10034, or about 1.5 GiB for the image.
    Testing::writeBytes(dir / u"large.conf",
                        "int image.width = " + std::to_string(side) + "\nint image.height = " + std::to_string(side) + "\n");
    // The trial runs above used the same folder. With their log gone, the text found in the log
    // below comes from the run that follows.
    Io::removeFile(dir / u"VelmixStandalone_log.txt");
    const Testing::ProgramResult run = Testing::finishVelmix(
        Testing::startVelmix({"small.scn", "-silent", "-c", "large.conf", "-o", "large.png"}, dir.path(), 0, false, limit),
        std::chrono::seconds(120));
    ASSERT_FALSE(run.hung);
    EXPECT_EQ(run.exitCode, 1);
    const std::string expected = "ERROR: Out of memory while reading the scene and setting up the frame buffer: bad "
                                 "allocation of ";
    ASSERT_EQ(run.err.rfind(expected, 0), 0u) << run.err;
    // What is left after the fixed part should be a number and the unit. stoull reads the digits
    // and stops at the space.
    const std::string size = run.err.substr(expected.size());
    EXPECT_TRUE(endsWith(size, " bytes\n")) << run.err;
    EXPECT_GT(std::stoull(size), 0u) << run.err;
    // The complete error, its newline included, has to be in the log as well.
    EXPECT_NE(Testing::readBytes(dir / u"VelmixStandalone_log.txt").find(run.err), std::string::npos);
    EXPECT_FALSE(Io::fileExists(dir / u"large.png"));
}

TEST_F(VelmixProgram, OutputsThatCannotBeWrittenFailBeforeTheRender) {
    writeSmallScene(dir.path());
    // A render that would never end by itself: only an up-front check ends these runs.
    Testing::writeBytes(dir / u"endless.conf", "int progressive.passLimit = 0\nint progressive.timeLimit = 0\n");
    // Bare pointers: the texts they point to have to live as long as the rows.
    struct Case {
        const char* output;
        const char* error;
    };
    const std::string formats =
        ": the extension of an output names its format, one of .exr, .png, .jpg, .jpeg, .bmp, .tga, .tif, .tiff or .gif";
    // The rows keep pointers into this string and the next one, so both have to outlive the list
    // and stay unchanged.
    const std::string unknown = "ERROR: Unrecognized bitmap format in filename \"out.xyz\"" + formats;
    const std::string none = "ERROR: Unrecognized bitmap format in filename \"noext\"" + formats;
    std::vector<Case> cases = {
        {"missing-folder/out.png", "ERROR: Cannot open/read/write file 'missing-folder/out.png': No such file or directory"},
        {"out.xyz", unknown.c_str()},
        {"noext", none.c_str()},
    };
    // Added only where /sys exists. On Linux it lets no program create files in it, not even as
    // root, so the case does not depend on who runs the tests.
    if (Io::dirExists(FilePath(u"/sys"))) {
        cases.push_back({"/sys/out.png", "ERROR: Cannot open/read/write file '/sys/out.png': Permission denied"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        // The rows share one folder, so the log is removed to make sure that the error found below
        // was written by this row.
        Io::removeFile(dir / u"VelmixStandalone_log.txt");
        const auto start = std::chrono::steady_clock::now();
        // good.png comes first and could be written. That it is absent afterwards shows that the
        // second output was checked before the first one was produced.
        const Testing::ProgramResult run =
            runVelmix({"small.scn", "-silent", "-c", "endless.conf", "-o", "good.png", "-o", c.output}, dir.path(),
                      std::chrono::seconds(30));
        // Far below the 30 seconds the run may take: with the limits at 0, a render that had
        // started would still be going.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        ASSERT_FALSE(run.hung);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, std::string(c.error) + "\n");
        // The error that ended the run is in the log too.
        EXPECT_NE(Testing::readBytes(dir / u"VelmixStandalone_log.txt").find(std::string(c.error) + "\n"), std::string::npos);
        EXPECT_FALSE(Io::fileExists(dir / u"good.png"));
    }
}

TEST_F(VelmixProgram, DegenerateCameraEndsTheRunWithItsReasonInTheLog) {
    // A top-down camera whose up vector lies along its view.
    Testing::writeBytes(dir / u"top.scn", R"(<scene>
  <camera class="perspective"><origin>0 0 5</origin><target>0 0 0</target><roll>0 0 1</roll><fov>45</fov></camera>
</scene>)");
    // The view runs along (0, 0, -5) and the roll is (0, 0, 1). The two are parallel, so their
    // cross product is zero and gives no sideways axis for an image plane.
    const Testing::ProgramResult run = runVelmix({"top.scn", "-silent", "-o", "out.png"}, dir.path(), std::chrono::seconds(60));
    ASSERT_FALSE(run.hung);
    EXPECT_EQ(run.exitCode, 1);
    // Kept apart from the prefix because standard error wraps it in the scene reader's text, while
    // the log is searched for the reason alone.
    const std::string reason = "Invalid camera: the view has no image plane";
    EXPECT_EQ(run.err.rfind("ERROR: ERROR in XML Scene file: " + reason, 0), 0u) << run.err;
    EXPECT_NE(run.err.find("<camera class=\"perspective\">"), std::string::npos) << run.err;
    EXPECT_NE(Testing::readBytes(dir / u"VelmixStandalone_log.txt").find(reason), std::string::npos);
    EXPECT_FALSE(Io::fileExists(dir / u"out.png"));
}

// The address space of a program whose reader must not read without end; a sanitizer reserves
// terabytes for its own bookkeeping, so there the time limit alone holds it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::uint64_t READER_ADDRESS_SPACE = 0;
#else
// 4 GiB. The cast comes before the shift because 4 << 30 does not fit a 32-bit int.
constexpr std::uint64_t READER_ADDRESS_SPACE = std::uint64_t(4) << 30;
#endif

TEST_F(VelmixProgram, TheSceneAndSettingsFilesAreRegularFilesWithinTheirLimits) {
    writeSmallScene(dir.path());
    // Opening a FIFO for reading waits until someone opens it for writing, and nobody does here,
    // so a program that simply opened it would hang until the time limit. Mode 0600 lets the user
    // who runs the test open it, so permissions are not what stops the program.
    ASSERT_EQ(::mkfifo((dir / u"fifo").nativeUtf8().c_str(), 0600), 0);
    Io::createDirs(dir / u"folder");
    // The link itself is a plain directory entry, but what it leads to never ends, so the target
    // has to be judged and not the link.
    std::filesystem::create_symlink("/dev/zero", (dir / u"zeroLink").nativeUtf8());
    // Sparse files a byte over each limit: refused by their size, before anything is read.
    Testing::writeBytes(dir / u"huge.scn", "");
    std::filesystem::resize_file((dir / u"huge.scn").nativeUtf8(), StandaloneEntry::MAX_SCENE_FILE_BYTES + 1);
    Testing::writeBytes(dir / u"huge.conf", "");
    std::filesystem::resize_file((dir / u"huge.conf").nativeUtf8(), StandaloneEntry::MAX_SETTINGS_FILE_BYTES + 1);
    // The same reason is expected for a device, a FIFO, a folder and a link to a device.
    const std::string notRegular = "is not a regular file";
    // A null name leaves out that role: the scene and the settings have separate size limits, so
    // each oversized file is tried in the one role whose limit it exceeds.
    const struct {
        const char* scene;
        const char* settings;
        std::string reason;
    } cases[] = {
        {"/dev/zero", "/dev/zero", notRegular},
        {"fifo", "fifo", notRegular},
        {"folder", "folder", notRegular},
        {"zeroLink", "zeroLink", notRegular},
        {"huge.scn", nullptr, "is larger than " + std::to_string(StandaloneEntry::MAX_SCENE_FILE_BYTES) + " bytes"},
        {nullptr, "huge.conf", "is larger than " + std::to_string(StandaloneEntry::MAX_SETTINGS_FILE_BYTES) + " bytes"},
    };
    for (const auto& c : cases) {
        // Uses the row's file first as the scene, then as the settings file of the small scene,
        // which is valid by itself, so only the file under test can stop the run.
        for (const bool scene : {true, false}) {
            const char* file = scene ? c.scene : c.settings;
            if (!file) {
                continue;
            }
            SCOPED_TRACE(std::string(scene ? "scene " : "settings ") + file);
            const std::vector<std::string> args =
                scene ? std::vector<std::string>{file, "-silent", "-o", "out.png"}
                      : std::vector<std::string>{"small.scn", "-silent", "-c", file, "-o", "out.png"};
            // Little memory and time: a reader that reads without end or waits fails the case.
            const Testing::ProgramResult run = Testing::finishVelmix(
                Testing::startVelmix(args, dir.path(), 0, false, READER_ADDRESS_SPACE), std::chrono::seconds(60));
            ASSERT_FALSE(run.hung);
            EXPECT_EQ(run.exitCode, 1);
            // The message tells the role of the file and its path as given on the command line;
            // for the link that is the link's name, not its target.
            EXPECT_EQ(run.err, std::string("ERROR: Cannot read the ") + (scene ? "scene" : "settings") + " file '" +
                                   file + "': " + c.reason + "\n");
            EXPECT_FALSE(Io::fileExists(dir / u"out.png"));
        }
    }
    // A link to a regular file is followed.
    std::filesystem::create_symlink("small.scn", (dir / u"sceneLink.scn").nativeUtf8());
    // A relative target is resolved from the folder that holds the link, so the bare name is
    // enough.
    std::filesystem::create_symlink("own.conf", (dir / u"settingsLink.conf").nativeUtf8());
    const Testing::ProgramResult linked =
        runVelmix({"sceneLink.scn", "-silent", "-c", "settingsLink.conf", "-o", "out.png"}, dir.path());
    EXPECT_EQ(linked.exitCode, 0) << linked.err;
    // No case above left an out.png, so the image can only come from this run.
    EXPECT_TRUE(Io::fileExists(dir / u"out.png"));
}

TEST_F(VelmixProgram, EveryExrOutputCarriesTheStatisticsAndTheColourMapping) {
    writeSmallScene(dir.path());
    std::string scene = Testing::readBytes(dir / u"small.scn");
    // Placed just before the end tag, so the element lies inside the scene. Each output then gets
    // a second file with the element's name added to the stem: mapped.exr is joined by
    // mappedDepth.exr.
    scene.insert(scene.find("</scene>"), "<renderElement class=\"zDepth\" instanceName=\"Depth\"><minimalT>1</minimalT>"
                                         "<maximalT>50</maximalT></renderElement>\n");
    Testing::writeBytes(dir / u"small.scn", scene);
    // The scene's own file sets a pass limit of 1. The 2 given here with -c has to win, and the
    // pass count read back below shows that it did.
    Testing::writeBytes(dir / u"mapping.conf", "int progressive.passLimit = 2\nfloat colorMap.gamma = 2\n"
                                               "float colorMap.contrast = 3\nfloat colorMap.highlightCompression = 4\n");
    const Testing::ProgramResult run =
        runVelmix({"small.scn", "-silent", "-c", "mapping.conf", "-o", "mapped.exr", "-oAR", "raw.exr"}, dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (const char* file : {"mapped.exr", "mappedDepth.exr", "raw.exr", "rawDepth.exr"}) {
        SCOPED_TRACE(file);
        // Opened with the OpenEXR library directly, since the checks are about header attributes,
        // their exact names and their types.
        Imf::InputFile input((dir.path() / String::fromUtf8(file)).nativeUtf8().c_str());
        const Imf::Header& header = input.header();
        // findTypedAttribute returns null both for an absent name and for an attribute of another
        // type, so the check that follows covers the two and has to stop the test before the
        // pointer is used.
        const auto* passes = header.findTypedAttribute<Imf::IntAttribute>("velmix.stats.passes");
        ASSERT_NE(passes, nullptr);
        EXPECT_EQ(passes->value(), 2);
        const auto* time = header.findTypedAttribute<Imf::IntAttribute>("velmix.stats.time");
        ASSERT_NE(time, nullptr);
        EXPECT_GE(time->value(), 0);
        const auto* raysPerSecond = header.findTypedAttribute<Imf::IntAttribute>("velmix.stats.raysPerSecond");
        ASSERT_NE(raysPerSecond, nullptr);
        // Strictly positive: two passes of 16 x 12 pixels trace rays, so a rate of 0 would mean
        // that the statistics were not filled in.
        EXPECT_GT(raysPerSecond->value(), 0);
        const auto* raysPerSample = header.findTypedAttribute<Imf::FloatAttribute>("velmix.stats.raysPerSample");
        ASSERT_NE(raysPerSample, nullptr);
        // At least the camera ray of every sample.
        EXPECT_GE(raysPerSample->value(), 1.f);
        const auto* gamma = header.findTypedAttribute<Imf::FloatAttribute>("velmix.colorMapping.gamma");
        ASSERT_NE(gamma, nullptr);
        EXPECT_FLOAT_EQ(gamma->value(), 2.f);
        const auto* contrast = header.findTypedAttribute<Imf::FloatAttribute>("velmix.colorMapping.contrast");
        ASSERT_NE(contrast, nullptr);
        // The header carries the contrast with its sign turned: 3 in mapping.conf reads back as
        // -3.
        EXPECT_FLOAT_EQ(contrast->value(), -3.f);
        const auto* whitepoint = header.findTypedAttribute<Imf::FloatAttribute>("velmix.colorMapping.whitepoint");
        ASSERT_NE(whitepoint, nullptr);
        // This is the highlight compression of 4 from mapping.conf, stored under another name.
        EXPECT_FLOAT_EQ(whitepoint->value(), 4.f);
        const auto* matrix = header.findTypedAttribute<Imf::M44fAttribute>("velmix.colorMapping.tm");
        ASSERT_NE(matrix, nullptr);
        // Only the last diagonal element and the sign of the first are pinned; the rest of the
        // matrix is left open.
        EXPECT_EQ(matrix->value()[3][3], 1.f);
        EXPECT_GT(matrix->value()[0][0], 0.f);
        const auto* stamp = header.findTypedAttribute<Imf::StringAttribute>("velmix.renderstamp");
        ASSERT_NE(stamp, nullptr);
        // The default stamp contains "Passes: %pp", and in the header the placeholder has to be
        // replaced by the count.
        EXPECT_NE(stamp->value().find("Passes: 2"), std::string::npos) << stamp->value();
    }
}

// The macro has to expand to a string literal, which the compiler joins with the one after it. The
// runs start in folders of their own, so the path must not depend on the current one.
const std::string CORNELL = VELMIX_SOURCE_DIR "/samples/cornell/cornell.scn";

TEST_F(VelmixProgram, AnIesProfileThatCannotBeReadIsNamedWithItsReason) {
    // The Cornell box whose ceiling light takes a profile that ends before its TILT line.
    std::filesystem::copy(VELMIX_SOURCE_DIR "/samples/cornell", dir.native(), std::filesystem::copy_options::recursive);
    // The sample was copied first, so the edits below change the copy alone. The profile goes from
    // a keyword line straight to the numbers.
    Testing::writeBytes(dir / u"flat.ies", "IESNA:LM-63-2002\n[TEST] no tilt line\n1 1000 1 3 1 1 2 0 0 0\n");
    std::string library = Testing::readBytes(dir / u"cornell.mtl");
    const std::string emission = "<emission><color>17 12 4</color>";
    // The colour of the light is the anchor for the edit. If the sample's text changes, the check
    // below stops the test before anything is inserted at a position that does not exist.
    const std::size_t at = library.find(emission);
    ASSERT_NE(at, std::string::npos);
    // Goes in right after the colour, so the profile becomes a child of the same emission element.
    library.insert(at + emission.size(), "<ies><file>flat.ies</file><tm>1 0 0 0 0 1 0 0 0 0 1 0</tm></ies>");
    Testing::writeBytes(dir / u"cornell.mtl", library);
    const Testing::ProgramResult run = runVelmix({"cornell.scn", "-silent", "-o", "out.png"}, dir.path());
    ASSERT_FALSE(run.hung);
    EXPECT_EQ(run.exitCode, 1);
    // The message leads from the outside in: the library that was being read, the profile it
    // names, the reason, and then the library's file name on a line of its own.
    EXPECT_EQ(run.err.rfind("ERROR: ERROR in XML mtl lib file: IES file 'flat.ies': Error in IES file: missing TILT "
                            "line\nFile name: cornell.mtl\n",
                            0),
              0u)
        << run.err;
    EXPECT_FALSE(Io::fileExists(dir / u"out.png"));
}

TEST_F(VelmixProgram, AFullDiskKeepsThePreviousImageOfEveryFormatAndSaysWhy) {
    // Every image of this frame needs more room than the disk has left; the log needs less.
    Testing::writeBytes(dir / u"frame.conf", "int image.width = 160\nint image.height = 120\nint progressive.passLimit = 1\n");
    for (const char* extension : {"png", "jpg", "bmp", "tga", "tif", "gif", "exr"}) {
        SCOPED_TRACE(extension);
        // A folder for each format, so that the listing at the end shows the files of one run
        // alone.
        const FilePath folder = dir.path() / String::fromUtf8(extension);
        Io::createDirs(folder);
        const std::string output = std::string("out.") + extension;
        // Plain text serves as the old content: it only has to survive byte for byte, it is never
        // opened as an image.
        Testing::writeBytes(folder / String::fromUtf8(output), "the previous image");
        const Testing::ProgramResult run =
            runVelmix({CORNELL, "-silent", "-c", (dir / u"frame.conf").nativeUtf8(), "-o", output}, folder,
                      std::chrono::seconds(120), 8000);
        ASSERT_FALSE(run.hung);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        // The ending is the system's own text for a file that grows past its size limit, which is
        // how the run with 8000 left comes to its end.
        EXPECT_EQ(run.err, "ERROR: Cannot open/read/write file '" + output + "': File too large\n");
        // Compared inside EXPECT_TRUE, so a failure does not print the contents of a whole image
        // file.
        EXPECT_TRUE(Testing::readBytes(folder / String::fromUtf8(output)) == "the previous image");
        std::vector<std::string> files;
        for (const FilePath& file : Io::getFiles(folder, Io::LIST_FILES)) {
            files.push_back(file.fileName().toUtf8());
        }
        std::sort(files.begin(), files.end());
        // A partly written temporary file would appear here as a third name.
        EXPECT_EQ(files, (std::vector<std::string>{"VelmixStandalone_log.txt", output}));
    }
}

TEST_F(VelmixProgram, AnOutputThatFailsAtTheEndLeavesTheOthersWritten) {
    Testing::writeBytes(dir / u"frame.conf", "int image.width = 16\nint image.height = 12\nint progressive.passLimit = 1\n");
    // The EXR needs more room than is left; the PNG after it fits.
    const Testing::ProgramResult run =
        runVelmix({CORNELL, "-silent", "-c", "frame.conf", "-oR", "big.exr", "-o", "small.png"}, dir.path(),
                  std::chrono::seconds(120), 2500);
    ASSERT_FALSE(run.hung);
    // One output that cannot be written is enough for exit code 1, even though the other one
    // succeeds.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "ERROR: Cannot open/read/write file 'big.exr': File too large\n");
    // Decoding the file shows that the output after the failed one was still written in a readable
    // form.
    EXPECT_EQ(Image(dir / u"small.png", ImageFormat::PNG).descriptor().width, 16);
    // No partial file may stay under the requested name.
    EXPECT_FALSE(Io::fileExists(dir / u"big.exr"));
}

TEST_F(VelmixProgram, APipedRenderSaysEachPassOnceAndThenTheFilesItWrote) {
    // One worker on a frame whose passes take longer than the second between the renderer's pass
    // reports: each pass is reported more than once.
    Testing::writeBytes(dir / u"slow.conf", "int system.numThreads = 1\nint image.width = 240\nint image.height = 240\n"
                                             "int progressive.passLimit = 3\nint shading.primarySolver = 0\n"
                                             "int shading.secondarySolver = 0\n");
    const Testing::ProgramResult run =
        runVelmix({CORNELL, "-silent", "-c", "slow.conf", "-o", "cornell.png", "-oR", "cornell.exr"}, dir.path(),
                  std::chrono::seconds(300));
    ASSERT_FALSE(run.hung);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> lines = Testing::linesOf(run.out);
    // Splits the output in two: the lines before this one are progress, the lines after it belong
    // to the end of the run.
    const auto rendered = std::find_if(lines.begin(), lines.end(),
                                       [](const std::string& l) { return l.rfind("Rendering took ", 0) == 0; });
    ASSERT_NE(rendered, lines.end()) << run.out;
    std::vector<std::string> passes;
    for (auto line = lines.begin(); line != rendered; ++line) {
        if (line->rfind("Pass ", 0) == 0) {
            // Compared with the last pass line kept, even if other lines stood between, so a
            // second report of the same pass is caught.
            EXPECT_TRUE(passes.empty() || passes.back() != *line) << *line << " again\n" << run.out;
            passes.push_back(*line);
        } else {
            // The passes are the render's progress: no "Done: " line comes between them.
            EXPECT_TRUE(passes.empty() || line->rfind("Done: ", 0) != 0) << *line << "\n" << run.out;
        }
    }
    ASSERT_FALSE(passes.empty()) << run.out;
    // Only the first line is pinned; the other checks hold for however many pass lines the run
    // printed.
    EXPECT_EQ(passes.front(), "Pass 1/3");
    // The log has each pass once too.
    const std::vector<std::string> logged = Testing::linesOf(Testing::readBytes(dir / u"VelmixStandalone_log.txt"));
    for (const std::string& pass : passes) {
        // Whole lines are counted, so the text of a pass inside a longer line does not add to the
        // count.
        EXPECT_EQ(std::count(logged.begin(), logged.end(), pass), 1) << pass;
    }
    // The files written are the last lines, one each, in the order of the outputs.
    ASSERT_GE(lines.size(), 2u);
    // Stepping back two places is valid only because the check above made sure of two lines. The
    // order is that of the arguments, PNG before EXR.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"Wrote 'cornell.png'", "Wrote 'cornell.exr'"}));
}

TEST_F(VelmixProgram, EveryFileWrittenIsNamedWithTheElementItHolds) {
    writeSmallScene(dir.path());
    // Reuses the own.conf that writeSmallScene left in the folder and adds two named render
    // elements, so each output becomes three files.
    Testing::writeBytes(dir / u"elements.scn", R"(<scene>
  <confFile>own.conf</confFile>
  <camera class="perspective"><origin>0 -5 1</origin><target>0 0 1</target><roll>0 0 1</roll><fov>40</fov></camera>
  <renderElement class="zDepth" instanceName="Depth"><minimalT>1</minimalT><maximalT>9</maximalT></renderElement>
  <renderElement class="Alpha" instanceName="Mask"/>
</scene>)");
    // The folder has to exist before the run: an output in a missing folder is refused, not
    // created.
    Io::createDirs(dir / u"out");
    const Testing::ProgramResult run =
        runVelmix({"elements.scn", "-silent", "-o", "out/a.png", "-oR", "b.exr"}, dir.path(), std::chrono::seconds(120));
    ASSERT_FALSE(run.hung);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Each output is followed by its elements, in the order of the scene, before the next output
    // begins. The element's name goes between stem and extension: out/a.png and Depth give
    // out/aDepth.png.
    const std::vector<std::string> expected = {
        "Wrote 'out/a.png'", "Wrote 'out/aDepth.png' (render element 'Depth')", "Wrote 'out/aMask.png' (render element 'Mask')",
        "Wrote 'b.exr'",     "Wrote 'bDepth.exr' (render element 'Depth')",     "Wrote 'bMask.exr' (render element 'Mask')"};
    const std::vector<std::string> lines = Testing::linesOf(run.out);
    // Fatal, since the next line steps back from the end by the number of expected lines.
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(lines.end() - std::ptrdiff_t(expected.size()), lines.end()), expected) << run.out;
    for (const char16_t* file : {u"out/a.png", u"out/aDepth.png", u"out/aMask.png", u"b.exr", u"bDepth.exr", u"bMask.exr"}) {
        EXPECT_TRUE(Io::fileExists(dir / file)) << String(file).toUtf8();
    }
    // They are in the log as well.
    EXPECT_NE(Testing::readBytes(dir / u"VelmixStandalone_log.txt").find("Wrote 'bMask.exr' (render element 'Mask')\n"),
              std::string::npos);
}

/// A material library body whose material "0" has the diffuse colour given.
std::string previewMaterial(const char* diffuse, const char* name = "0") {
    // The default name "0" is the one the preview looks for; the test of malformed input passes
    // "1" to get a library without it. Starting from a std::string makes each + a string addition,
    // as two plain character pointers cannot be added.
    return std::string("<materialDefinition name=\"") + name +
           "\"><material class=\"native\"><diffuse>" + diffuse + "</diffuse></material></materialDefinition>";
}

TEST_F(VelmixProgram, MaterialPreviewAnswersEachRequestOnceItsImageIsWritten) {
    // The material's texture is found beside the caller, under a name that is not ASCII.
    std::filesystem::copy_file(VELMIX_SOURCE_DIR "/samples/envlit/checker.png",
                               (dir / u"\u00e7ecker.png").nativeUtf8());
    // One process serves all the requests of this test, each written to its standard input and
    // answered on its standard output.
    Testing::PipedVelmix preview({"-mtlPreview"}, dir.path());
    ASSERT_TRUE(preview.started());
    struct Request {
        const char* header;
        std::string definition;
        // The same name as in the header, as a wide string for opening the image.
        const char16_t* file;
        int width;
        int height;
    };
    // The second header begins with a newline and has a tab after its first number, so the fields
    // may be set apart by any of these blanks, and that number may be a fraction. In its
    // definition \xc3\xa7 are the UTF-8 bytes of U+00E7. The literal is split after them because
    // the e and c that follow are hexadecimal digits and would be taken into the escape.
    const Request requests[] = {
        {"4 80 60 red.png", previewMaterial("0.8 0.05 0.05"), u"red.png", 80, 60},
        {"\n1.5\t40 30 textured.jpg",
         "<materialDefinition name=\"0\"><material class=\"native\"><diffuse><map class=\"texture\"><image>"
         "\xc3\xa7" "ecker.png</image></map></diffuse></material></materialDefinition>",
         u"textured.jpg", 40, 30},
    };
    for (const Request& request : requests) {
        SCOPED_TRACE(request.header);
        // The zero byte marks the end of a definition, so the program can render it while the
        // input stays open.
        ASSERT_TRUE(preview.write(std::string(request.header) + " " + request.definition + std::string(1, '\0')));
        // The caller waits for the answer before it sends more: the image is there by then.
        ASSERT_EQ(preview.read(1, std::chrono::seconds(120)), ".") << preview.finish(std::chrono::seconds(5)).err;
        const Image image(dir / request.file, ImageFormat::FROM_FILE_NAME);
        EXPECT_EQ(image.descriptor().width, request.width);
        EXPECT_EQ(image.descriptor().height, request.height);
    }
    // The red sphere fills the middle; the backdrop at the top corner is grey.
    const Image red(dir / u"red.png", ImageFormat::FROM_FILE_NAME);
    // The centre of the 80 x 60 image. The diffuse colour has 16 times as much red as green (0.8
    // to 0.05); asking for a factor of 3 leaves room for lighting and colour mapping.
    const Float4 middle = red.getRgba(40, 30).asFloat4();
    EXPECT_GT(middle[0], 3.f * middle[1]);
    // Rows run from 0 to 59 with y counted upwards, so 58 is one below the top, and x 1 is one in
    // from the left.
    const Float4 corner = red.getRgba(1, 58).asFloat4();
    EXPECT_NEAR(corner[0], corner[2], 0.05f);
    // Rules out a black backdrop, which would pass the comparison of red and blue as well.
    EXPECT_GT(corner[0], 0.02f);

    // A last definition ended by the end of the input is rendered and answered too.
    ASSERT_TRUE(preview.write("1 32 24 last.png " + previewMaterial("0.1 0.1 0.8")));
    // Ends the input. The definition just written has no zero byte after it, so the end of the
    // stream has to complete it.
    const Testing::ProgramResult end = preview.finish(std::chrono::seconds(120));
    EXPECT_FALSE(end.hung);
    // A single dot: the two earlier answers were already taken by the read calls in the loop.
    EXPECT_EQ(end.out, ".");
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_EQ(end.err, "");
    EXPECT_EQ(Image(dir / u"last.png", ImageFormat::FROM_FILE_NAME).descriptor().width, 32);

    // No request at all: the loop ends at once.
    const Testing::ProgramResult idle = runVelmix({"-mtlpreview"}, dir.path());
    EXPECT_EQ(idle.exitCode, 0);
    // Without a request there is nothing to answer, so not even a dot is printed. The option is in
    // lower case this time and still has to be recognised.
    EXPECT_EQ(idle.out, "");
    EXPECT_EQ(idle.err, "");
}

TEST_F(VelmixProgram, MalformedMaterialPreviewInputEndsWithItsError) {
    // Built by count and character, because a std::string made from the literal "\0" would be
    // empty.
    const std::string zero(1, '\0');
    const std::string red = previewMaterial("0.8 0.1 0.1");
    struct Case {
        const char* name;
        std::string input;
        // The dots expected before the error, one for each request that was finished first.
        const char* answers;
        const char* error;
    };
    // Two kinds of bad quality are told apart: a word or nan is wrong input, while 1e30 and -1 are
    // read as numbers and then refused by the range from 0.01 to 99. The frame limits are those of
    // an ordinary render, with the same messages. In the last row the first request is complete
    // and gets its dot; the x after the zero byte is then read as the start of another header.
    const Case cases[] = {
        {"a word for the quality", "sixteen 20 15 a.png " + red + zero, "", "ERROR: Wrong stdin input"},
        {"a header cut short", "16 20", "", "ERROR: Wrong stdin input"},
        {"a quality that is not a number", "nan 20 15 a.png " + red + zero, "", "ERROR: Wrong stdin input"},
        {"a quality beyond what a host asks for", "1e30 20 15 a.png " + red + zero, "",
         "ERROR: Illegal value of the preview quality: '1e+30'; required: Between 0.01 and 99"},
        {"a negative quality", "-1 20 15 a.png " + red + zero, "",
         "ERROR: Illegal value of the preview quality: '-1'; required: Between 0.01 and 99"},
        {"a frame too large for the memory", "1 10000000 10000000 a.png " + red + zero, "",
         "ERROR: The frame of image.width 10000000 x image.height 10000000 pixels needs about "},
        {"a resolution out of range", "16 0 15 a.png " + red + zero, "",
         "ERROR: Illegal value of property image.width: '0'; required: Between 1 and 10000000"},
        {"no material 0", "1 20 15 a.png " + previewMaterial("1 1 1", "1") + zero, "",
         "ERROR: Material '0' not found in preview definition"},
        {"a definition that is no XML", "1 20 15 a.png <materialDefinition name=\"0\"><material>" + zero, "",
         "ERROR: Fatal error in mtl-XML file: 'STDIN': Input XML is not well formed (line 1, column 41: invalid closing "
         "tag name)"},
        {"an image format nobody knows", "1 20 15 a.xyz " + red + zero, "",
         "ERROR: Unrecognized bitmap format in filename \"a.xyz\""},
        {"garbage after a good request", "1 20 15 a.png " + red + zero + " x", ".", "ERROR: Wrong stdin input"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new process for each row, since each of these inputs ends the program.
        Testing::PipedVelmix preview({"-mtlPreview"}, dir.path());
        // The result is not looked at: a run that stops at a bad header may end before it has
        // taken the rest of the input.
        preview.write(test.input);
        const Testing::ProgramResult run = preview.finish(std::chrono::seconds(120));
        EXPECT_FALSE(run.hung);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, test.answers);
        // Only the first strlen(test.error) characters are compared, so a message may go on, as
        // the one about the frame does with the size it needs.
        EXPECT_EQ(run.err.substr(0, std::strlen(test.error)), test.error);
        // Only the row with the unknown format asks for this name, and its refusal must not leave
        // a file behind.
        EXPECT_FALSE(Io::fileExists(dir / u"a.xyz"));
    }
}

} // namespace
} // namespace Velmix
