// An interactive session under fakehost: each scripted edit restarts the runs and rebuilds only
// what it touched (the update's counts), a deleted node leaves the session running, and the image
// after every edit is the image a fresh render of the edited scene gives.

#include "base/image/Image.h"
#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "hostplugin/testing/ProgramRun.h"
#include "hostplugin/testing/RenderedImageTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace Velmix {
namespace {

using namespace Testing;

// Runs the host program once with a scripted session and judges it by its exit code, its printed
// text and one image file. Each wait lets the run in progress finish before the next step, so the
// move, the colour change and the deletion fall into runs 2, 3 and 4 and their counts stay apart.
TEST(InteractiveSessionTest, ScriptedEditsRebuildOnlyWhatTheyTouched) {
    TestDirectory directory;
    const std::string folder = directory.native().string();
    // The folder and plug-in paths go through shellQuoted because they vary by machine; the calls
    // written in single quotes here are fixed text that contains no single quote itself.
    const std::string line =
        std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + shellQuoted(folder + "/cfg") + " --load " +
        shellQuoted(VELMIX_MAX_PLUGIN) + " --load " + shellQuoted(VELMIX_UTILS_PLUGIN) +
        " --renderer VelmixRenderer" + " --call 'fakehost.createBox(\"Ground\", 400)'" +
        " --call 'fakehost.moveNode(\"Ground\", [0, 0, -200])'" +
        " --call 'fakehost.createStandardMaterial(\"Ground\", [0.6, 0.6, 0.6], \"\")'" +
        " --call 'fakehost.createSphere(\"Ball\", 20)'" + " --call 'fakehost.moveNode(\"Ball\", [5, 0, 20])'" +
        " --call 'fakehost.createStandardMaterial(\"Ball\", [0.8, 0.3, 0.1], \"\")'" +
        " --call 'fakehost.createCamera(\"Cam\", 0.8)'" + " --call 'fakehost.moveNode(\"Cam\", [0, -120, 60])'" +
        " --call 'fakehost.lookAt(\"Cam\", [0, 0, 15])'" + " --call 'fakehost.setRenderSize(32, 24)'" +
        " --call 'fakehost.setRendererParameter(\"interactive.passLimit\", \"4\")'" + " --view-camera Cam" +
        " --interactive " +
        shellQuoted("wait; counts; move Ball -20 0 20; wait; counts; color Ball 0.1 0.3 0.8; wait; counts; image " +
                    folder + "/after.exr; delete Ground; wait; counts; stop");
    const ProgramRun run = runProgram(line);
    ASSERT_EQ(run.code, 0) << run.output;
    // The first run translates the whole scene; then each edit only what it touched.
    const struct {
        // Shown when the row fails; it is not searched for in the output.
        const char* edit;
        const char* counts;
    } rows[] = {
        {"first run", "Run 1: translated 4, moved 0, materials swapped 0, removed 0"},
        {"a node moved", "Run 2: translated 0, moved 1, materials swapped 0, removed 0"},
        {"a material changed", "Run 3: translated 0, moved 0, materials swapped 1, removed 0"},
        {"a node deleted", "Run 4: translated 0, moved 0, materials swapped 0, removed 1"},
    };
    // The lines are searched for anywhere in the output, but the run number inside the text ties
    // each set of counts to its edit. Counts of zero are part of the text as well, so a move that
    // also translated the node again would fail.
    for (const auto& row : rows) {
        EXPECT_NE(run.output.find(row.counts), std::string::npos) << row.edit << "\n" << run.output;
    }
    // One run for the untouched scene and one for each of the three edits. A run restarted without
    // an edit would raise the number.
    EXPECT_NE(run.output.find("Interactive session ended after 4 runs"), std::string::npos) << run.output;
    EXPECT_TRUE(Io::fileExists(FilePath(String::fromUtf8(folder + "/after.exr"))));
    // The host log of the runs: no entry without text, no entry twice in a row.
    std::string previous;
    // Walks the output line by line. When the last line has no newline, find returns npos and the
    // minimum turns that into the end of the text; at then becomes size + 1 and the loop ends.
    for (std::size_t at = 0; at < run.output.size();) {
        const std::size_t end = std::min(run.output.find('\n', at), run.output.size());
        const std::string line = run.output.substr(at, end - at);
        at = end + 1;
        // Other output is skipped without touching previous, so two equal log entries count as a
        // repeat even when lines from elsewhere stand between them.
        if (line.rfind("Velmix Renderer Log", 0) != 0) {
            continue;
        }
        // "VELMIX : " is nine characters long, so a log line whose last nine characters are
        // exactly this has nothing after its prefix. The minimum keeps the subtraction from
        // wrapping below zero for a shorter line.
        EXPECT_NE(line.substr(line.size() - std::min<std::size_t>(line.size(), 9)), "VELMIX : ") << run.output;
        // The first entry passes because previous starts empty, while a line that gets here has at
        // least the log's heading.
        EXPECT_NE(line, previous) << run.output;
        previous = line;
    }
}

// A material change swaps the materials of a plain node's instance; the copies a scatter object
// makes of a node carry that node's material, so a change of it translates the node again with
// the scatter.
TEST(InteractiveSessionTest, AMaterialChangeOfAScatteredNodeTranslatesItWithItsScatter) {
    // Ball is a plain node and Pebble is the one the scatter copies, so the same kind of edit, a
    // new colour, is made to both in one session and the two ways of handling it can be compared.
    TestDirectory directory;
    const std::string folder = directory.native().string();
    std::string line = std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + shellQuoted(folder + "/cfg") +
                       " --load " + shellQuoted(VELMIX_MAX_PLUGIN) + " --load " + shellQuoted(VELMIX_UTILS_PLUGIN) +
                       " --renderer VelmixRenderer";
    // The pass limit among these calls is needed by the steps below: a session that waits for runs
    // without a limit is refused.
    for (const char* call : {"createBox(\"Ground\", 100)", "createSphere(\"Pebble\", 2)",
                             "createStandardMaterial(\"Pebble\", [0.5, 0.5, 0.5], \"\")",
                             "createSphere(\"Ball\", 5)", "moveNode(\"Ball\", [0, 0, 60])",
                             "createStandardMaterial(\"Ball\", [0.5, 0.5, 0.5], \"\")",
                             "createObject(\"VxScatter\", \"Scatter\")",
                             "setObjectParameter(\"Scatter\", \"distributionObjects\", \"Ground\")",
                             "setObjectParameter(\"Scatter\", \"scatteredObjects\", \"Pebble\")",
                             "setObjectParameter(\"Scatter\", \"count\", \"50\")", "createCamera(\"Cam\", 0.8)",
                             "moveNode(\"Cam\", [0, -150, 120])", "lookAt(\"Cam\", [0, 0, 0])",
                             "setRenderSize(32, 24)", "setRendererParameter(\"interactive.passLimit\", \"2\")"}) {
        line += " --call " + shellQuoted(std::string("fakehost.") + call);
    }
    // The first run is waited for but not counted; the two counts steps report run 2, the colour
    // of Ball, and run 3, the colour of Pebble.
    const ProgramRun run = runProgram(line + " --view-camera Cam --interactive " +
                                      shellQuoted("wait; color Ball 1 0 0; wait; counts; color Pebble 1 0 0; wait; "
                                                  "counts; stop"));
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("Run 2: translated 0, moved 0, materials swapped 1, removed 0"), std::string::npos)
        << run.output;
    // The two translated nodes are Pebble and Scatter. No material swap is counted, since the
    // change arrives with the new translation instead.
    EXPECT_NE(run.output.find("Run 3: translated 2, moved 0, materials swapped 0, removed 0"), std::string::npos)
        << run.output;
}

