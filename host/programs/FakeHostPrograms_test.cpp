/*
 * Checks the two host programs at three levels: the parsing helpers by direct calls, whole program
 * runs inside this process through run(), and, where VELMIX_FAKEHOST_EXE is defined, the built
 * executable through a shell. Runs are judged by exit code, by captured output and by the files
 * they leave in a TestDirectory. Scenes saved by one run are the input of later ones, so the order
 * of runs inside a test matters. Environment variables belong to the whole process, so a test that
 * changes them restores or removes them before it ends.
 */
#include "host/programs/FakeHostPrograms.h"

#include "base/image/Image.h"
#include "base/io/TestDirectory.h"
#include "host/app/HostApplication.h"
#include "host/materials/StdMaterials.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/scene/SceneFile.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>

namespace Velmix::Host {
namespace {

TEST(FakeHostCommandLine, FrameListsAndOutputNames) {
    struct Case {
        const char* text;
        std::vector<int> frames;
    };
    // An empty vector is the expected answer for text that is no list: a range that falls (4-1),
    // an open end (1, or 1-), trailing letters, or a range as long as 1-99999999. A leading minus
    // is a sign and not a range without a start, so -2 is the one frame -2.
    const std::vector<Case> cases = {
        {"3", {3}}, {"1-4", {1, 2, 3, 4}}, {"1,3,5-6", {1, 3, 5, 6}}, {"-2", {-2}}, {"0-0", {0}},
        {"", {}},   {"4-1", {}},           {"1,", {}},                {"a", {}},    {"1-", {}},
        {"2x", {}}, {"1-99999999", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseFrameList(c.text), c.frames) << c.text;
    }
    // With a single frame the number is not used at all: 7 does not show up in the name.
    EXPECT_EQ(frameOutputName("/a/out.png", 7, false), "/a/out.png");
    EXPECT_EQ(frameOutputName("/a/out.png", 7, true), "/a/out0007.png");
    // The dot in the folder a.b starts no extension, so the digits go to the very end of the name.
    EXPECT_EQ(frameOutputName("/a.b/out", 12, true), "/a.b/out0012");
}

TEST(FakeHostCommandLine, InteractiveStepsAreParsedBeforeTheSessionStarts) {
    using K = InteractiveStep;
    // What a parsed step must hold. The text member of InteractiveStep is not compared.
    struct Step {
        K::Kind kind;
        std::string name;
        // All four are compared, so the places a step does not use must be zero: a move fills
        // three and leaves the fourth at 0.
        std::array<float, 4> values;
    };
    struct Case {
        const char* value;
        std::vector<Step> steps;
        // Empty when the value must parse, else a part of the expected error.
        const char* error;
    };
    // Blanks may be spaces or tabs around the words, yet a blank inside an image file name is
    // kept, as in "/tmp/a b.exr". Numbers may carry a plus sign and an exponent: +2.5e1 gives 25.
    // The word view is both a step of its own and a kind of area.
    const std::vector<Case> cases = {
        {" wait ;; counts;stop ", {{K::WAIT, "", {}}, {K::COUNTS, "", {}}, {K::STOP, "", {}}}, ""},
        {"move\tBall -20 0 +2.5e1; color Ball 0.1 0.3 0.8",
         {{K::MOVE, "Ball", {-20, 0, 25, 0}}, {K::COLOR, "Ball", {0.1f, 0.3f, 0.8f, 0}}}, ""},
        {"view Cam; delete Ground; area view; area blowup 0 0.25 0.5 1",
         {{K::VIEW, "Cam", {}}, {K::DELETE, "Ground", {}}, {K::AREA, "view", {}}, {K::AREA, "blowup", {0, 0.25f, 0.5f, 1}}},
         ""},
        {"image  /tmp/a b.exr", {{K::IMAGE, "/tmp/a b.exr", {}}}, ""},
        {"", {}, ""},
        // Values that are no finite numbers, given or out of a float's range, name the step.
        {"wait; move Ball nan 0 0", {}, "move Ball nan 0 0: nan is not a finite number"},
        {"color Ball 1 -inf 1", {}, "color Ball 1 -inf 1: -inf is not a finite number"},
        {"move Ball 0 0 1e39", {}, "move Ball 0 0 1e39: 1e39 is not a finite number"},
        {"area region 0 0 1 NaN", {}, "area region 0 0 1 NaN: NaN is not a finite number"},
        {"move Ball 1 2 3x", {}, "move Ball 1 2 3x: 3x is not a finite number"},
        {"move Ball 1 2", {}, "move Ball 1 2: the step is move NODE X Y Z"},
        {"color Ball 1 2 3 4", {}, "the step is color NODE R G B"},
        {"area view 0 0 1 1", {}, "the area is region or blowup with TOP LEFT BOTTOM RIGHT, or view"},
        {"area region 0 0 1", {}, "area region 0 0 1: the area is region"},
        {"view", {}, "view: the step is view CAMERA"},
        {"delete a b", {}, "the step is delete NODE"},
        {"image", {}, "image: the step is image FILE"},
        {"wait now", {}, "wait now: unknown step"},
        {"moveBall 1 2 3", {}, "unknown step"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::vector<InteractiveStep> steps;
        std::string error;
        const bool parsed = parseInteractiveSteps(c.value, steps, error);
        // A first character of zero means an empty error text, that is, a case that must parse.
        EXPECT_EQ(parsed, *c.error == 0);
        if (!parsed) {
            // Searched for and not compared whole, since some cases give only the end of the
            // message, without the step in front of it.
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            // After a refusal the steps parsed so far are not looked at.
            continue;
        }
        // Must end the test on a mismatch, because the loop below uses the same index for both
        // vectors.
        ASSERT_EQ(steps.size(), c.steps.size());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].kind, c.steps[i].kind) << i;
            EXPECT_EQ(steps[i].name, c.steps[i].name) << i;
            // Exact equality on floats: 0.1 read from the text must give the same float as the
            // literal 0.1f.
            EXPECT_EQ(steps[i].values, c.steps[i].values) << i;
        }
    }
}

