// fakehostcmd and fakehost with the renderer plug-in's frame-buffer window, run as a user runs them
// on a display (the cases run under a virtual display and without one). The window shows the
// render as it goes, under its toolbar; a click on its Stop button (a real pointer click through
// the X server) ends the render; a close request, sent as a window manager sends it, ends a bake
// and hides the window of a production render, which goes on; a resize of the window during an
// interactive session restarts the session at the window's size, and the scripted steps go on in
// the restarted session. Without a display the same runs render silently to their end.

#include "base/image/Image.h"
#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "base/platform/gui/XWindows.h"
#include "hostplugin/testing/ProgramRun.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace Velmix {
namespace {

using namespace Testing;
using Clock = std::chrono::steady_clock;

const char* const VFB_TITLE = "Velmix Virtual Frame Buffer";
// The toolbar's strip at the window's top, where the red square of the Stop button is.
constexpr int TOOLBAR_HEIGHT = 26;

/// What a window shows: its pixels as 0xRRGGBB.
struct Shot {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    int r(int x, int y) const { return int(pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] >> 16) & 255; }
    int g(int x, int y) const { return int(pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] >> 8) & 255; }
    int b(int x, int y) const { return int(pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]) & 255; }

    /// Pixels of the rendered image: bright ones in the draw pane (below the toolbar, left of
    /// the sidebar), whose own background is dark grey.
    int imagePixels() const {
        int n = 0;
        for (int y = TOOLBAR_HEIGHT + 4; y < height; ++y) {
            for (int x = 0; x < width * 3 / 4; ++x) {
                n += std::max({r(x, y), g(x, y), b(x, y)}) > 90;
            }
        }
        return n;
    }
    /// The middle of the Stop button's red square in the toolbar; (-1, -1) when it is not there.
    std::pair<int, int> stopButton() const {
        long sx = 0, sy = 0, n = 0;
        for (int y = 0; y < std::min(height, TOOLBAR_HEIGHT); ++y) {
            for (int x = 0; x < width; ++x) {
                if (r(x, y) > 180 && g(x, y) < 80 && b(x, y) < 80) {
                    sx += x;
                    sy += y;
                    ++n;
                }
            }
        }
        return n >= 30 ? std::make_pair(int(sx / n), int(sy / n)) : std::make_pair(-1, -1);
    }
    std::uint64_t digest() const {
        std::uint64_t h = 1469598103934665603ull;
        for (const std::uint32_t p : pixels) {
            h = (h ^ p) * 1099511628211ull;
        }
        return h;
    }
};

/// The X server's view of the program's windows and a user's input to them, over a connection
/// of this process: the window manager's requests (close, resize) and the pointer (XTest).
class Screen {
public:
    Screen() : m_display(std::getenv("DISPLAY") ? XOpenDisplay(nullptr) : nullptr) {}
    ~Screen() {
        if (m_display) {
            XCloseDisplay(m_display);
        }
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    bool connected() const { return m_display != nullptr; }
    /// The program's shown frame-buffer window whose title starts with the prefix, raised above
    /// the others (a window of another program may lie on it); 0 for none.
    Window find(pid_t pid, const std::string& prefix = VFB_TITLE) {
        const Window found = Testing::findShownWindow(m_display, prefix.c_str(), long(pid));
        if (found) {
            XRaiseWindow(m_display, found);
            XSync(m_display, False);
        }
        return found;
    }

    Shot grab(Window window) {
        Shot shot;
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, window, &attributes)) {
            return shot;
        }
        XImage* image = XGetImage(m_display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                                  AllPlanes, ZPixmap);
        if (!image) {
            return shot;
        }
        shot.width = attributes.width;
        shot.height = attributes.height;
        shot.pixels.reserve(std::size_t(shot.width) * std::size_t(shot.height));
        for (int y = 0; y < shot.height; ++y) {
            for (int x = 0; x < shot.width; ++x) {
                shot.pixels.push_back(std::uint32_t(XGetPixel(image, x, y) & 0xffffff));
            }
        }
        XDestroyImage(image);
        return shot;
    }

    /// Asks the window to close as a window manager does for its close box.
    void close(Window window) {
        Testing::askToClose(m_display, window);
    }

    /// Resizes the window as a window manager does when the user drags its border.
    void resize(Window window, int width, int height) { Testing::resizeWindow(m_display, window, width, height); }

    /// A left click of the pointer at a point of the window.
    void click(Window window, int x, int y) { Testing::pressPointer(m_display, window, x, y, 50); }