/// The state of the little scene the session edits.
struct SceneState {
    // The defaults describe the scene before any edit, which is why several tests pass a plain
    // SceneState(). The values are pasted as they are into the host's script calls, so they have
    // to be written in its syntax, brackets included.
    const char* ballPosition = "[5, 0, 20]";
    const char* ballColour = "[0.8, 0.3, 0.1]";
    bool ground = true;
    /// Where the camera Cam stands after it was moved (it keeps its direction); null: not moved.
    const char* cameraMovedTo = nullptr;
    // The camera the viewport looks through, by name: Cam or Side, the two that sceneOptions
    // creates.
    const char* camera = "Cam";
};

// The cells divide the image exactly: 48 / 12 by 36 / 9 gives 4 x 4 cells of 108 pixels each, so
// the comparison leaves out no pixels at the right or upper edge. A changed size should keep this
// division exact.
constexpr int WIDTH = 48, HEIGHT = 36, CELL_X = 12, CELL_Y = 9;

/// fakehost's options that load both plug-ins and build the scene in the state.
std::string sceneOptions(const std::string& folder, const SceneState& state) {
    std::vector<std::string> calls;
    // A deleted ground is expressed by never creating it, so the fresh render has no trace of the
    // node that the session had to remove.
    if (state.ground) {
        calls.insert(calls.end(), {"fakehost.createBox(\"Ground\", 400)", "fakehost.moveNode(\"Ground\", [0, 0, -200])",
                                   "fakehost.createStandardMaterial(\"Ground\", [0.6, 0.6, 0.6], \"\")"});
    }
    // The order of the camera's calls matters. Cam is aimed from its first position and moved
    // afterwards, so it keeps its direction just as it does when a session step moves it; aiming
    // after the move would turn it. Without a move the second call repeats the first position and
    // changes nothing. Side exists in every state, so that a session can switch to it.
    calls.insert(calls.end(),
                 {"fakehost.createSphere(\"Ball\", 20)", std::string("fakehost.moveNode(\"Ball\", ") + state.ballPosition + ")",
                  std::string("fakehost.createStandardMaterial(\"Ball\", ") + state.ballColour + ", \"\")",
                  "fakehost.createCamera(\"Cam\", 0.8)", "fakehost.moveNode(\"Cam\", [0, -120, 60])",
                  "fakehost.lookAt(\"Cam\", [0, 0, 15])",
                  std::string("fakehost.moveNode(\"Cam\", ") +
                      (state.cameraMovedTo ? state.cameraMovedTo : "[0, -120, 60]") + ")",
                  "fakehost.createCamera(\"Side\", 0.8)",
                  "fakehost.moveNode(\"Side\", [100, -80, 50])", "fakehost.lookAt(\"Side\", [0, 0, 15])",
                  "fakehost.setBackground([0.5, 0.6, 0.8])", "fakehost.createOmniLight(\"Lamp\", [1, 1, 1], 1)",
                  "fakehost.moveNode(\"Lamp\", [-60, -60, 120])",
                  "fakehost.setRenderSize(" + std::to_string(WIDTH) + ", " + std::to_string(HEIGHT) + ")",
                  // The same samples for both kinds of render.
                  "fakehost.setRendererParameter(\"interactive.passLimit\", \"32\")",
                  "fakehost.setRendererParameter(\"progressive.passLimit\", \"32\")",
                  "fakehost.setRendererParameter(\"interactive.giSamplesMult\", \"1\")"});
    std::string line = std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + shellQuoted(folder + "/cfg") + " --load " +
                       shellQuoted(VELMIX_MAX_PLUGIN) + " --load " + shellQuoted(VELMIX_UTILS_PLUGIN) +
                       " --renderer VelmixRenderer";
    // Calls are quoted one by one because they contain double quotes, spaces and brackets that the
    // shell would otherwise interpret.
    for (const std::string& call : calls) {
        line += " --call " + shellQuoted(call);
    }
    return line + " --view-camera " + state.camera;
}