/// Runs a program function with its output captured.
struct ProgramRun {
    // The program function's return value, or for a program run through the shell its exit status,
    // with 128 added to the signal number when a signal ended it.
    int code;
    std::string out;
    std::string err;
};

// Calls the program in this process with two temporary files in place of its output streams, then
// reads them back. The program must have returned before the files are read, so its code is taken
// first.
template <typename F>
ProgramRun run(F program, const std::vector<std::string>& arguments) {
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    const int code = program(arguments, out, err);
    auto text = [](std::FILE* file) {
        std::string content;
        // Goes back to the start of what was written. C also requires a repositioning call between
        // writing to a stream and reading from it.
        std::rewind(file);
        char buffer[512];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
            content.append(buffer, n);
        }
        // Closing a tmpfile() also deletes it, so each stream can be turned into text just once.
        std::fclose(file);
        return content;
    };
    return {code, text(out), text(err)};
}

/// Sets (or, with null, removes) an environment variable for its lifetime.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            // Copied into a string, because the memory getenv() points to may change with the next
            // setenv() or unsetenv().
            m_old = old;
        }
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // Tells a variable that was not set from one that was set but empty: the first is removed
    // again, the second gets its empty value back. Several objects for one name undo each other
    // correctly as long as they end in reverse order, as locals do.
    ~ScopedVariable() { m_old ? setenv(m_name, m_old->c_str(), 1) : unsetenv(m_name); }

private:
    // Only the pointer is kept, so the name must outlive the object; a string literal does.
    const char* m_name;
    // Without a value when the variable was not set before.
    std::optional<std::string> m_old;
};