private:

    Display* m_display;
};

/// Waits until the condition holds or the time (scaled for slower builds) runs out, looking
/// every 50 ms; the condition's last answer.
bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(120)) {
    const Clock::time_point end = Clock::now() + allowedTime(limit);
    while (!condition()) {
        if (Clock::now() > end) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

/// The highest pass a render logged ("Pass N/LIMIT"); 0 before the first.
int lastPass(const std::string& output) {
    const std::size_t at = output.rfind(": Pass ");
    return at == std::string::npos ? 0 : std::atoi(output.c_str() + at + 7);
}

/// Ends the started program when its case leaves before finishing it (a failed assertion), so that
/// no render outlives its case.
struct EndsTheProgram {
    const StartedProgram& program;
    ~EndsTheProgram() {
        if (program.pid > 0 && waitpid(program.pid, nullptr, WNOHANG) == 0) {
            kill(program.pid, SIGKILL);
            waitpid(program.pid, nullptr, 0);
        }
    }
};

class HostProgramWindowTest : public ::testing::Test {
protected:
    std::string path(const char* name) const { return folder + "/" + name; }
    std::string plugins() const {
        return " --config-dir " + shellQuoted(folder + "/cfg") + " --load " + shellQuoted(VELMIX_MAX_PLUGIN) +
               " --load " + shellQuoted(VELMIX_UTILS_PLUGIN);
    }
    /// Builds and saves a scene with fakehost's calls.
    void saveScene(const char* name, const std::vector<std::string>& calls) {
        std::string line = std::string(VELMIX_FAKEHOST_EXE) + plugins() + " --renderer VelmixRenderer";
        for (const std::string& call : calls) {
            line += " --call " + shellQuoted("fakehost." + call);
        }
        const ProgramRun run = runProgram(line + " --save " + shellQuoted(path(name)));
        ASSERT_EQ(run.code, 0) << run.output;
    }
    /// The guide's first scene: a checkered box, a glowing ball and a blue background.
    void saveBoxAndBall(const char* name, int width, int height, const std::string& parameter, int passes) {
        saveScene(name, {"createBox(\"Box\", 20)", "moveNode(\"Box\", [-15, 0, -10])",
                         "createStandardMaterial(\"Box\", [1, 1, 1], \"" VELMIX_SAMPLES_DIR "/envlit/checker.png\")",
                         "createSphere(\"Ball\", 10)", "moveNode(\"Ball\", [15, 0, 0])",
                         "createStandardMaterial(\"Ball\", [1, 1, 1], \"\")",
                         "setSelfIllumination(\"Ball\", [4, 4, 3.5])", "createCamera(\"Cam\", 0.8)",
                         "moveNode(\"Cam\", [0, -80, 20])", "lookAt(\"Cam\", [0, 0, 0])",
                         "setBackground([0.2, 0.3, 0.6])",
                         "setRenderSize(" + std::to_string(width) + ", " + std::to_string(height) + ")",
                         "setRendererParameter(\"" + parameter + "\", \"" + std::to_string(passes) + "\")"});
    }
    StartedProgram start(const std::string& arguments) {
        return startProgram(arguments, path("program.log"));
    }
    /// Waits for the frame-buffer window and for the render drawn in it; 0 when it did not show.
    Window waitForDrawnWindow(const StartedProgram& program) {
        Window window = 0;
        EXPECT_TRUE(waitUntil([&] { return (window = screen.find(program.pid)) != 0; })) << program.output();
        EXPECT_TRUE(waitUntil([&] { return window && screen.grab(window).imagePixels() > 1000; }))
            << "the window shows no image\n" << program.output();
        return window;
    }

    TestDirectory directory;
    const std::string folder = directory.native().string();
    Screen screen;
};

// A production render shows in the window as it renders, under the toolbar; the Stop button ends
// it and the frame is written.
TEST_F(HostProgramWindowTest, TheWindowShowsTheRenderAsItGoesAndItsStopButtonEndsIt) {
    const int passes = screen.connected() ? 100000 : 8;
    saveBoxAndBall("scene.vxs", 320, 240, "progressive.passLimit", passes);
    const StartedProgram program = start(std::string(VELMIX_FAKEHOSTCMD_EXE) + " " + shellQuoted(path("scene.vxs")) +
                                         " -o:" + shellQuoted(path("shot.exr")) + " -camera:Cam -v:1");
    ASSERT_GT(program.pid, 0);
    const EndsTheProgram end{program};
    if (screen.connected()) {
        const Window window = waitForDrawnWindow(program);
        ASSERT_NE(window, 0u);
        // The image changes as passes complete.
        std::uint64_t shown = screen.grab(window).digest();
        int changes = 0;
        EXPECT_TRUE(waitUntil(
            [&] {
                const std::uint64_t now = screen.grab(window).digest();
                changes += now != shown;
                shown = now;
                return changes >= 3;
            },
            std::chrono::seconds(30)));
        const std::pair<int, int> stop = screen.grab(window).stopButton();
        ASSERT_GE(stop.first, 0) << "no Stop button in the toolbar";
        screen.click(window, stop.first, stop.second);
    }
    const ProgramRun run = finishProgram(program, std::chrono::seconds(120));
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("Frame 0 rendered to"), std::string::npos) << run.output;
    EXPECT_TRUE(Io::fileExists(FilePath(String::fromUtf8(path("shot.exr")))));
    if (screen.connected()) {
        EXPECT_LT(lastPass(run.output), passes) << "the Stop button did not end the render";
    }
}

// A close request ends a bake (nothing is saved, and fakehostcmd says so) and hides the window
// of a production render, which renders on.
TEST_F(HostProgramWindowTest, ClosingTheWindowEndsABakeAndHidesAProductionRendersWindow) {
    const int passes = screen.connected() ? 100000 : 8;
    saveScene("plane.vxs", {"createPlane(\"Plane\", 40)",
                            "createStandardMaterial(\"Plane\", [1, 1, 1], \"" VELMIX_SAMPLES_DIR
                            "/envlit/checker.png\")",
                            "createOmniLight(\"Lamp\", [1, 1, 1], 1)", "moveNode(\"Lamp\", [0, 0, 30])",
                            "createCamera(\"Cam\", 0.8)", "moveNode(\"Cam\", [0, -80, 20])",
                            "lookAt(\"Cam\", [0, 0, 0])", "setRenderSize(160, 120)",
                            "setRendererParameter(\"progressive.passLimit\", \"" + std::to_string(passes) + "\")"});
    ASSERT_TRUE(Io::createDirs(FilePath(String::fromUtf8(path("baked")))));
    const std::string scene = std::string(VELMIX_FAKEHOSTCMD_EXE) + " " + shellQuoted(path("plane.vxs"));
    const struct {
        const char* name;
        std::string arguments;
        bool bake;
    } rows[] = {
        {"bake",
         " -bake:Plane -w:64 -h:64 -bakeOutput:" + shellQuoted(path("baked")) +
             " -bakeElement:Velmix_Beauty=lit.exr -v:1",
         true},
        {"production render", " -o:" + shellQuoted(path("frame.exr")) + " -camera:Cam -v:1", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const StartedProgram program = start(scene + row.arguments);
        ASSERT_GT(program.pid, 0);
        const EndsTheProgram end{program};
        if (screen.connected()) {
            const Window window = waitForDrawnWindow(program);
            ASSERT_NE(window, 0u);
            screen.close(window);
            EXPECT_TRUE(waitUntil([&] { return screen.find(program.pid) == 0; }, std::chrono::seconds(30)))
                << "the window stays after the close request";
            if (!row.bake) {
                // The render goes on without its window.
                const int before = lastPass(program.output());
                EXPECT_TRUE(
                    waitUntil([&] { return lastPass(program.output()) > before + 1; }, std::chrono::seconds(60)))
                    << program.output();
                EXPECT_EQ(program.output().find("Frame 0 rendered"), std::string::npos);
                kill(program.pid, SIGTERM);
                finishProgram(program, std::chrono::seconds(60));
                continue;
            }
        }
        const ProgramRun run = finishProgram(program, std::chrono::seconds(120));
        const bool ended = screen.connected() && row.bake;
        EXPECT_EQ(run.code, ended ? 1 : 0) << run.output;
        EXPECT_EQ(run.output.find("did not bake the node Plane") != std::string::npos, ended) << run.output;
        if (row.bake) {
            EXPECT_EQ(Io::fileExists(FilePath(String::fromUtf8(path("baked/lit.exr")))), !ended);
            EXPECT_EQ(run.output.find("Baked Plane") != std::string::npos, !ended) << run.output;
            if (ended) {
                EXPECT_LT(lastPass(run.output), passes);
            }
        }
    }
}

// An interactive session renders at the render size: the window's own first sizes restart
// nothing. The user's resize restarts it at the window's size (the output's shape fitted in), and
// the steps go on in the restarted session.
TEST_F(HostProgramWindowTest, AResizeOfTheWindowRestartsAnInteractiveSessionWhoseStepsGoOn) {
    // A wide shape, narrowed by the user. The first run lasts some seconds in every build (fewer
    // passes where a pass is dearer), so that the window is drawn and resized while it renders;
    // the restarted run takes as many passes again, which a machine busy with every test program
    // at once renders at a few dozen a second.
    const int passes = screen.connected() ? 1000 / BUILD_SLOWDOWN : 8;
    saveBoxAndBall("scene.vxs", 640, 40, "interactive.passLimit", passes);
    const StartedProgram program =
        start(std::string(VELMIX_FAKEHOST_EXE) + plugins() + " --open " + shellQuoted(path("scene.vxs")) +
              " --view-camera Cam --interactive " + shellQuoted("wait; image " + path("run.exr") + "; stop"));
    ASSERT_GT(program.pid, 0);
    const EndsTheProgram end{program};
    if (screen.connected()) {
        const Window window = waitForDrawnWindow(program);
        ASSERT_NE(window, 0u);
        EXPECT_NE(screen.find(program.pid, std::string(VFB_TITLE) + " (640\u00d740px"), 0u) << "not at the render size";
        EXPECT_TRUE(waitUntil([&] { return screen.grab(window).stopButton().first >= 0; }))
            << "no Stop button in the toolbar";
        screen.resize(window, 520, 536);
    }
    const ProgramRun run = finishProgram(program, std::chrono::seconds(300));
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("Interactive session ended after 1 runs"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("cannot be started"), std::string::npos) << run.output;
    const Image image(FilePath(String::fromUtf8(path("run.exr"))), ImageFormat::FROM_FILE_NAME);
    const int width = image.descriptor().width, height = image.descriptor().height;
    if (screen.connected()) {
        // The narrower pane, with the output's shape.
        EXPECT_LT(width, 600);
        EXPECT_NEAR(float(width) / float(height), 16.f, 0.5f);
    } else {
        EXPECT_EQ(width, 640);
        EXPECT_EQ(height, 40);
    }
}

} // namespace
} // namespace Velmix