Image readImage(const std::string& file) {
    return Image(FilePath(String::fromUtf8(file)), ImageFormat::FROM_FILE_NAME);
}

/// Cells whose mean colour differs by more than the noise allows, listed in where.
int differingCells(const Image& a, const Image& b, float absolute, float relative, std::string& where) {
    int differing = 0;
    // Means over whole cells are compared rather than pixels, because two renders of the same
    // scene differ by noise from pixel to pixel, and averaging 108 pixels reduces it.
    for (int y = 0; y + CELL_Y <= HEIGHT; y += CELL_Y) {
        for (int x = 0; x + CELL_X <= WIDTH; x += CELL_X) {
            const Rgb ma = regionMean(a, x, y, x + CELL_X, y + CELL_Y);
            const Rgb mb = regionMean(b, x, y, x + CELL_X, y + CELL_Y);
            const float va[3] = {ma.r(), ma.g(), ma.b()};
            const float vb[3] = {mb.r(), mb.g(), mb.b()};
            for (int k = 0; k < 3; ++k) {
                // The allowance grows with the brighter of the two values. With 0.02 and 0.1,
                // means of 0.5 and 0.56 may differ by 0.076 and pass, while 0.5 and 0.6 may differ
                // by 0.08 and count as different. The absolute part keeps nearly black cells from
                // failing on tiny differences.
                if (std::fabs(va[k] - vb[k]) > absolute + relative * std::max(va[k], vb[k])) {
                    ++differing;
                    where += " (" + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(va[k]) +
                             " vs " + std::to_string(vb[k]) + ")";
                    // A cell counts once however many channels differ; where names the first
                    // channel's values.
                    break;
                }
            }
        }
    }
    return differing;
}