// Without HOME and XDG_CONFIG_HOME, each run keeps the plug-ins' files in a private folder of its
// own under TMPDIR (no fixed name in a shared folder), removed at its end.
TEST(FakeHostPrograms, WithoutAHomeEachRunHasAPrivateConfigFolder) {
    TestDirectory temporary;
    // Declared after the directory, so that TMPDIR is put back before the directory object ends.
    // setenv() copies the value, so the path text need not live on.
    const ScopedVariable tmp("TMPDIR", temporary.native().c_str());
    const ScopedVariable home("HOME", nullptr);
    const ScopedVariable xdg("XDG_CONFIG_HOME", nullptr);
    const std::string call = "fakehost.configDirectory()";
    const ProgramRun first = run(runFakeHost, {"--call", call});
    const ProgramRun second = run(runFakeHost, {"--call", call});
    // Stops here on failure, since the lines below cut the path out of the output by position.
    // With "/t/x" in quotes the line break is at index 6, and 4 characters from index 1 leave
    // /t/x.
    ASSERT_EQ(first.code, 0) << first.err;
    // Texts print between double quotes.
    const std::filesystem::path folder = first.out.substr(1, first.out.find('\n') - 2);
    // The path is TMPDIR, then the run's own folder, then plugcfg, so two steps up must lead back
    // to TMPDIR.
    EXPECT_EQ(folder.parent_path().parent_path(), temporary.native()) << first.out;
    EXPECT_EQ(folder.filename(), "plugcfg");
    EXPECT_NE(second.out, first.out);
    // Both runs have ended by now, and neither may leave its folder behind.
    EXPECT_TRUE(std::filesystem::is_empty(temporary.native()));

    // A home gives the user's folder; the folder given wins over both.
    const std::string someone = (temporary.native() / "someone").string();
    // Lies on top of the object that removed HOME: at the end this one removes the variable again,
    // then the earlier one restores the value from before the test.
    const ScopedVariable withHome("HOME", someone.c_str());
    EXPECT_EQ(run(runFakeHost, {"--call", call}).out, "\"" + someone + "/.config/velmix-fakehost/plugcfg\"\n");
    const std::string given = (temporary.native() / "given").string();
    // HOME is still set here, so this shows that the option wins over it.
    EXPECT_EQ(run(runFakeHost, {"--config-dir", given, "--call", call}).out, "\"" + given + "\"\n");
}

