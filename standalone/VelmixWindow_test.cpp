// The built program with its window, on a display (the cases named ...WindowTest run under a
// virtual one): the user's close box is sent through the X server as a window manager sends it.
// Without a display the program renders as a silent run and says so.

#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "base/platform/gui/XWindows.h"
#include "standalone/ProgramTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace Velmix {
namespace {

using Testing::finishVelmix;
using Testing::finishVelmixWhileWorking;
using Testing::readBytes;
using Testing::runVelmix;
using Testing::startVelmix;

const std::string CORNELL = VELMIX_SOURCE_DIR "/samples/cornell/cornell.scn";
const char* const VFB_TITLE = "Velmix Virtual Frame Buffer";

// The X server's view of the program's windows, over a connection of this process.
class XServer {
public:
    XServer() : m_display(XOpenDisplay(nullptr)) {}
    ~XServer() {
        if (m_display) {
            XCloseDisplay(m_display);
        }
    }
    bool connected() const { return m_display != nullptr; }

    /// The shown top-level window whose title starts with prefix; 0 for none.
    Window find(const char* prefix) { return Testing::findShownWindow(m_display, prefix); }

    /// Asks the window to close as a window manager does for its close box.
    void close(Window window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, window, False, NoEventMask, &event);
        XFlush(m_display);
    }

    /// Calls visit (r, g, b) for every pixel of the window's middle, where the image is drawn: the
    /// left three quarters of the width and the middle half of the height (the menu and the
    /// toolbar above, the sidebar on the right hold coloured icons and changing figures).
    template <typename Visit>
    void forEachImagePixel(Window window, Visit visit) {
        XWindowAttributes attributes;
        XGetWindowAttributes(m_display, window, &attributes);
        XImage* image = XGetImage(m_display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                                  AllPlanes, ZPixmap);
        if (!image) {
            return;
        }
        for (int y = attributes.height / 4; y < attributes.height * 3 / 4; ++y) {
            for (int x = 0; x < attributes.width * 3 / 4; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                visit(int((p & image->red_mask) >> 16), int((p & image->green_mask) >> 8), int(p & image->blue_mask));
            }
        }
        XDestroyImage(image);
    }

    /// Counts the pixels of the window's middle whose colour passes test.
    template <typename Test>
    int countPixels(Window window, Test test) {
        int n = 0;
        forEachImagePixel(window, [&](int r, int g, int b) { n += test(r, g, b); });
        return n;
    }

    /// A digest of what the window's middle shows.
    std::uint64_t imageDigest(Window window) {
        std::uint64_t h = 1469598103934665603ull;
        forEachImagePixel(window, [&](int r, int g, int b) {
            h = (h ^ std::uint64_t(r << 16 | g << 8 | b)) * 1099511628211ull;
        });
        return h;
    }

private:
    Display* m_display;
};

// Waits until the condition holds or the time runs out, looking at the display every 50 ms. The
// limit is the release build's: Testing::waitFor allows the sanitizer builds proportionally more.
template <typename Condition>
bool waitForWindow(Condition condition, std::chrono::seconds limit = std::chrono::seconds(120)) {
    return Testing::waitFor(condition, limit, std::chrono::milliseconds(50));
}

class VelmixWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!x.connected()) {
            GTEST_SKIP() << "no display";
        }
    }
    // A small Cornell box without the render stamp (which carries the time), on one render thread
    // (with more, which worker draws which samples varies between runs, and so do the last bits
    // of the noise), ended by its passes alone: the sample's time limit would end a slow build's
    // window run earlier than its silent run.
    void writeConf(int passes) {
        std::ofstream((dir / u"small.conf").nativeUtf8())
            << "int image.width = 96\nint image.height = 72\nint progressive.passLimit = " << passes
            << "\nint progressive.timeLimit = 0\nbool renderstamp.use = false\nint system.vfbUpdateInterval = 100"
               "\nint system.numThreads = 1\n";
    }
    std::string stdoutSoFar() const { return readBytes(dir / u".velmix-stdout"); }

    TestDirectory dir;
    XServer x;
};