// One session makes all the edits in turn and saves an image after each. Then a separate program
// renders each resulting scene from scratch, and the two images must agree. An edit that left
// something stale in the session would show up as a difference here even if its counts were right.
TEST(InteractiveSessionTest, TheImageAfterEachEditEqualsAFreshRenderOfTheEditedScene) {
    TestDirectory directory;
    const std::string folder = directory.native().string();
    // Each edit of the session, and the scene a fresh render builds for the state it leads to.
    SceneState state;
    // The steps are what the session is told to do; after is the whole scene that must result,
    // earlier edits included.
    struct Row {
        const char* edit;
        std::string steps;
        SceneState after;
    };
    // The one state is changed step by step and copied into each row, so the edits add up: the
    // last row has the moved blue ball, the moved Cam, the view through Side and no ground. A new
    // row has to go where its state fits the rows before it.
    std::vector<Row> rows;
    rows.push_back({"first run", "", state});
    state.ballPosition = "[-20, 0, 20]";
    rows.push_back({"a node moved", "move Ball -20 0 20", state});
    state.ballColour = "[0.1, 0.3, 0.8]";
    rows.push_back({"a material changed", "color Ball 0.1 0.3 0.8", state});
    state.cameraMovedTo = "[30, -120, 60]";
    rows.push_back({"the camera the viewport looks through moved", "move Cam 30 -120 60", state});
    // Cam's move stays in the state, though the view is now through Side.
    state.camera = "Side";
    rows.push_back({"the viewport changed", "view Side", state});
    state.ground = false;
    rows.push_back({"a node deleted", "delete Ground", state});

    std::string steps;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Row 1, for example, adds "move Ball -20 0 20; wait; counts; image .../session1.exr; ".
        // Row 0 has no edit and begins with the wait. The image step must follow the wait, or it
        // would catch a run that has not finished.
        steps += (rows[i].steps.empty() ? "" : rows[i].steps + "; ") + "wait; counts; image " + folder + "/session" +
                 std::to_string(i) + ".exr; ";
    }
    // The session starts from the unedited scene of row 0; the later states are reached through
    // its steps alone.
    const ProgramRun session = runProgram(sceneOptions(folder, rows[0].after) + " --interactive " + shellQuoted(steps + "stop"));
    ASSERT_EQ(session.code, 0) << session.output;
    // The view change rebuilds nothing: only the camera follows the viewport.
    EXPECT_NE(session.output.find("Run 5: translated 0, moved 0, materials swapped 0, removed 0"), std::string::npos)
        << session.output;

    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string fresh = folder + "/fresh" + std::to_string(i) + ".exr";
        // Each fresh render is a process of its own, so nothing carries over from the session or
        // from the row before.
        const ProgramRun render = runProgram(sceneOptions(folder, rows[i].after) + " --call " +
                                             shellQuoted("fakehost.setRenderOutput(\"" + fresh + "\")") +
                                             " --call 'fakehost.renderFrame(0)'");
        ASSERT_EQ(render.code, 0) << rows[i].edit << "\n" << render.output;
        const Image interactive = readImage(folder + "/session" + std::to_string(i) + ".exr");
        const Image expected = readImage(fresh);
        // The size is checked first because differingCells walks both images by the constants
        // WIDTH and HEIGHT, not by their own sizes.
        ASSERT_EQ(interactive.descriptor().width, WIDTH) << rows[i].edit;
        ASSERT_EQ(interactive.descriptor().height, HEIGHT) << rows[i].edit;
        std::string where;
        EXPECT_EQ(differingCells(interactive, expected, 0.02f, 0.1f, where), 0)
            << rows[i].edit << ": cells that differ:" << where;
        if (i > 0) {
            // Each edit shows: the image before it differs from the one after it.
            const Image before = readImage(folder + "/session" + std::to_string(i - 1) + ".exr");
            std::string changed;
            // The thresholds are wider than those of the comparison above, so that noise alone
            // does not pass for a visible edit: means of 0.5 and 0.6 would count as equal here,
            // with 0.17 allowed, while 0.1 and 0.3 differ by more than the 0.11 allowed. One such
            // cell is enough.
            EXPECT_GT(differingCells(before, interactive, 0.05f, 0.2f, changed), 0) << rows[i].edit;
        }
    }
}