TEST(FakeHostPrograms, ScenesMadeByFakehostRenderThroughFakehostcmd) {
    TestDirectory directory;
    const std::string folder = directory.native().string();
    const std::string config = folder + "/cfg";
    const std::string scene = folder + "/s.vxs";
    ProgramRun made = run(runFakeHost, {"--config-dir", config, "--call", "fakehost.createCamera(\"Cam 1\", 0.7)",
                                 "--call", "fakehost.setRenderSize(6, 3)", "--save", scene});
    // Every later run in this test reads the saved scene, so nothing below makes sense without it.
    ASSERT_EQ(made.code, 0) << made.err;

    ProgramRun rendered = run(runFakeHostCmd, {scene, "-o:" + folder + "/f.png", "-frames:2-3", "-camera:", "Cam 1",
                                        "-continueOnError", "-gammaCorrection:1", "-rfw:1", "-sf", "-v:1",
                                        "-config:" + config, "-plugin:" + folder + "/none.so"});
    // The missing plug-in ends it before the scene is read.
    EXPECT_EQ(rendered.code, 1);
    EXPECT_NE(rendered.err.find("none.so"), std::string::npos) << rendered.err;

    setenv("VELMIX_HOST_PLUGINS", "", 1);
    rendered = run(runFakeHostCmd, {scene, "-o:" + folder + "/f.png", "-frames:2-3", "-camera:", "Cam 1",
                                    "-continueOnError", "-config:" + config});
    // Removed before the assertion below, which would leave the test on failure with the variable
    // still set.
    unsetenv("VELMIX_HOST_PLUGINS");
    ASSERT_EQ(rendered.code, 0) << rendered.err;
    // Two frames were asked for, so each name gets its number: f.png becomes f0002.png and
    // f0003.png.
    EXPECT_TRUE(std::filesystem::exists(folder + "/f0002.png"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/f0003.png"));

    // Two cameras of one name: the name does not say which view to render.
    const std::string twins = folder + "/twins.vxs";
    made = run(runFakeHost, {"--config-dir", config, "--call", "fakehost.createCamera(\"Twin\", 0.7)", "--call",
                             "fakehost.createCamera(\"Twin\", 0.5)", "--save", twins});
    // Making the second camera of the same name is no error; only looking one up by that name is.
    ASSERT_EQ(made.code, 0) << made.err;

    struct Case {
        std::vector<std::string> arguments;
        int code;
        const char* message;
    };
    // Code 2 is for what the arguments alone show to be wrong, even when the scene exists; code 1
    // is for what shows up once the scene is opened or searched.
    const std::vector<Case> cases = {
        {{}, 2, "no scene file given"},
        {{scene, "-bogus"}, 2, "unknown switch -bogus"},
        {{scene, "-frames:x"}, 2, "is not a frame list"},
        {{folder + "/missing.vxs", "-config:" + config}, 1, "missing.vxs"},
        {{scene, "-camera:Nobody", "-config:" + config}, 1, "no node named Nobody"},
        {{twins, "-camera:", "Twin", "-config:" + config}, 1, "2 nodes are named Twin: -camera: needs a name of one node"},
    };
    setenv("VELMIX_HOST_PLUGINS", "", 1);
    for (const Case& c : cases) {
        const ProgramRun r = run(runFakeHostCmd, c.arguments);
        EXPECT_EQ(r.code, c.code) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    unsetenv("VELMIX_HOST_PLUGINS");

    const ProgramRun bad = run(runFakeHost, {"--config-dir", config, "--call", "fakehost.nothing()"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.err.find("has no function 'nothing'"), std::string::npos);
    // An option that lacks its value is a bad command line, whereas the unknown function above is
    // a failed step.
    EXPECT_EQ(run(runFakeHost, {"--load"}).code, 2);
}

TEST(FakeHostPrograms, TheUserInterfaceIsDrivenAndDrawnFromTheCommandLine) {
    TestDirectory directory;
    const std::string folder = directory.native().string();
    const std::string config = folder + "/cfg";
    const std::string scene = folder + "/ui.vxs";
    // The order of the options is the order of the work: the box needs its material before the
    // editor opens on it, the panel must be open before it is driven and drawn, and the camera
    // must be placed before the viewport looks through it. Saving comes last so that the file
    // holds all of it.
    const ProgramRun made = run(
        runFakeHost,
        {"--config-dir", config, "--call", "fakehost.createBox(\"Box\", 20)", "--call",
         "fakehost.createStandardMaterial(\"Box\", [0.8, 0.2, 0.1], \"\")", "--edit-material", "Box", "--browse", "Checker",
         "--ui", "spinner 108 55; page Maps; click 361; drag 361 362 swap; spinner 348 30", "--draw-panel",
         folder + "/panel.png", "--call", "fakehost.createCamera(\"Cam\", 0.8)", "--call",
         "fakehost.moveNode(\"Cam\", [0, -80, 40])", "--call", "fakehost.lookAt(\"Cam\", [0, 0, 0])", "--view-camera",
         "Cam", "--view-size", "200x150", "--draw-viewport", folder + "/view.png", "--save", scene});
    ASSERT_EQ(made.code, 0) << made.err;
    EXPECT_NE(made.out.find("Editing Box material: 2 rollouts"), std::string::npos) << made.out;
    // The search text ends after the width, so the panel's height is left open.
    EXPECT_NE(made.out.find("Drew the panel into " + folder + "/panel.png (330 x "), std::string::npos) << made.out;
    EXPECT_NE(made.out.find("Drew the viewport into " + folder + "/view.png"), std::string::npos) << made.out;
    // Reads the file back, so the size is checked on the image itself and not on the program's
    // message.
    const Image view(FilePath(String::fromUtf8(folder + "/view.png")), ImageFormat::FROM_FILE_NAME);
    EXPECT_EQ(view.descriptor().width, 200);
    EXPECT_EQ(view.descriptor().height, 150);

    // What the user did is in the scene: the glossiness, the checker moved from diffuse to
    // specular, the bump amount.
    {
        // The block ends this host before the next program run starts.
        HostApplication::Options options;
        options.configDirectory = FilePath(String::fromUtf8(config));
        options.output = nullptr;
        HostApplication host(options);
        ASSERT_TRUE(host.LoadFromFile(MSTR(scene.begin(), scene.end()).c_str()));
        INode* box = host.GetINodeByName(u"Box");
        ASSERT_NE(box, nullptr);
        // Gives null for a material of another class, which the assertion below reports before it
        // is used.
        auto* material = dynamic_cast<StdMat2*>(box->GetMtl());
        ASSERT_NE(material, nullptr);
        // Set by "spinner 108 55": the control shows 55 where the material holds 0.55.
        EXPECT_NEAR(material->GetShininessAt(0), 0.55f, 1e-6f);
        // The swap with an empty slot leaves the first slot empty; a copy would have kept the map
        // in both.
        EXPECT_EQ(material->GetSubTexmap(1), nullptr);
        ASSERT_NE(material->GetSubTexmap(2), nullptr);
        // Set by "spinner 348 30", again a hundredth of the number shown.
        EXPECT_NEAR(material->GetTexmapAmt(8, 0), 0.3f, 1e-6f);
        // The browser named the map it made, so that warnings about it can name it.
        EXPECT_EQ(fromHost(material->GetSubTexmap(2)->GetName()).toUtf8().rfind("Map #", 0), 0u)
            << fromHost(material->GetSubTexmap(2)->GetName()).toUtf8();
    }

    // A click in the middle of the camera's view selects the box; one in a corner nothing.
    const ProgramRun selected = run(runFakeHost, {"--config-dir", config, "--open", scene, "--view-camera", "Cam",
                                                  "--view-size", "200x150", "--select", "100 75", "--select", "2 2"});
    ASSERT_EQ(selected.code, 0) << selected.err;
    // Searched for as one text, so the two answers must follow each other directly and in the
    // order of the options.
    EXPECT_NE(selected.out.find("Selected Box\nSelected nothing\n"), std::string::npos) << selected.out;

    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // Each case is a run of its own and carries no open panel or pick mode over from another,
    // which is why drawing a panel without --edit-material fails. A malformed value such as 0x10
    // ends with 1, not with the 2 of a missing value.
    const std::vector<Case> failures = {
        {{"--open", scene, "--edit-material", "Box", "--ui", "click 9999"}, "no control 9999"},
        {{"--open", scene, "--edit-material", "Box", "--ui", "spinner 108"}, "a number is needed"},
        {{"--open", scene, "--edit-material", "Box", "--ui", "page Nowhere"}, "no such rollout page"},
        {{"--open", scene, "--draw-panel", folder + "/none.png"}, "no panel is open"},
        {{"--open", scene, "--edit-material", "Cam"}, "no node with a material"},
        {{"--open", scene, "--create", "Standard: point 1 1"}, "the class makes no scene object"},
        {{"--open", scene, "--create", "Nothing: point 1 1"}, "no class of that name"},
        {{"--open", scene, "--pick", "10 10"}, "no pick mode is on"},
        {{"--open", scene, "--select", "middle"}, "the point is"},
        {{"--view-size", "0x10"}, "WIDTHxHEIGHT"},
    };
    for (const Case& c : failures) {
        std::vector<std::string> arguments = {"--config-dir", config};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProgramRun r = run(runFakeHost, arguments);
        EXPECT_EQ(r.code, 1) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

#ifdef VELMIX_FAKEHOST_EXE
/// The fakehost program run through the shell, with its exit code and output, ended after a
/// minute and given little memory, so that a reader that waits or reads without end fails the
/// case instead of the machine.
ProgramRun runFakeHostProgram(const std::filesystem::path& folder, const std::vector<std::string>& arguments) {
    // Puts a text in single quotes for the shell, where only the single quote itself needs care:
    // it closes the quotes, adds an escaped quote and opens them again, so it's becomes 'it'\''s'.
    auto quoted = [](const std::string& text) {
        std::string q = "'";
        for (const char c : text) {
            q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        return q + "'";
    };
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers reserve far more address space than they use, so a limit on it would stop the
    // program at its start. Only the time is limited here, and more of it allowed.
    std::string line = "timeout 120 ";
#else
    // The limit counts units of 1024 bytes, so about 4 GB. It holds for the shell started below
    // and what that shell runs, not for the test process.
    std::string line = "ulimit -v 4000000; timeout 60 ";
#endif
    line += quoted(VELMIX_FAKEHOST_EXE) + " --config-dir " + quoted((folder / "cfg").string());
    for (const std::string& a : arguments) {
        line += " " + quoted(a);
    }
    const std::filesystem::path out = folder / "out.txt";
    const std::filesystem::path err = folder / "err.txt";
    // Input from /dev/null ends at once, so the program cannot wait for the terminal. Both output
    // files are overwritten by each run and therefore read right after it.
    line += " >" + quoted(out.string()) + " 2>" + quoted(err.string()) + " </dev/null";
    // Changes into the folder first, so the tests can give file names relative to it.
    const int status = std::system(("cd " + quoted(folder.string()) + " && " + line).c_str());
    auto text = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // When the time runs out, timeout itself exits with 124, which matches none of the codes the
    // tests expect.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), text(out), text(err)};
}

TEST(FakeHostPrograms, TheSceneAndStepsFilesAreRegularFilesWithinTheirLimits) {
    TestDirectory directory;
    const std::filesystem::path folder = directory.native();
    // Nothing ever writes to this pipe, so a plain blocking open for reading would wait until the
    // time limit.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(folder / "folder");
    // The link leads to a device that never ends, so the target must be judged and not the link.
    std::filesystem::create_symlink("/dev/zero", folder / "zeroLink");
    // Sparse files a byte over each limit: refused by their size, before anything is read.
    std::ofstream(folder / "huge.vxs").close();
    std::filesystem::resize_file(folder / "huge.vxs", MAX_SCENE_FILE_BYTES + 1);
    std::ofstream(folder / "huge.txt").close();
    // 128 << 10 is 131072, the number in the expected message; the file has 131073 bytes.
    std::filesystem::resize_file(folder / "huge.txt", (128 << 10) + 1);
    const std::string notRegular = "is not a regular file";
    struct Case {
        std::string file;
        std::string sceneReason;
        std::string stepsReason;
    };
    const std::vector<Case> cases = {
        {"/dev/zero", notRegular, notRegular},
        {"fifo", notRegular, notRegular},
        {"folder", notRegular, notRegular},
        {"zeroLink", notRegular, notRegular},
        {"huge", "is larger than " + std::to_string(MAX_SCENE_FILE_BYTES) + " bytes", "is larger than 131072 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The limits of scene and steps files differ, so huge stands for two files; the other
        // names serve for both.
        const std::string scene = c.file == "huge" ? "huge.vxs" : c.file;
        const ProgramRun opened = runFakeHostProgram(folder, {"--open", scene});
        EXPECT_EQ(opened.code, 1);
        // Compared whole: the reason must be the only thing written to err.
        EXPECT_EQ(opened.err, "fakehost: Cannot read the scene file '" + scene + "': " + c.sceneReason + "\n");
        const std::string steps = c.file == "huge" ? "huge.txt" : c.file;
        const ProgramRun session = runFakeHostProgram(folder, {"--interactive-file", steps});
        EXPECT_EQ(session.code, 1);
        EXPECT_EQ(session.err, "fakehost: --interactive-file " + steps + ": " + c.stepsReason + "\n");
    }

    // A link to a regular file is followed.
    const ProgramRun saved =
        runFakeHostProgram(folder, {"--call", "fakehost.createCamera(\"Cam\", 0.7)", "--save", "scene.vxs"});
    ASSERT_EQ(saved.code, 0) << saved.err;
    // A relative target is resolved from the link's own folder, so the bare name is enough.
    std::filesystem::create_symlink("scene.vxs", folder / "sceneLink.vxs");
    const ProgramRun linked = runFakeHostProgram(folder, {"--open", "sceneLink.vxs"});
    EXPECT_EQ(linked.code, 0) << linked.err;
    // The message names the file as it was given, not the target of the link.
    EXPECT_EQ(linked.out, "Opened sceneLink.vxs\n");
    // A step that does not exist, on purpose: the parser's complaint about it proves that the link
    // was followed and the file's content read.
    std::ofstream(folder / "steps.txt") << "bogus\n";
    std::filesystem::create_symlink("steps.txt", folder / "stepsLink.txt");
    const ProgramRun read = runFakeHostProgram(folder, {"--interactive-file", "stepsLink.txt"});
    EXPECT_EQ(read.code, 1);
    EXPECT_NE(read.err.find("bogus: unknown step"), std::string::npos) << read.err;
}
#endif

} // namespace
} // namespace Velmix::Host