TEST_F(VelmixWindowTest, TheWindowShowsTheRenderAndTheSavedImagesAreASilentRunsOnes) {
    writeConf(6);
    const Testing::ProgramResult silent =
        runVelmix({CORNELL, "-silent", "-c", "small.conf", "-oR", "silent.exr", "-o", "silent.png"}, dir.path());
    ASSERT_EQ(silent.exitCode, 0) << silent.err;

    const Testing::RunningProgram running =
        startVelmix({CORNELL, "-c", "small.conf", "-oR", "window.exr", "-o", "window.png"}, dir.path(), 0, true);
    Window window = 0;
    ASSERT_TRUE(waitForWindow([&] { return (window = x.find(VFB_TITLE)) != 0; })) << stdoutSoFar();
    // The render ends; the window stays for the user to look at.
    ASSERT_TRUE(waitForWindow([&] { return stdoutSoFar().find("Rendering took ") != std::string::npos; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_NE(x.find(VFB_TITLE), 0u);
    EXPECT_FALSE(Io::fileExists(dir / u"window.png"));
    // What the window shows is the render: the box's red and (olive) green walls.
    EXPECT_GT(x.countPixels(window, [](int r, int g, int b) { return r > g + 60 && r > b + 60; }), 50);
    EXPECT_GT(x.countPixels(window, [](int r, int g, int b) { return g > r + 8 && g > b + 40; }), 50);

    x.close(window);
    const Testing::ProgramResult result = finishVelmixWhileWorking(running, std::chrono::seconds(60));
    ASSERT_FALSE(result.hung);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.find("No display"), std::string::npos);
    const std::string png = readBytes(dir / u"window.png");
    EXPECT_FALSE(png.empty());
    EXPECT_TRUE(png == readBytes(dir / u"silent.png"));
    EXPECT_TRUE(readBytes(dir / u"window.exr") == readBytes(dir / u"silent.exr"));
}

TEST_F(VelmixWindowTest, ClosingTheWindowDuringTheRenderStopsItAndStillWritesTheOutputs) {
    writeConf(1000000);
    const Testing::RunningProgram running =
        startVelmix({CORNELL, "-c", "small.conf", "-o", "stopped.png"}, dir.path(), 0, true);
    Window window = 0;
    ASSERT_TRUE(waitForWindow([&] { return (window = x.find(VFB_TITLE)) != 0; })) << stdoutSoFar();
    ASSERT_TRUE(waitForWindow([&] { return stdoutSoFar().find("Pass ") != std::string::npos; }));
    // The window is refreshed while the render runs: the image changes as passes complete (more
    // than once: the first paint after the window appears changes it too).
    std::uint64_t shown = x.imageDigest(window);
    int changes = 0;
    EXPECT_TRUE(waitForWindow(
        [&] {
            const std::uint64_t now = x.imageDigest(window);
            changes += now != shown;
            shown = now;
            return changes >= 3;
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(stdoutSoFar().find("Rendering took "), std::string::npos);
    x.close(window);
    const Testing::ProgramResult result = finishVelmixWhileWorking(running, std::chrono::seconds(60));
    ASSERT_FALSE(result.hung);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("Rendering took "), std::string::npos);
    EXPECT_TRUE(Io::fileExists(dir / u"stopped.png"));
}

/// A benchmark run: the Cornell box packed with its settings, a leaderboard-free configuration.
class VelmixBenchmarkWindowTest : public VelmixWindowTest {
protected:
    void SetUp() override {
        VelmixWindowTest::SetUp();
        ::setenv("XDG_CONFIG_HOME", (dir / u"config").nativeUtf8().c_str(), 1);
    }
    void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }

    Testing::RunningProgram startBenchmark(int passes) {
        const std::string conf = "int image.width = 48\nint image.height = 36\nint progressive.passLimit = " +
                                 std::to_string(passes) +
                                 "\nint progressive.timeLimit = 0\nint system.numThreads = 2\n"
                                 "int system.vfbUpdateInterval = 100\n";
        Testing::writeBytes(dir / u"bench.pack",
                            Testing::samplePack(FilePath(u"" VELMIX_SOURCE_DIR "/samples/cornell"), "cornell.scn", conf));
        return startVelmix({"bench.pack"}, dir.path(), 0, true);
    }
    std::string stderrSoFar() const { return readBytes(dir / u".velmix-stderr"); }
};

// The window of a benchmark run is titled with the benchmark's name and its size.
const char* const BENCHMARK_VFB_TITLE = "Velmix 1.3 Benchmark (";
const char* const RESULT_TITLE = "Velmix 1.3 Benchmark Result";

TEST_F(VelmixBenchmarkWindowTest, TheResultOpensWhenTheRenderEndsByItselfWithTheWindowStillOpen) {
    const Testing::RunningProgram running = startBenchmark(4);
    Window window = 0;
    ASSERT_TRUE(waitForWindow([&] { return (window = x.find(BENCHMARK_VFB_TITLE)) != 0; })) << stdoutSoFar();
    Window result = 0;
    // The render's end counts the program's processor time, which a loaded machine does not stretch.
    ASSERT_TRUE(Testing::waitWhileWorking(running.pid, [&] { return (result = x.find(RESULT_TITLE)) != 0; },
                                          std::chrono::seconds(120)))
        << stdoutSoFar();
    EXPECT_NE(x.find(BENCHMARK_VFB_TITLE), 0u) << "the render's window stays open under the result";
    // The window and the dialog raise no toolkit assertion (it would show in the error window).
    EXPECT_EQ(x.find("Velmix Error Message"), 0u);
    EXPECT_NE(stdoutSoFar().find("Velmix 1.3 Benchmark Finished\nPLX Scene 4 passes"), std::string::npos)
        << stdoutSoFar();
    x.close(result);
    ASSERT_TRUE(waitForWindow([&] { return x.find(RESULT_TITLE) == 0; }, std::chrono::seconds(30)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_NE(x.find(BENCHMARK_VFB_TITLE), 0u) << "closing the result leaves the window for inspection";
    x.close(window);
    const Testing::ProgramResult finished = finishVelmixWhileWorking(running, std::chrono::seconds(60));
    ASSERT_FALSE(finished.hung);
    EXPECT_EQ(finished.exitCode, 0) << finished.err;
    EXPECT_EQ(finished.out.find("Benchmark Finished"), finished.out.rfind("Benchmark Finished")) << "shown once";
}

TEST_F(VelmixBenchmarkWindowTest, ABenchmarkClosedDuringItsRenderShowsNoResult) {
    const Testing::RunningProgram running = startBenchmark(1000000);
    Window window = 0;
    ASSERT_TRUE(waitForWindow([&] { return (window = x.find(BENCHMARK_VFB_TITLE)) != 0; })) << stdoutSoFar();
    ASSERT_TRUE(waitForWindow([&] { return stdoutSoFar().find("Pass ") != std::string::npos; })) << stdoutSoFar();
    x.close(window);
    const Testing::ProgramResult finished = finishVelmixWhileWorking(running, std::chrono::seconds(60));
    ASSERT_FALSE(finished.hung) << "a result dialog waits for the user";
    EXPECT_EQ(finished.exitCode, 0) << finished.err;
    EXPECT_EQ(finished.out.find("Benchmark Finished"), std::string::npos) << finished.out;
}

TEST(VelmixNoDisplay, WithoutADisplayTheRunIsSilentAndSaysSo) {
    TestDirectory dir;
    std::ofstream((dir / u"small.conf").nativeUtf8()) << "int image.width = 24\nint image.height = 16\n"
                                                       << "int progressive.passLimit = 1\n";
    // No DISPLAY at all, and one that names a server nobody runs (the toolkit cannot start).
    const char* const displays[] = {nullptr, ":59999"};
    const char* const previous = std::getenv("DISPLAY");
    const std::string kept = previous ? previous : "";
    for (const char* display : displays) {
        SCOPED_TRACE(display ? display : "none");
        Io::removeFile(dir / u"out.png");
        if (display) {
            setenv("DISPLAY", display, 1);
        }
        const Testing::ProgramResult result =
            finishVelmix(startVelmix({CORNELL, "-c", "small.conf", "-o", "out.png"}, dir.path(), 0, display != nullptr),
                         std::chrono::seconds(300));
        if (previous) {
            setenv("DISPLAY", kept.c_str(), 1);
        } else {
            unsetenv("DISPLAY");
        }
        ASSERT_FALSE(result.hung);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out.find("No display: rendering without the frame-buffer window, as with -silent"),
                  std::string::npos);
        EXPECT_TRUE(Io::fileExists(dir / u"out.png"));
    }
}

} // namespace
} // namespace Velmix