// The bad step stands after a wait, so a program that checked steps only on reaching them would
// already have rendered a run. The test wants the refusal before that: exit code 1, a message that
// names the step, no end-of-session line and no image.
TEST(InteractiveSessionTest, AStepWithANumberThatIsNotFiniteIsRefusedBeforeTheSessionRenders) {
    TestDirectory directory;
    // The largest float is about 3.4e38, so 1e39 is an ordinary number as a double and only
    // becomes infinite as a float. The three steps also cover three different commands.
    const std::string folder = directory.native().string();
    // Not a number, an infinity, and a number past a float's range.
    const std::string steps[] = {"move Ball nan 0 0", "color Ball 0.5 inf 0.5", "area region 0 0 1e39 1"};
    for (const std::string& step : steps) {
        SCOPED_TRACE(step);
        // The loop variable is a reference into the array, so the difference of the addresses is
        // the step's index. A loop by value would break this.
        const std::string image = folder + "/after" + std::to_string(&step - steps) + ".exr";
        const ProgramRun session = runProgram(sceneOptions(folder, SceneState()) + " --interactive " +
                                              shellQuoted("wait; " + step + "; wait; image " + image + "; stop"));
        EXPECT_EQ(session.code, 1) << session.output;
        EXPECT_NE(session.output.find("fakehost: --interactive " + step + ": "), std::string::npos) << session.output;
        EXPECT_EQ(session.output.find("Interactive session ended"), std::string::npos) << session.output;
        EXPECT_FALSE(Io::fileExists(FilePath(String::fromUtf8(image))));
    }
}

// Steps from a file are separated by line ends as well as by semicolons, and blank lines are
// passed over. The first row mixes all of these; its three waits give the three runs expected.
TEST(InteractiveSessionTest, StepsReadFromAFileRunAsGivenThereOneOrMoreALine) {
    TestDirectory directory;
    const std::string folder = directory.native().string();
    const struct {
        const char* what;
        const char* steps;
        // The expected exit code of the program, and below it a piece of text its output must
        // contain.
        int code;
        const char* said;
    } rows[] = {
        {"two edits", "wait\nmove Ball -20 0 20; wait\n\ncolor Ball 0.1 0.3 0.8\nwait\nstop\n", 0,
         "Interactive session ended after 3 runs"},
        {"a bad step on the second line", "wait\nmove Ball 1 2\nstop\n", 1, "fakehost: --interactive move Ball 1 2: "},
        {"no file", nullptr, 1, "cannot read the file"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string file = folder + "/steps" + std::to_string(&row - rows) + ".txt";
        // The row without steps writes no file, so the program is given a path that does not
        // exist.
        if (row.steps) {
            // The stream is a temporary that is closed at the end of this statement, so the text
            // is on disk before the program below reads it.
            std::ofstream(file) << row.steps;
        }
        const ProgramRun session =
            runProgram(sceneOptions(folder, SceneState()) + " --interactive-file " + shellQuoted(file));
        // In the second row the move lacks its third coordinate. The message must quote that step
        // alone, without the wait on the line before.
        EXPECT_EQ(session.code, row.code) << session.output;
        EXPECT_NE(session.output.find(row.said), std::string::npos) << session.output;
    }
}

// The region and the new colour are set before the same wait, so the second run renders the
// changed ball inside the region only. Pixels outside must keep what the first run left there, old
// colour included.
TEST(InteractiveSessionTest, ARegionRendersOnlyItsPixels) {
    TestDirectory directory;
    const std::string folder = directory.native().string();
    // The ball sits in the middle of the view; the region is its middle (pixels 12..36 x 9..27).
    const std::string steps = "wait; image " + folder + "/whole.exr; area region 0.25 0.25 0.75 0.75; "
                              "color Ball 0.1 0.3 0.8; wait; image " + folder + "/region.exr; stop";
    const ProgramRun session = runProgram(sceneOptions(folder, SceneState()) + " --interactive " + shellQuoted(steps));
    ASSERT_EQ(session.code, 0) << session.output;
    const Image whole = readImage(folder + "/whole.exr");
    const Image region = readImage(folder + "/region.exr");
    // The image keeps the full size when a region is set, which lets the two images be compared at
    // the same coordinates.
    ASSERT_EQ(region.descriptor().width, WIDTH);
    ASSERT_EQ(region.descriptor().height, HEIGHT);
    int changedInside = 0, changedOutside = 0;
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            const Rgb a = whole.getRgba(x, y), b = region.getRgba(x, y);
            // Exact equality is meant: a pixel that was rendered again would rarely come out with
            // the same bits, so untouched pixels can be told from merely similar ones.
            const bool same = a.r() == b.r() && a.g() == b.g() && a.b() == b.b() && a.alpha() == b.alpha();
            // The fractions 0.25 and 0.75 of 48 x 36 give these bounds, with the upper ones
            // excluded: 24 x 18 pixels.
            const bool inside = x >= 12 && x < 36 && y >= 9 && y < 27;
            (inside ? changedInside : changedOutside) += same ? 0 : 1;
        }
    }
    // Outside the region the second run left the pixels alone; inside it shows the new colour.
    EXPECT_EQ(changedOutside, 0);
    // More than a quarter of the region's 432 pixels, that is at least 109, must change. The rest
    // is left open because the ball need not cover the region.
    EXPECT_GT(changedInside, 24 * 18 / 4);
}

