// The built program with its window, on a display (the cases named ...WindowTest run under a
// virtual one): the user's close box is sent through the X server as a window manager sends it,
// and the toolbar's buttons get real pointer events (XTest). Without a display every case runs its
// command as a user without one does: the program renders as a silent run and says so.

#include "base/image/Image.h"
#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "base/platform/gui/XWindows.h"
#include "standalone/ProgramTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>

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
        Testing::askToClose(m_display, window);
    }

    /// The shown top-level windows.
    int shownWindowCount() {
        Window root = DefaultRootWindow(m_display);
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        int shown = 0;
        if (XQueryTree(m_display, root, &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count; ++i) {
                XWindowAttributes attributes;
                shown += XGetWindowAttributes(m_display, children[i], &attributes) &&
                         attributes.map_state == IsViewable;
            }
        }
        if (children) {
            XFree(children);
        }
        return shown;
    }

    /// The window's place and size on the screen.
    XWindowAttributes geometry(Window window) {
        XWindowAttributes attributes{};
        XGetWindowAttributes(m_display, window, &attributes);
        return attributes;
    }

    void resize(Window window, int width, int height) { Testing::resizeWindow(m_display, window, width, height); }

    /// The middle of the pixels of the window's top rows (the menu and the toolbar) whose colour
    /// passes test, in the window's coordinates; (-1, -1) for none. A toolbar button is found by
    /// its icon: Stop's red square, Render's green triangle (once it is enabled).
    template <typename Test>
    std::pair<int, int> findInToolbar(Window window, Test test) {
        const XWindowAttributes attributes = geometry(window);
        const int rows = std::min(attributes.height, 120);
        XImage* image =
            XGetImage(m_display, window, 0, 0, unsigned(attributes.width), unsigned(rows), AllPlanes, ZPixmap);
        if (!image) {
            return {-1, -1};
        }
        long sx = 0;
        long sy = 0;
        long n = 0;
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < attributes.width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                if (test(int((p & image->red_mask) >> 16), int((p & image->green_mask) >> 8),
                         int(p & image->blue_mask))) {
                    sx += x;
                    sy += y;
                    ++n;
                }
            }
        }
        XDestroyImage(image);
        return n < 20 ? std::pair<int, int>{-1, -1} : std::pair<int, int>{int(sx / n), int(sy / n)};
    }

    /// A real pointer press at a point of the window, released after holdMs at the point moved by
    /// (dx, dy): a click, or a held dropdown button's item chosen.
    void press(Window window, int x, int y, int holdMs = 60, int dx = 0, int dy = 0) {
        Testing::pressPointer(m_display, window, x, y, holdMs, dx, dy);
    }

    bool hasXTest() {
        int event = 0;
        int error = 0;
        int major = 0;
        int minor = 0;
        return XTestQueryExtension(m_display, &event, &error, &major, &minor);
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

// The toolbar's icons: Stop's red square while a render runs, Render's green triangle while none
// does.
bool stopRed(int r, int g, int b) {
    return r > 180 && g < 80 && b < 80;
}
bool renderGreen(int r, int g, int b) {
    return g > 150 && r < 110 && b < 110;
}

// Kills a run that a failed assertion left behind, so that it does not outlive the case.
struct EndedWithTheCase {
    const Testing::RunningProgram& running;
    ~EndedWithTheCase() {
        if (running.pid > 0 && waitpid(running.pid, nullptr, WNOHANG) == 0) {
            kill(running.pid, SIGKILL);
            waitpid(running.pid, nullptr, 0);
        }
    }
};

// How far below a dropdown button its first item lies: the toolbar's button height.
constexpr int ITEM_STEP = 24;

class VelmixWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (x.connected() && !x.hasXTest()) {
            GTEST_SKIP() << "the display has no XTest extension";
        }
    }

    /// Without a display: the run of args renders silently, says so and writes the outputs. Whether
    /// there was no display (the case then ends).
    bool ranWithoutDisplay(const std::vector<std::string>& args, std::initializer_list<const char16_t*> outputs) {
        if (x.connected()) {
            return false;
        }
        const Testing::ProgramResult result = runVelmix(args, dir.path());
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out.find("No display: rendering without the frame-buffer window, as with -silent"),
                  std::string::npos)
            << result.out;
        for (const char16_t* output : outputs) {
            EXPECT_TRUE(Io::fileExists(dir / output)) << FilePath(output).genericStr().toUtf8();
        }
        return true;
    }

    /// Cancels the running render through the Stop button's item column (held, then released over
    /// its item "Cancel"); false when the Stop button is not to be seen.
    bool cancel(Window window) {
        const std::pair<int, int> at = toolbarIcon(window, stopRed);
        if (at.first < 0) {
            return false;
        }
        x.press(window, at.first, at.second, 500, 0, ITEM_STEP);
        return true;
    }

    /// Where the toolbar shows the icon, once it is painted; (-1, -1) when it never is.
    template <typename Test>
    std::pair<int, int> toolbarIcon(Window window, Test test) {
        std::pair<int, int> at{-1, -1};
        waitForWindow([&] { return (at = x.findInToolbar(window, test)).first >= 0; }, std::chrono::seconds(30));
        return at;
    }

    /// Clicks Render (once no render runs); false when it is not to be seen.
    bool clickRender(Window window) {
        const std::pair<int, int> at = toolbarIcon(window, renderGreen);
        if (at.first < 0) {
            return false;
        }
        x.press(window, at.first, at.second);
        return true;
    }

    int count(const std::string& text) const {
        const std::string out = stdoutSoFar();
        int n = 0;
        for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) {
            ++n;
        }
        return n;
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
    if (ranWithoutDisplay({CORNELL, "-c", "small.conf", "-oR", "window.exr", "-o", "window.png"},
                          {u"window.exr", u"window.png"})) {
        return;
    }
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
    // The EXRs' pixels are the same; their headers carry each render's own time and speed.
    const Image windowExr(dir / u"window.exr", ImageFormat::FROM_FILE_NAME);
    const Image silentExr(dir / u"silent.exr", ImageFormat::FROM_FILE_NAME);
    ASSERT_EQ(windowExr.descriptor().width, silentExr.descriptor().width);
    ASSERT_EQ(windowExr.descriptor().height, silentExr.descriptor().height);
    int differing = 0;
    for (int y = 0; y < silentExr.descriptor().height; ++y) {
        for (int x = 0; x < silentExr.descriptor().width; ++x) {
            const Rgb a = windowExr.getRgba(x, y);
            const Rgb b = silentExr.getRgba(x, y);
            differing += a.r() != b.r() || a.g() != b.g() || a.b() != b.b() || a.alpha() != b.alpha();
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST_F(VelmixWindowTest, ClosingTheWindowDuringTheRenderStopsItAndStillWritesTheOutputs) {
    writeConf(6);
    if (ranWithoutDisplay({CORNELL, "-c", "small.conf", "-o", "stopped.png"}, {u"stopped.png"})) {
        return;
    }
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

    void writePack(int passes) {
        const std::string conf = "int image.width = 48\nint image.height = 36\nint progressive.passLimit = " +
                                 std::to_string(passes) +
                                 "\nint progressive.timeLimit = 0\nint system.numThreads = 2\n"
                                 "int system.vfbUpdateInterval = 100\n";
        Testing::writeBytes(dir / u"bench.pack",
                            Testing::samplePack(FilePath(u"" VELMIX_SOURCE_DIR "/samples/cornell"), "cornell.scn", conf));
    }
    Testing::RunningProgram startBenchmark(int passes) {
        writePack(passes);
        return startVelmix({"bench.pack"}, dir.path(), 0, true);
    }
    /// Without a display: the benchmark renders silently, says so and prints its result, which no
    /// dialog waits on. Whether there was no display (the case then ends).
    bool benchmarkedWithoutDisplay() {
        if (x.connected()) {
            return false;
        }
        writePack(4);
        const Testing::ProgramResult result = runVelmix({"bench.pack"}, dir.path());
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out.find("No display: rendering without the frame-buffer window"), std::string::npos);
        EXPECT_NE(result.out.find("Velmix 1.3 Benchmark Finished\nPLX Scene 4 passes"), std::string::npos)
            << result.out;
        return true;
    }
    std::string stderrSoFar() const { return readBytes(dir / u".velmix-stderr"); }
};

// The window of a benchmark run is titled with the benchmark's name and its size.
const char* const BENCHMARK_VFB_TITLE = "Velmix 1.3 Benchmark (";
const char* const RESULT_TITLE = "Velmix 1.3 Benchmark Result";

TEST_F(VelmixBenchmarkWindowTest, TheResultOpensWhenTheRenderEndsByItselfWithTheWindowStillOpen) {
    if (benchmarkedWithoutDisplay()) {
        return;
    }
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
    if (benchmarkedWithoutDisplay()) {
        return;
    }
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

TEST_F(VelmixWindowTest, ACancelDropsTheOutputsOfItsOwnRenderOnly) {
    // Cancelled and closed: no output, and the run says which were not written. Cancelled, then
    // rendered again to the end and closed: the outputs of that render are written.
    struct Case {
        const char* name;
        bool renderAgain;
    } cases[] = {{"cancelled", false}, {"rendered again", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Io::removeFile(dir / u"c.png");
        writeConf(6);
        if (ranWithoutDisplay({CORNELL, "-c", "small.conf", "-o", "c.png"}, {u"c.png"})) {
            return;
        }
        writeConf(c.renderAgain ? 60 : 1000000);
        const Testing::RunningProgram running =
            startVelmix({CORNELL, "-c", "small.conf", "-o", "c.png"}, dir.path(), 0, true);
        const EndedWithTheCase ended{running};
        Window window = 0;
        ASSERT_TRUE(waitForWindow([&] { return (window = x.find(VFB_TITLE)) != 0; })) << stdoutSoFar();
        ASSERT_TRUE(waitForWindow([&] { return stdoutSoFar().find("Pass ") != std::string::npos; }));
        ASSERT_TRUE(cancel(window)) << "no Stop button in the toolbar";
        ASSERT_TRUE(waitForWindow([&] { return count("Rendering took ") == 1; })) << stdoutSoFar();
        EXPECT_EQ(count("Pass 60/60"), 0) << "the render ended before the cancel reached it";
        if (c.renderAgain) {
            ASSERT_TRUE(clickRender(window)) << "no enabled Render button in the toolbar";
            ASSERT_TRUE(waitForWindow([&] { return count("Rendering took ") == 2; })) << stdoutSoFar();
        }
        x.close(window);
        const Testing::ProgramResult result = finishVelmixWhileWorking(running, std::chrono::seconds(60));
        ASSERT_FALSE(result.hung);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const std::string notWritten = "The render was cancelled: the outputs 'c.png' were not written";
        if (c.renderAgain) {
            EXPECT_TRUE(Io::fileExists(dir / u"c.png")) << result.out;
            EXPECT_NE(result.out.find("Wrote 'c.png'"), std::string::npos) << result.out;
            EXPECT_EQ(result.out.find(notWritten), std::string::npos);
        } else {
            EXPECT_FALSE(Io::fileExists(dir / u"c.png"));
            EXPECT_NE(result.out.find(notWritten), std::string::npos) << result.out;
        }
    }
}

TEST_F(VelmixWindowTest, ASignalEndsTheRunWhateverDialogOfTheWindowIsOpen) {
    // The dialog the toolbar's Save and Erase open; the signal stops the render as without a
    // dialog, the outputs are written and the program ends at once.
    struct Case {
        const char* button;
        // The button's middle from the window's left edge: Save is the first button, Erase the
        // fifth (each 73 pixels and a gap of one).
        int x;
        int signal;
        int exitCode;
    } cases[] = {{"Save", 37, SIGTERM, 143}, {"Erase", 4 * 74 + 37, SIGINT, 130}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        Io::removeFile(dir / u"s.png");
        writeConf(6);
        if (ranWithoutDisplay({CORNELL, "-c", "small.conf", "-o", "s.png"}, {u"s.png"})) {
            return;
        }
        writeConf(1000000);
        const Testing::RunningProgram running =
            startVelmix({CORNELL, "-c", "small.conf", "-o", "s.png"}, dir.path(), 0, true);
        const EndedWithTheCase ended{running};
        Window window = 0;
        ASSERT_TRUE(waitForWindow([&] { return (window = x.find(VFB_TITLE)) != 0; })) << stdoutSoFar();
        ASSERT_TRUE(waitForWindow([&] { return stdoutSoFar().find("Pass ") != std::string::npos; }));
        const int toolbarY = toolbarIcon(window, stopRed).second;
        ASSERT_GE(toolbarY, 0) << "no toolbar to be seen";
        x.press(window, c.x, toolbarY);
        ASSERT_TRUE(waitForWindow([&] { return x.shownWindowCount() >= 2; }, std::chrono::seconds(30)))
            << "no dialog opened";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(running.pid, c.signal);
        const Testing::ProgramResult result = finishVelmix(running, std::chrono::seconds(30));
        ASSERT_FALSE(result.hung) << "the dialog kept the program";
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_TRUE(Io::fileExists(dir / u"s.png")) << result.out << result.err;
        EXPECT_TRUE(waitForWindow([&] { return x.shownWindowCount() == 0; }, std::chrono::seconds(10)));
    }
}

TEST_F(VelmixWindowTest, WarningsOfTheStartShowInTheErrorWindowOnceTheWindowOpens) {
    // A settings line that is not applied and an ignored argument, both before the window exists.
    writeConf(6);
    std::ofstream((dir / u"bad.conf").nativeUtf8()) << "int progressive.passLimit = -3\n";
    const std::vector<std::string> args = {CORNELL, "-c", "small.conf", "-c", "bad.conf", "-o", "w.png", "stray"};
    if (!x.connected()) {
        const Testing::ProgramResult result = runVelmix(args, dir.path());
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.err.find("progressive.passLimit"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("Ignored argument 'stray'"), std::string::npos) << result.err;
        EXPECT_TRUE(Io::fileExists(dir / u"w.png"));
        return;
    }
    const Testing::RunningProgram running = startVelmix(args, dir.path(), 0, true);
    const EndedWithTheCase ended{running};
    Window window = 0;
    ASSERT_TRUE(waitForWindow([&] { return (window = x.find(VFB_TITLE)) != 0; })) << stdoutSoFar();
    EXPECT_TRUE(waitForWindow([&] { return x.find("Velmix Error Message") != 0; }, std::chrono::seconds(30)))
        << "the warnings of the start did not reach the error window";
    x.close(window);
    const Testing::ProgramResult result = finishVelmixWhileWorking(running, std::chrono::seconds(60));
    ASSERT_FALSE(result.hung);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("Ignored argument 'stray'"), std::string::npos) << result.err;
}

TEST_F(VelmixWindowTest, WithoutArgumentsTheSceneIsAskedForAndACancelledChooserRendersExportScn) {
    // export.scn of the current folder: the Cornell box with the small settings.
    std::string scene = readBytes(FilePath(u"" VELMIX_SOURCE_DIR "/samples/cornell/cornell.scn"));
    const std::string conf = "<confFile>cornell.conf</confFile>";
    ASSERT_NE(scene.find(conf), std::string::npos);
    scene.replace(scene.find(conf), conf.size(), "<confFile>small.conf</confFile>");
    Testing::writeBytes(dir / u"export.scn", scene);
    ASSERT_TRUE(Io::copyFile(FilePath(u"" VELMIX_SOURCE_DIR "/samples/cornell/cornell.mtl"), dir / u"cornell.mtl"));
    std::filesystem::create_directory_symlink(VELMIX_SOURCE_DIR "/samples/cornell/geometry",
                                              (dir / u"geometry").nativeUtf8());
    writeConf(6);
    // In place of the sample's own settings: its light by path tracing alone.
    std::ofstream((dir / u"small.conf").nativeUtf8(), std::ios::app)
        << "int shading.primarySolver = 0\nint shading.secondarySolver = 0\n";
    if (!x.connected()) {
        const Testing::ProgramResult result = runVelmix({}, dir.path());
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out.find("Rendering took "), std::string::npos) << result.out;
        return;
    }
    const Testing::RunningProgram running = startVelmix({}, dir.path(), 0, true);
    const EndedWithTheCase ended{running};
    Window chooser = 0;
    ASSERT_TRUE(waitForWindow([&] { return (chooser = x.find("Select Velmix scene to render...")) != 0; }))
        << stdoutSoFar();
    x.close(chooser);
    Window window = 0;
    ASSERT_TRUE(waitForWindow([&] { return (window = x.find(VFB_TITLE)) != 0; })) << stdoutSoFar();
    ASSERT_TRUE(waitForWindow([&] { return stdoutSoFar().find("Rendering took ") != std::string::npos; }));
    x.close(window);
    const Testing::ProgramResult result = finishVelmixWhileWorking(running, std::chrono::seconds(60));
    ASSERT_FALSE(result.hung);
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

TEST_F(VelmixWindowTest, NarrowedTheToolbarWrapsAndStopAndRenderStayReachable) {
    writeConf(6);
    if (ranWithoutDisplay({CORNELL, "-c", "small.conf", "-o", "n.png"}, {u"n.png"})) {
        return;
    }
    writeConf(1000000);
    const Testing::RunningProgram running = startVelmix({CORNELL, "-c", "small.conf", "-o", "n.png"}, dir.path(), 0, true);
    const EndedWithTheCase ended{running};
    Window window = 0;
    ASSERT_TRUE(waitForWindow([&] { return (window = x.find(VFB_TITLE)) != 0; })) << stdoutSoFar();
    ASSERT_TRUE(waitForWindow([&] { return stdoutSoFar().find("Pass ") != std::string::npos; }));
    x.resize(window, 500, 300);
    ASSERT_TRUE(waitForWindow([&] { return x.geometry(window).width <= 500; }, std::chrono::seconds(30)))
        << "the window keeps its width " << x.geometry(window).width;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Stop is seen (and works) inside the narrowed window; so is Render once the render ended.
    ASSERT_TRUE(cancel(window)) << "no Stop button in the narrowed window";
    ASSERT_TRUE(waitForWindow([&] { return count("Rendering took ") == 1; })) << stdoutSoFar();
    ASSERT_TRUE(clickRender(window)) << "no Render button in the narrowed window";
    ASSERT_TRUE(waitForWindow([&] { return count("Pass 1/") == 2; })) << stdoutSoFar();
    x.close(window);
    const Testing::ProgramResult result = finishVelmixWhileWorking(running, std::chrono::seconds(60));
    ASSERT_FALSE(result.hung);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(Io::fileExists(dir / u"n.png"));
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
