// The renderer plug-in's jobs through the command-line renderer fakehostcmd, as a render farm
// runs them: outputs that cannot be written fail before anything renders, a bake that can save
// none of its elements is not rendered and does not count as done, missing bitmap files are
// named, and SIGINT or SIGTERM stop a render with its outputs still written.

#include "base/image/Image.h"
#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "hostplugin/testing/ProgramRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace Velmix {
namespace {

using namespace std::chrono_literals;
using Testing::shellQuoted;

// Counts overlapping hits too, because each search resumes one character after the last hit: "aa"
// is found twice in "aaa". The tests pass whole sentences, for which this equals the number of
// times the message was printed. A text without the part gives 0.
std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// Builds the command lines of two programs: fakehost, which makes and saves a scene, and
// fakehostcmd, which renders it. Scenes, host configuration, log and outputs all lie below folder.
// GoogleTest makes a new fixture object for each test, so a scene name such as "plain.vxs" can be
// used again in another test.
class CommandLineRenderTest : public ::testing::Test {
public:
    void SetUp() override { folder = directory.native().string(); }
    // The switches in fakehost's spelling, with a leading space so that they can follow the
    // program name directly. fakehostcmd spells the same things -config: and -plugin:, see below.
    // Both must name the same cfg folder, so that the scene is made and rendered under one
    // configuration.
    std::string plugins() const {
        return " --config-dir " + shellQuoted(folder + "/cfg") + " --load " + shellQuoted(VELMIX_MAX_PLUGIN) +
               " --load " + shellQuoted(VELMIX_UTILS_PLUGIN);
    }
    /// A plane of 100 under a light, seen from above by the camera "Top", 32 x 32 pixels, with the
    /// calls given, saved as scene.
    void makeScene(const std::string& scene, const std::vector<std::string>& calls) {
        // These calls run before the caller's, so a test can refer to "Plane" or set a parameter
        // again. The signal test relies on it: its pass limit "0" comes after the "4" given here.
        // The limit of 4 passes is what lets the other tests' renders end.
        std::vector<std::string> all = {
            "fakehost.createPlane(\"Plane\", 100)", "fakehost.createOmniLight(\"Lamp\", [1, 1, 1], 1)",
            "fakehost.moveNode(\"Lamp\", [30, 10, 60])", "fakehost.createCamera(\"Top\", 0.9272952)",
            "fakehost.moveNode(\"Top\", [0, 0, 100])", "fakehost.setRenderSize(32, 32)",
            "fakehost.setRendererParameter(\"progressive.passLimit\", \"4\")"};
        all.insert(all.end(), calls.begin(), calls.end());
        std::string line = "timeout 600 " + std::string(VELMIX_FAKEHOST_EXE) + plugins() + " --renderer VelmixRenderer";
        for (const std::string& c : all) {
            // Each call is quoted as one shell argument, so the spaces, brackets and quotation
            // marks inside it reach fakehost unchanged.
            line += " --call " + shellQuoted(c);
        }
        // The ASSERT below needs a function that returns void, and it leaves only this helper: the
        // calling test goes on after a failure. The program's output is attached to show which
        // call went wrong.
        const Testing::ProgramRun made = Testing::runProgram(line + " --save " + shellQuoted(folder + "/" + scene));
        ASSERT_EQ(made.code, 0) << made.output;
    }
    // The bare command line, without a time limit. run puts "timeout 600" in front of it, the
    // file-size test also puts a ulimit before that, and the signal test hands it to startProgram
    // as it is, because it sends its signal to the process id it gets back.
    std::string fakehostcmd(const std::string& scene, const std::string& switches) const {
        return std::string(VELMIX_FAKEHOSTCMD_EXE) + " -config:" + shellQuoted(folder + "/cfg") + " -plugin:" +
               shellQuoted(VELMIX_MAX_PLUGIN) + " -plugin:" + shellQuoted(VELMIX_UTILS_PLUGIN) + " " +
               shellQuoted(folder + "/" + scene) + " " + switches;
    }
    // A render that hangs is ended after 600 seconds. timeout then exits with 124, which is
    // neither the 0 nor the 1 the tests expect, so a hang shows up as a wrong exit code.
    Testing::ProgramRun run(const std::string& scene, const std::string& switches) const {
        return Testing::runProgram("timeout 600 " + fakehostcmd(scene, switches));
    }
    // The name is relative to folder and may contain a subfolder, as in "gone/cover.exr".
    bool exists(const std::string& file) const { return Io::fileExists(FilePath(String::fromUtf8(folder + "/" + file))); }
    // The whole log as one string. A log that was not written reads as an empty string, in which
    // countOf finds nothing, so a test that expects one entry fails.
    std::string renderLog() const {
        std::ifstream in(folder + "/cfg/velmix/VelmixMax2017_log.txt");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    TestDirectory directory;
    std::string folder;
};

/// The core reports its rendering stage: a run without it rendered nothing.
const char* const RENDERING = "VELMIX : Rendering";

// Four different reasons are tried, each with the log shown and again with -v:0. In the last one
// the frame's own output could be written and only the render element's file could not, which must
// stop the frame just the same.
TEST_F(CommandLineRenderTest, AnOutputThatCannotBeWrittenFailsTheFrameBeforeItRenders) {
    makeScene("plain.vxs", {});
    // The folder "gone" does not exist yet. It is created at the end of the test, so that the same
    // scene file then renders without any other change.
    makeScene("element.vxs", {"fakehost.addRenderElement(\"VxShading_Alpha\", \"Cover\")",
                              "fakehost.setRenderElementFile(\"Cover\", \"" + folder + "/gone/cover.exr\")"});
    // A folder that has the name of an image file: the parent exists and the extension has a
    // writer, so only opening the file for writing can fail.
    std::filesystem::create_directories(folder + "/taken.exr");
    // The field unwritable holds the kind of output and its path as the message words them, and
    // reason holds the cause that must follow. The reasons are compared as English text, so the
    // programs must run with English system messages.
    const struct {
        const char* what;
        std::string scene;
        std::string output;
        std::string unwritable;
        std::string reason;
    } cases[] = {
        {"no such folder", "plain.vxs", folder + "/nodir/x.exr", "render output " + folder + "/nodir/x.exr",
         "No such file or directory"},
        {"a folder of that name", "plain.vxs", folder + "/taken.exr", "render output " + folder + "/taken.exr",
         "Is a directory"},
        {"no writer for the format", "plain.vxs", folder + "/x.hdr", "render output " + folder + "/x.hdr",
         "Radiance HDR images cannot be written"},
        {"an element's own file", "element.vxs", folder + "/fine.exr", "render element output " + folder + "/gone/cover.exr",
         "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Testing::ProgramRun r = run(c.scene, "-camera:Top -o:" + shellQuoted(c.output));
        EXPECT_EQ(r.code, 1) << r.output;
        // The host's log entry has its arguments filled.
        EXPECT_NE(r.output.find("Render output [error]: Cannot write " + c.unwritable + ": "), std::string::npos)
            << r.output;
        // Searched apart from the path, because the message may have further words between the
        // path and the cause.
        EXPECT_NE(r.output.find(c.reason), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("%s"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find(RENDERING), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("fakehostcmd: frame 0 failed: it was not rendered, an output cannot be written"),
                  std::string::npos)
            << r.output;
        // Quiet, the log is not shown: the frame's last line still names the file and the reason.
        const Testing::ProgramRun quiet = run(c.scene, "-v:0 -camera:Top -o:" + shellQuoted(c.output));
        EXPECT_EQ(quiet.code, 1) << quiet.output;
        // The position is kept so that the reason is looked for from this line on. When the line
        // is missing, the position is npos and the search for the reason fails as well.
        const std::size_t line = quiet.output.find("fakehostcmd: frame 0 failed: it was not rendered, an output "
                                                   "cannot be written: Cannot write " + c.unwritable + ": ");
        EXPECT_NE(line, std::string::npos) << quiet.output;
        EXPECT_NE(quiet.output.find(c.reason, line), std::string::npos) << quiet.output;
    }
    // The last case could have written fine.exr. It must not exist, not even as an empty file left
    // by the test whether it can be written.
    EXPECT_FALSE(exists("fine.exr"));
    // With the folder there, the same frame renders and writes both.
    std::filesystem::create_directories(folder + "/gone");
    const Testing::ProgramRun good = run("element.vxs", "-camera:Top -o:" + shellQuoted(folder + "/fine.exr"));
    EXPECT_EQ(good.code, 0) << good.output;
    EXPECT_TRUE(exists("fine.exr"));
    EXPECT_TRUE(exists("gone/cover.exr"));
}

// Under a file-size limit the write of an output fails as on a full disk: the frame fails naming
// the file and the reason, the file rendered before stays as it was, and no temporary file is left.
TEST_F(CommandLineRenderTest, AnOutputOverTheFileSizeLimitKeepsThePreviousFile) {
    makeScene("plain.vxs", {});
    const std::string output = folder + "/out.exr";
    const Testing::ProgramRun first = run("plain.vxs", "-camera:Top -o:" + shellQuoted(output));
    ASSERT_EQ(first.code, 0) << first.output;
    // Read in binary mode, so that the comparison below is byte for byte. A missing file reads as
    // empty and so differs from the contents saved before.
    const auto bytes = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string before = bytes(output);
    // The limit below is 4 blocks. A shell counts them in 512 or in 1024 bytes, which makes 2048
    // or 4096 bytes, so a file of more than 4096 bytes exceeds the limit either way.
    ASSERT_GT(before.size(), 4096u);
    // ulimit applies to the shell that runs this line and to the programs it starts, not to the
    // test process. Writing past the limit raises SIGXFSZ, which ends a process by default, so the
    // exit code 1 also shows that the renderer outlives the signal and handles the failed write.
    const Testing::ProgramRun limited = Testing::runProgram(
        "ulimit -f 4; timeout 600 " + fakehostcmd("plain.vxs", "-v:0 -camera:Top -o:" + shellQuoted(output)));
    EXPECT_EQ(limited.code, 1) << limited.output;
    EXPECT_NE(limited.output.find("fakehostcmd: frame 0 failed: "), std::string::npos) << limited.output;
    EXPECT_NE(limited.output.find("'" + output + "': File too large"), std::string::npos) << limited.output;
    EXPECT_EQ(bytes(output), before);
    // Only the folder itself is listed, not its subfolders, which is enough because out.exr lies
    // directly in it.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos) << entry.path();
    }
}

// Covers a bake with no element that can be saved, which fails, and one with a single such
// element, which succeeds but must say what is missing.
TEST_F(CommandLineRenderTest, ABakeThatCanSaveNoneOfItsElementsIsNotRenderedAndFails) {
    makeScene("plane.vxs", {});
    const std::string missing = folder + "/baked";
    // Both elements have bare file names, so they go into the bake output folder "baked", which is
    // never created. Neither can be saved.
    const Testing::ProgramRun none =
        run("plane.vxs", "-bake:Plane -bakeOutput:" + shellQuoted(missing) +
                             " -bakeElement:Velmix_DiffuseColor=albedo.png -bakeElement:Velmix_AO=ao.png");
    EXPECT_EQ(none.code, 1) << none.output;
    for (const char* file : {"albedo.png", "ao.png"}) {
        EXPECT_NE(none.output.find("cannot be written to " + missing + "/" + file +
                                   ": Cannot open/read/write file '" + missing + "/" + file +
                                   "': No such file or directory; it is not baked."),
                  std::string::npos)
            << none.output;
    }
    EXPECT_NE(none.output.find("Texture baking of Plane: none of its bake elements can be baked and saved; nothing is "
                               "rendered."),
              std::string::npos)
        << none.output;
    // The node is named as not baked together with exit code 1, so that a script that looks only
    // at the code does not take the bake for done.
    EXPECT_NE(none.output.find("fakehostcmd: the renderer did not bake the node Plane"), std::string::npos);
    EXPECT_EQ(none.output.find("Baked Plane"), std::string::npos) << none.output;
    EXPECT_EQ(none.output.find(RENDERING), std::string::npos) << none.output;

    // An element that can be saved is baked; the one that cannot is reported and left out.
    const Testing::ProgramRun some = run("plane.vxs", "-bake:Plane -bakeOutput:" + shellQuoted(missing) +
                                                          " -bakeElement:Velmix_DiffuseColor=albedo.png -bakeElement:" +
                                                          shellQuoted("Velmix_AO=" + folder + "/ao.png"));
    // A bake that saves at least one element counts as done. The exit code therefore does not show
    // the element left out; only the messages do.
    EXPECT_EQ(some.code, 0) << some.output;
    EXPECT_NE(some.output.find("Bake element 'Velmix_DiffuseColor' cannot be written to " + missing + "/albedo.png"),
              std::string::npos)
        << some.output;
    EXPECT_NE(some.output.find("Baked Plane"), std::string::npos) << some.output;
    EXPECT_TRUE(exists("ao.png"));
    // The missing folder is reported and not created on the way.
    EXPECT_FALSE(exists("baked"));
    // The bake's last line names what it left out, at every verbosity.
    for (const char* verbosity : {"-v:0", "-v:1"}) {
        SCOPED_TRACE(verbosity);
        const Testing::ProgramRun told =
            run("plane.vxs", std::string(verbosity) + " -bake:Plane -bakeOutput:" + shellQuoted(missing) +
                                 " -bakeElement:Velmix_DiffuseColor=albedo.png -bakeElement:" +
                                 shellQuoted("Velmix_AO=" + folder + "/ao.png"));
        EXPECT_EQ(told.code, 0) << told.output;
        EXPECT_NE(told.output.find("Baked Plane without some of its elements: "), std::string::npos) << told.output;
        // The search starts at the summary line, so an earlier log entry with the same words does
        // not satisfy it. Without a summary line the start is npos and nothing is found.
        EXPECT_NE(told.output.find("Bake element 'Velmix_DiffuseColor' cannot be written to " + missing + "/albedo.png",
                                   told.output.find("Baked Plane without some of its elements: ")),
                  std::string::npos)
            << told.output;
    }
}

// Three materials use two missing files: gone.png twice and lost.png once. One message per file is
// expected, not one per material.
TEST_F(CommandLineRenderTest, AMissingBitmapFileIsNamedOnceOnStandardErrorAndInTheLog) {
    makeScene("maps.vxs", {"fakehost.createStandardMaterial(\"Plane\", [1, 1, 1], \"" + folder + "/gone.png\")",
                           "fakehost.createPlane(\"Second\", 10)",
                           "fakehost.createStandardMaterial(\"Second\", [1, 1, 1], \"" + folder + "/gone.png\")",
                           "fakehost.createPlane(\"Third\", 10)",
                           "fakehost.createStandardMaterial(\"Third\", [1, 1, 1], \"" + folder + "/lost.png\")"});
    const Testing::ProgramRun r = run("maps.vxs", "-camera:Top -o:" + shellQuoted(folder + "/maps.exr"));
    // A missing bitmap does not fail the frame, it only leaves the map without its image, so the
    // exit code is 0.
    ASSERT_EQ(r.code, 0) << r.output;
    const std::string log = renderLog();
    for (const char* file : {"gone.png", "lost.png"}) {
        SCOPED_TRACE(file);
        // The maps have no names: no "of map : ".
        const std::string text =
            "Cannot find the bitmap file " + folder + "/" + file + "; the map is rendered without its image.";
        EXPECT_EQ(countOf(r.output, text), 1u) << r.output;
        EXPECT_EQ(countOf(log, text), 1u) << log;
    }
    EXPECT_EQ(r.output.find("of map"), std::string::npos) << r.output;
}

TEST_F(CommandLineRenderTest, ASignalStopsTheRenderAndItsOutputIsStillWritten) {
    // Without a pass or time limit the render would never end by itself.
    makeScene("endless.vxs", {"fakehost.setRendererParameter(\"progressive.passLimit\", \"0\")",
                              "fakehost.setRendererParameter(\"progressive.timeLimit\", \"0\")"});
    // The exit codes follow the shell's rule of 128 plus the signal number: SIGINT is 2 and gives
    // 130, SIGTERM is 15 and gives 143.
    const struct {
        int signal;
        int exitCode;
        const char* name;
    } cases[] = {{SIGINT, 130, "SIGINT"}, {SIGTERM, 143, "SIGTERM"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each signal has file names of its own, so that an image left by the first case cannot
        // pass for the result of the second.
        const std::string stem = std::string("stopped") + c.name;
        // Two frames are asked for, so that the test can tell stopping the whole job from stopping
        // only the current frame. The program runs on while its output is collected in the .txt
        // file.
        const Testing::StartedProgram started = Testing::startProgram(
            fakehostcmd("endless.vxs", "-camera:Top -frames:1-2 -o:" + shellQuoted(folder + "/" + stem + ".exr")),
            folder + "/" + stem + ".txt");
        // Must hold before kill is called: a process id of 0 would signal the test's own process
        // group, and -1 every process it may signal.
        ASSERT_GT(started.pid, 0);
        const auto end = std::chrono::steady_clock::now() + Testing::allowedTime(120s);
        // The signal must arrive while the frame renders, which the first reported pass shows. If
        // none is reported in time, the loop ends and the signal is sent anyway, so the test fails
        // on its checks instead of waiting forever.
        while (started.output().find("Rendering pass ") == std::string::npos && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(10ms);
        }
        kill(started.pid, c.signal);
        const Testing::ProgramRun r = Testing::finishProgram(started, 120s);
        EXPECT_EQ(r.code, c.exitCode) << r.output;
        EXPECT_NE(r.output.find(std::string("Interrupted by ") + c.name + ": stopping the render; the outputs are still "
                                                                          "written"),
                  std::string::npos)
            << r.output;
        // The frame that was stopped is written whole; the next one never starts.
        const Image image(FilePath(String::fromUtf8(folder + "/" + stem + "0001.exr")), ImageFormat::FROM_FILE_NAME);
        // 32 is the render width set in makeScene, so the file of the stopped frame has the full
        // image size.
        EXPECT_EQ(image.descriptor().width, 32);
        EXPECT_NE(r.output.find("Frame 1 rendered to"), std::string::npos) << r.output;
        // With -frames the frame number is added to the name in four digits: frame 2 would be
        // written to a name ending in "0002.exr".
        EXPECT_FALSE(exists(stem + "0002.exr"));
    }
}

} // namespace
} // namespace Velmix