// Compares one background pixel of the first run, and of a run after an edit, with the same pixel
// of a production render of the scene. There is no ground here, and the ball stays near the middle
// of the view, before and after its move.
TEST(InteractiveSessionTest, TheBackgroundShowsFromTheFirstRunOnAndStaysAfterAnEdit) {
    TestDirectory directory;
    const std::string folder = directory.native().string();
    std::string scene = std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + shellQuoted(folder + "/cfg") +
                        " --load " + shellQuoted(VELMIX_MAX_PLUGIN) + " --load " + shellQuoted(VELMIX_UTILS_PLUGIN) +
                        " --renderer VelmixRenderer";
    for (const char* call :
         {"fakehost.createSphere(\"Ball\", 10)", "fakehost.createStandardMaterial(\"Ball\", [0.8, 0.3, 0.1], \"\")",
          "fakehost.createCamera(\"Cam\", 0.8)", "fakehost.moveNode(\"Cam\", [0, -120, 0])",
          "fakehost.lookAt(\"Cam\", [0, 0, 0])", "fakehost.setBackground([0.5, 0.6, 0.8])",
          "fakehost.setRenderSize(32, 24)", "fakehost.setRendererParameter(\"interactive.passLimit\", \"4\")",
          "fakehost.setRendererParameter(\"progressive.passLimit\", \"4\")"}) {
        scene += " --call " + shellQuoted(call);
    }
    scene += " --view-camera Cam";
    const ProgramRun session =
        runProgram(scene + " --interactive " +
                   shellQuoted("wait; image " + folder + "/first.exr; move Ball 10 0 0; wait; image " + folder +
                               "/edited.exr; stop"));
    ASSERT_EQ(session.code, 0) << session.output;
    // The production render uses the same options and the same pass limit of 4 as the session, and
    // differs in the way it is started.
    const ProgramRun production =
        runProgram(scene + " --call " + shellQuoted("fakehost.setRenderOutput(\"" + folder + "/production.exr\")") +
                   " --call 'fakehost.renderFrame(0)'");
    ASSERT_EQ(production.code, 0) << production.output;
    // A corner pixel sees only the background colour.
    const Rgb expected = readImage(folder + "/production.exr").getRgba(1, 1);
    // Without this a background missing from both kinds of render would compare as equal, black
    // against black.
    ASSERT_GT(expected.r() + expected.g() + expected.b(), 1.f) << "the production render shows the background";
    for (const char* file : {"first.exr", "edited.exr"}) {
        SCOPED_TRACE(file);
        const Rgb seen = readImage(folder + "/" + file).getRgba(1, 1);
        EXPECT_NEAR(seen.r(), expected.r(), 0.01f);
        EXPECT_NEAR(seen.g(), expected.g(), 0.01f);
        EXPECT_NEAR(seen.b(), expected.b(), 0.01f);
    }
}

// Runs without a pass limit never finish: a session whose steps wait for one is refused before
// it starts, naming the step; without a wait, or with a limit, the session runs.
TEST(InteractiveSessionTest, AWaitWithoutAPassLimitIsRefusedAtOnce) {
    TestDirectory directory;
    const std::string folder = directory.native().string();
    const std::string scene = std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + shellQuoted(folder + "/cfg") +
                              " --load " + shellQuoted(VELMIX_MAX_PLUGIN) + " --load " +
                              shellQuoted(VELMIX_UTILS_PLUGIN) + " --renderer VelmixRenderer" +
                              " --call 'fakehost.createSphere(\"Ball\", 10)'" +
                              " --call 'fakehost.setRenderSize(16, 12)'";
    // The first two rows differ in the wait alone, and the third has a wait with a limit, so
    // together they show that it is the combination of a wait and a limit of 0 that is refused.
    const struct {
        const char* passLimit;
        const char* steps;
        int code;
        const char* says;
    } cases[] = {
        {"0", "move Ball 1 0 0; wait; stop", 1,
         "fakehost: --interactive wait: the runs have no pass limit (interactive.passLimit is 0)"},
        {"0", "move Ball 1 0 0; stop", 0, "Interactive session ended"},
        {"2", "wait; stop", 0, "Interactive session ended after 1 runs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.steps) + " with interactive.passLimit " + c.passLimit);
        const ProgramRun run = runProgram(
            scene + " --call " +
            shellQuoted(std::string("fakehost.setRendererParameter(\"interactive.passLimit\", \"") + c.passLimit +
                        "\")") +
            " --interactive " + shellQuoted(c.steps));
        EXPECT_EQ(run.code, c.code) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        // The move comes before the wait in the refused row, so a missing "Moved Ball" shows that
        // the steps were checked as a whole before the first of them was carried out.
        if (c.code != 0) {
            // Refused before the session started: nothing rendered, nothing moved.
            EXPECT_EQ(run.output.find("Moved Ball"), std::string::npos) << run.output;
        }
    }
}

/// The brightness-weighted mean row (from the bottom) of the columns [x0, x1).
double brightRow(const Image& image, int x0, int x1) {
    // For example, two equally bright pixels in rows 10 and 20 give 15. The result locates an
    // object only if nothing else bright lies in its columns, so callers need a dark background
    // and columns that hold a single object.
    double sum = 0.0, rows = 0.0;
    for (int y = 0; y < image.descriptor().height; ++y) {
        for (int x = x0; x < x1; ++x) {
            const double b = image.getRgba(x, y).average();
            sum += b;
            rows += b * y;
        }
    }
    // Black columns have no mean row; -1 lies outside the image and cannot be mistaken for one.
    return sum > 0.0 ? rows / sum : -1.0;
}

// Constrained nodes in a session of a saved scene: a ball on a path and a moon linked to a planet
// follow when the path or the planet moves, and nothing else (another node's move, a change of
// the planet's material) touches them.
TEST(InteractiveSessionTest, ConstrainedNodesFollowWhatTheyAreConstrainedToAndNothingElse) {
    // One program builds the scene and saves it; a second opens the file and runs the session, so
    // the constraints must survive saving and loading. The counts show which nodes were touched,
    // and the bright rows in the images show that the followers really moved.
    TestDirectory directory;
    const std::string folder = directory.native().string();
    const std::string host = std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + shellQuoted(folder + "/cfg") +
                             " --load " + shellQuoted(VELMIX_MAX_PLUGIN) + " --load " + shellQuoted(VELMIX_UTILS_PLUGIN);
    std::string make = host + " --renderer VelmixRenderer";
    // The background and the materials are black and the objects glow by themselves, so the image
    // is dark apart from the objects and brightRow can find them without any light in the scene.
    const std::vector<std::string> calls = {
        "setBackground([0, 0, 0])", "createCamera(\"Cam\", 0.8)", "moveNode(\"Cam\", [0, -200, 0])",
        "lookAt(\"Cam\", [0, 0, 0])", "setRenderSize(128, 64)", "setRendererParameter(\"interactive.passLimit\", \"2\")",
        // The ball halfway along a path from x -60 to -20, 20 below the middle.
        "createLine(\"Path\", [-60, 0, -20], [-20, 0, -20])", "createSphere(\"Ball\", 4)",
        "createStandardMaterial(\"Ball\", [0, 0, 0], \"\")", "setSelfIllumination(\"Ball\", [1, 1, 1])",
        "constrainToPath(\"Ball\", \"Path\", 50)",
        "createBox(\"Other\", 6)", "moveNode(\"Other\", [0, 0, -25])",
        "createStandardMaterial(\"Other\", [0, 0, 0], \"\")", "setSelfIllumination(\"Other\", [1, 1, 1])",
        // The moon 15 beside the planet, linked to it.
        "createSphere(\"Planet\", 4)", "moveNode(\"Planet\", [40, 0, 20])",
        "createStandardMaterial(\"Planet\", [0, 0, 0], \"\")", "setSelfIllumination(\"Planet\", [1, 1, 1])",
        "createSphere(\"Moon\", 3)", "moveNode(\"Moon\", [55, 0, 20])",
        "createStandardMaterial(\"Moon\", [0, 0, 0], \"\")", "setSelfIllumination(\"Moon\", [1, 1, 1])",
        "linkTo(\"Moon\", \"Planet\", 0)"};
    for (const std::string& c : calls) {
        make += " --call " + shellQuoted("fakehost." + c);
    }
    const std::string scene = folder + "/constrained.vxs";
    const ProgramRun made = runProgram(make + " --save " + shellQuoted(scene));
    ASSERT_EQ(made.code, 0) << made.output;
    // The number in the name is that of the run the image is taken after; runs 1, 2 and 5 are
    // saved.
    const auto image = [&folder](int i) { return folder + "/run" + std::to_string(i) + ".exr"; };
    // This command line gives no renderer, image size or pass limit, so the session depends on
    // what it gets from the opened scene.
    const ProgramRun run = runProgram(
        host + " --open " + shellQuoted(scene) + " --view-camera Cam --interactive " +
        shellQuoted("wait; counts; image " + image(1) + "; move Path 0 0 30; wait; counts; image " + image(2) +
                    "; move Other 10 0 -25; wait; counts; color Other 1 0 0; wait; counts; move Planet 40 0 -10; wait; "
                    "counts; image " + image(5) + "; color Planet 0 1 0; wait; counts; stop"));
    ASSERT_EQ(run.code, 0) << run.output;
    // Other's move and colour are there to show what must not happen: in runs 3 and 4 a single
    // node is counted, so neither the ball nor the moon was updated along with it.
    const struct {
        const char* edit;
        const char* counts;
    } rows[] = {
        {"first run", "Run 1: translated 7, moved 0, materials swapped 0, removed 0"},
        // The path itself renders nothing; it is translated again, the ball moves.
        {"the path moved", "Run 2: translated 1, moved 1, materials swapped 0, removed 0"},
        {"another node moved", "Run 3: translated 0, moved 1, materials swapped 0, removed 0"},
        {"another node's material", "Run 4: translated 0, moved 0, materials swapped 1, removed 0"},
        {"the planet moved: the moon with it", "Run 5: translated 0, moved 2, materials swapped 0, removed 0"},
        {"the planet's material: not the moon's", "Run 6: translated 0, moved 0, materials swapped 1, removed 0"},
    };
    for (const auto& row : rows) {
        EXPECT_NE(run.output.find(row.counts), std::string::npos) << row.edit << "\n" << run.output;
    }
    // Pixels per scene unit at the plane through the origin: half the width over the half view.
    const double scale = 64.0 / (200.0 * std::tan(0.4));
    const Image first(FilePath(String::fromUtf8(image(1))), ImageFormat::FROM_FILE_NAME);
    const Image moved(FilePath(String::fromUtf8(image(2))), ImageFormat::FROM_FILE_NAME);
    const Image linked(FilePath(String::fromUtf8(image(5))), ImageFormat::FROM_FILE_NAME);
    // The ball's columns (x -40), the moon's (x 55).
    const int ball[2] = {int(64 - 52 * scale), int(64 - 28 * scale)};
    // The columns for x 50 to 60, about 101 to 109, hold the moon at 55 with radius 3 and leave
    // out the planet, which ends at 44. The ball's columns likewise stay clear of Other.
    const int moon[2] = {int(64 + 50 * scale), int(64 + 60 * scale)};
    // The middle of rows 0 to 63 is 31.5, and the ball is 20 units below it, so its mean row
    // should be about 16.4.
    EXPECT_NEAR(brightRow(first, ball[0], ball[1]), 31.5 - 20 * scale, 1.0);
    EXPECT_NEAR(brightRow(moved, ball[0], ball[1]) - brightRow(first, ball[0], ball[1]), 30 * scale, 1.0);
    // The image of run 2 serves as the moon's starting point because the planet does not move
    // until run 5. Following it 30 units down means about 22.7 rows.
    EXPECT_NEAR(brightRow(linked, moon[0], moon[1]) - brightRow(moved, moon[0], moon[1]), -30 * scale, 1.0);
    // The tolerance is tighter than above, since the ball should not have moved at all between
    // runs 2 and 5.
    EXPECT_NEAR(brightRow(linked, ball[0], ball[1]), brightRow(moved, ball[0], ball[1]), 0.2);
}

} // namespace
} // namespace Velmix
