// The windows a render shows its frame buffer in: the host's bitmap window through its bitmap
// (which the host may delete at any time) and the docked panel that paints the frame buffer into
// a viewport, with its placeholder texts and its click and resize requests.

#include "base/image/Image.h"
#include "base/io/TestDirectory.h"
#include "base/system/TestTiming.h"
#include "core/api/FrameShape.h"
#include "core/api/ICore.h"
#include "core/api/IFrameBuffer.h"
#include "core/api/IStats.h"
#include "core/api/SettingIds.h"
#include "host/materials/Bitmap.h"
#include "host/objects/HostText.h"
#include "host/ui/HostWindows.h"
#include "hostplugin/maxApi/VelmixFpTest.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/testing/ProgramRun.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/testing/TestScenes.h"
#include "hostplugin/velmixApi/FbWindow.h"
#include "hostplugin/velmixApi/PendingRenderRequests.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostplugin/velmixApi/RenderRecord.h"

#include <cmath>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace Velmix {
namespace {

using namespace Testing;

class FbWindowTest : public RendererFixture {
public:
    /// Renders the background (0.2, 0.4, 0.6) at 16 x 12 into the main frame buffer.
    void renderBackground() {
        renderer = makeRenderer();
        renderer->settings().set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(1));
        host->SetBackGround(0, Host::Point3(0.2f, 0.4f, 0.6f));
        host->SetRendWidth(16);
        host->SetRendHeight(12);
        addCamera(*host, u"Cam", Host::Point3(0, -50, 0), Host::Point3(0, 0, 0));
        ASSERT_TRUE(host->RenderOneFrame(0, host->GetINodeByName(u"Cam")));
    }
    IFrameBuffer* frameBuffer() { return MaxEnvironment::get()->mainFrameBuffer(); }
    /// The frame the rendered frame buffer holds, with the region given (zero area: the whole
    /// frame), as the frame routine hands it to a window.
    FrameShape frameOf(PixelRect region = PixelRect()) {
        FrameShape frame;
        frame.resolution = frameBuffer()->getSize();
        frame.region = region.hasZeroArea() ? PixelRect(0, 0, frame.resolution.x, frame.resolution.y) : region;
        frame.colorMapping = frameBuffer()->getColorMapping();
        return frame;
    }
    /// The texts painted on the panel.
    std::vector<std::string> texts(Host::HWND panel) {
        std::vector<std::string> out;
        for (const Host::HostSurface::Text& text : Host::HostWindowSurface(panel)->texts) {
            out.push_back(Host::fromHost(text.text).toUtf8());
        }
        return out;
    }
    Host::HWND paintPanel(int width, int height) {
        Host::HWND panel = host->openExtendedView(u"Velmix Interactive", width, height);
        Host::InvalidateHostWindow(panel, true);
        Host::UpdateHostWindow(panel);
        return panel;
    }

    VelmixMax* renderer = nullptr;
};

// A panel of the frame's size shows the image under the title; a wider one adds black bars; one
// larger both ways, or one without a frame buffer, shows a placeholder text.
TEST_F(FbWindowTest, TheDockedPanelShowsTheFrameOnlyWhenItFitsAndOtherwiseSaysWhy) {
    renderBackground();
    // The panel shows what a render starts after it was opened.
    paintPanel(16, 12);
    DockedFbWindow window(frameBuffer());
    RenderParams params;
    window.onRenderStart(params, renderer->settings(), nullptr, frameOf());
    const std::uint8_t blue = std::uint8_t(std::lround(std::pow(0.6f, 1.f / 2.2f) * 255.f));
    struct Case {
        int width, height;
        int barColumn;
        const char* text;
    } cases[] = {
        {16, 12, -1, "Velmix Interactive rendering"},
        {24, 12, 3, "Velmix Interactive rendering"},
        {24, 20, -1, "[waiting for render/resize]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Host::HWND panel = paintPanel(c.width, c.height);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(texts(panel), std::vector<std::string>{c.text});
        const Host::HostSurface& surface = *Host::HostWindowSurface(panel);
        if (c.text == std::string("Velmix Interactive rendering")) {
            const int left = (c.width - 16) / 2;
            EXPECT_NEAR(surface.PixelAt(left, 5)[0], blue, 2);
            EXPECT_NEAR(surface.PixelAt(left + 15, 11)[0], blue, 2);
            if (c.barColumn >= 0) {
                EXPECT_EQ(surface.PixelAt(c.barColumn, 5)[0], 0);
                EXPECT_EQ(surface.PixelAt(c.width - 1 - c.barColumn, 5)[0], 0);
            }
        }
    }
    window.onRenderEnd();
    host->closeExtendedView();
    EXPECT_EQ(texts(paintPanel(16, 12)), std::vector<std::string>{"Click to start interactive session."});
    host->closeExtendedView();
}

// A click on the idle panel asks for docked interactive rendering; a click during a render does
// not; a resize while the panel shows a render cancels it and asks for a restart.
TEST_F(FbWindowTest, TheDockedPanelsClickAndResizeRequestInteractiveRendering) {
    renderBackground();
    // Whether the waiting requests start an interactive session (which a stop at once ends).
    auto sessionRuns = [&] {
        velmixFpTest().callDuringRender(0, "VelmixFp.stopRender()");
        host->ProcessEvents();
        const bool ran = callsWaitingDuringRender() == 0;
        stopCallsDuringRender();
        return ran;
    };
    Host::HWND panel = paintPanel(16, 12);
    Host::SendHostMessage(panel, Host::WM_LBUTTONUP, 0, Host::MakePointParam(3, 3));
    EXPECT_TRUE(sessionRuns());

    MaxEnvironment* environment = MaxEnvironment::get();
    RenderRecord active;
    active.core = environment->mainCore();
    environment->setActiveRender(&active);
    Host::SendHostMessage(panel, Host::WM_LBUTTONUP, 0, Host::MakePointParam(3, 3));
    EXPECT_FALSE(PendingRenderRequests::instance().dockedInteractivePending);
    EXPECT_EQ(texts(paintPanel(16, 12)), std::vector<std::string>{"[waiting for render/resize]"});

    DockedFbWindow window(frameBuffer());
    RenderParams params;
    window.onRenderStart(params, renderer->settings(), nullptr, frameOf());
    Host::SetHostWindowSize(panel, 20, 12);
    environment->setActiveRender(nullptr);
    EXPECT_TRUE(sessionRuns());
    // Closing the view while it shows a render asks the session to stop.
    environment->setActiveRender(&active);
    window.onRenderStart(params, renderer->settings(), nullptr, frameOf());
    host->closeExtendedView();
    EXPECT_TRUE(PendingRenderRequests::instance().stopRequested);
    environment->setActiveRender(nullptr);
    PendingRenderRequests::instance() = PendingRenderRequests();
}

// An interactive render that asks for the docked panel shows in it while it runs, titled with
// its view; the panel goes back to its placeholder once the session stops.
TEST_F(FbWindowTest, AnInteractiveRenderShowsInTheDockedPanel) {
    renderBackground();
    MaxSettings& settings = renderer->settings();
    settings.set(RendererSetting::IS_INTERACTIVE, PropertyValue(true));
    settings.set(RendererSetting::INTERACTIVE_DOCKED_VFB, PropertyValue(true));
    // A glowing ball in the middle of the view.
    call("createSphere(\"Ball\", 30)");
    call("createStandardMaterial(\"Ball\", [1, 1, 1], \"\")");
    call("setSelfIllumination(\"Ball\", [0.2, 0.4, 0.6])");
    paintPanel(16, 12);
    MaxEnvironment* environment = MaxEnvironment::get();
    std::vector<std::string> shown;
    int kind = 0;
    float blue = 0.f;
    float expected = -1.f;
    // Looks at the panel until the first pass shows (or the time allowed has passed).
    const auto deadline = std::chrono::steady_clock::now() + allowedTime(std::chrono::seconds(20));
    std::function<void()> check = [&] {
        RenderRecord* active = environment->activeRender();
        if (active && active->core && active->core->getStats()->getCounter(IStats::PASSES) != 0) {
            kind = environment->fbWindow()->kind();
            Host::HWND panel = paintPanel(16, 12);
            shown = texts(panel);
            blue = float(Host::HostWindowSurface(panel)->PixelAt(8, 6)[0]);
            const auto image = frameBuffer()->getDisplayBitmap(-1, 1, 1, 7, PixelRect(0, 0, 16, 12));
            // The display bitmap's row 0 is the frame's bottom row.
            expected = float(frameBuffer()->getDisplayBitmap(-1, 1, 1, 7, PixelRect(0, 0, 16, 12))(8, 5).b);
        }
        if (blue == 0.f && std::chrono::steady_clock::now() < deadline) {
            environment->postTask([&] { check(); });
            return;
        }
        PendingRenderRequests::instance().stopRequested = true;
    };
    environment->postTask([&] { check(); });
    // An interactive run renders what the active viewport shows: it looks through the camera.
    host->viewport().camera = host->GetINodeByName(u"Cam");
    ASSERT_TRUE(host->RenderOneFrame(0, host->GetINodeByName(u"Cam")));
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(shown, std::vector<std::string>{"Velmix Interactive rendering - Cam"});
    EXPECT_GT(blue, 0.f);
    EXPECT_EQ(blue, expected);
    EXPECT_EQ(texts(paintPanel(16, 12)), std::vector<std::string>{"Click to start interactive session."});
    host->closeExtendedView();
}

// Which post-processing controls the core's window offers, and the notice that says why others
// are off: camera overrides, photographic exposure, denoising off.
TEST_F(FbWindowTest, TheCoreWindowsToneMappingControlsSayWhyTheyAreOff) {
    renderer = makeRenderer();
    MaxSettings& settings = renderer->settings();
    const std::string overrides = "Tone mapping controls are disabled, because this render uses physical camera or "
                                  "camera modifier override values.";
    const std::string photographic = "EV spinner is disabled because photographic exposure is being used.";
    const std::string exposure =
        "EV spinner is disabled, because this render uses physical camera or camera modifier override value.";
    const std::string noDenoise = "To use 'Denoise amount', enable denoising in Scene render tab.";
    const std::string interactiveDenoise =
        "'Denoise amount' is disabled because denoising is not available in interactive rendering mode.";
    struct Case {
        const char* name;
        int overrideId;
        int exposureType;
        int denoise;
        bool interactive;
        int mask;
        std::string notice;
    } cases[] = {
        {"all on", -1, 0, 1, false, 1984, ""},
        {"camera overrides, no denoising", Setting::COLOR_MAP_HIGHLIGHT_COMPRESSION, 0, 0, false, 0,
         overrides + "\n\n" + noDenoise},
        {"photographic", -1, 1, 1, false, 1920, photographic},
        {"exposure override", Setting::COLOR_MAP_SIMPLE_EXPOSURE, 0, 1, false, 1920, exposure},
        {"interactive without denoising", -1, 0, 0, true, 960, interactiveDenoise},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.clearSceneOverrides();
        if (c.overrideId >= 0) {
            settings.setSceneOverride(c.overrideId, PropertyValue(1.f));
        }
        settings.set(RendererSetting::COLORMAP_EXPOSURE_TYPE, PropertyValue(c.exposureType));
        settings.set(Setting::DENOISE_FILTER_TYPE, PropertyValue(c.denoise));
        settings.set(RendererSetting::IS_INTERACTIVE, PropertyValue(c.interactive));
        const auto [mask, notice] = WxCustomFbWindow::toneMappingControls(settings);
        EXPECT_EQ(mask, c.mask);
        EXPECT_EQ(notice.toUtf8(), c.notice);
    }
    settings.clearSceneOverrides();
}

// The host's bitmap window copies the render region into the bitmap the host rendered into; once
// the host deletes that bitmap the window forgets it and later refreshes do nothing.
TEST_F(FbWindowTest, TheHostWindowForgetsABitmapTheHostDeleted) {
    renderBackground();
    MaxFbWindow window(frameBuffer());
    RenderParams params;
    MaxSettings& settings = renderer->settings();
    // The frame of a render of this size with a region.
    const FrameShape frame = frameOf(PixelRect(4, 0, 8, 12));
    auto* first = new Host::Bitmap(16, 12, true);
    auto* second = new Host::Bitmap(16, 12, true);
    window.onRenderStart(params, settings, first, frame);
    window.refresh(false);
    Host::BMM_Color_fl inside, outside;
    ASSERT_TRUE(first->GetPixels(5, 5, 1, &inside));
    ASSERT_TRUE(first->GetPixels(10, 5, 1, &outside));
    // The host's bitmap is linear: the colour mapping without its gamma.
    EXPECT_NEAR(inside.b, 0.6f, 2e-3f);
    EXPECT_EQ(outside.b, 0.f);

    window.onRenderStart(params, settings, second, frame);
    // Deleting the earlier bitmap makes the window forget the current one too.
    delete first;
    window.refresh(true);
    EXPECT_FALSE(window.show(true));
    Host::BMM_Color_fl untouched;
    ASSERT_TRUE(second->GetPixels(5, 5, 1, &untouched));
    EXPECT_EQ(untouched.b, 0.f);
    delete second;
    window.refresh(true);
    // A render that exports its scene keeps the window hidden.
    auto* third = new Host::Bitmap(16, 12, true);
    settings.set(RendererSetting::VFB_TYPE, PropertyValue(1));
    settings.set(Setting::SYSTEM_SCENE_EXPORT_PATH, PropertyValue(String("/nowhere/scene.scn")));
    window.onRenderStart(params, settings, third, frame);
    EXPECT_FALSE(third->IsDisplayed());
    delete third;
}

// The docked panel as a user reaches it in fakehost: the viewport switched to the extended view
// "Velmix Interactive", a click on the idle panel that starts docked interactive rendering, the
// render shown in the panel (with bars once the panel is wider), the copy key, a resize that
// restarts it, and closing the view, which ends the session.
TEST(DockedPanelProgramTest, AUserOpensThePanelStartsItsRenderAndClosesIt) {
    TestDirectory directory;
    const std::string folder = directory.native().string();
    std::string line = std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + shellQuoted(folder + "/cfg") +
                       " --load " + shellQuoted(VELMIX_MAX_PLUGIN) + " --load " + shellQuoted(VELMIX_UTILS_PLUGIN) +
                       " --renderer VelmixRenderer";
    for (const char* call : {"setBackground([0, 0, 0])", "createSphere(\"Ball\", 10)",
                             "createStandardMaterial(\"Ball\", [0, 0, 0], \"\")",
                             "setSelfIllumination(\"Ball\", [0.2, 0.4, 0.6])", "createCamera(\"Cam\", 0.8)",
                             "moveNode(\"Cam\", [0, -80, 0])", "lookAt(\"Cam\", [0, 0, 0])", "setRenderSize(32, 24)",
                             "setRendererParameter(\"interactive.passLimit\", \"2\")"}) {
        line += " --call " + shellQuoted(std::string("fakehost.") + call);
    }
    const std::string first = folder + "/first.png", wider = folder + "/wider.png";
    line += " --view-camera Cam --view-size 32x24 --extended-view 'Velmix Interactive' --view-ui " +
            shellQuoted("texts; click 5 5; wait; texts; draw " + first + "; key C; resize 40 24; wait; draw " + wider +
                        "; close") +
            " --extended-view 'Velmix Interactive' --view-ui texts" +
            " --call 'VelmixFpTest.callDuringRender(1, \"VelmixFp.stopRender()\")' --call 'VelmixFp.startInteractiveDocked()'";
    const ProgramRun run = runProgram(line);
    ASSERT_EQ(run.code, 0) << run.output;
    // In this order (the host's log lines come between them).
    const std::vector<std::string> expected = {
        "Viewport: Velmix Interactive, 32 x 24",
        "View shows: Click to start interactive session.",
        "View: click at 5 5",
        "View: run 1 of the session has finished",
        "View shows: Velmix Interactive rendering - Cam",
        "Shows a bitmap: \"Copy of Velmix VFB\", 32 x 24",
        "View: resized to 40 x 24",
        "View: run 1 of the session has finished",
        "View: closed",
        // Reopened: idle again, since closing ended the session.
        "View shows: Click to start interactive session.",
        // The scripted start renders in the panel too.
        "during render: 0",
        "\n0\n",
    };
    std::size_t at = 0;
    for (const std::string& text : expected) {
        const std::size_t found = run.output.find(text, at);
        ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << text << "\n" << run.output;
        at = found + text.size();
    }
    struct Picture {
        std::string file;
        int width;
        int bar;
    };
    for (const Picture& p : {Picture{first, 32, 0}, Picture{wider, 40, 4}}) {
        SCOPED_TRACE(p.file);
        const Image picture(FilePath(String::fromUtf8(p.file)), ImageFormat::FROM_FILE_NAME);
        ASSERT_EQ(picture.descriptor().width, p.width);
        ASSERT_EQ(picture.descriptor().height, 24);
        // The ball in the middle (read back linear), the black background around it, black bars
        // beside the frame.
        EXPECT_NEAR(picture.getRgba(p.width / 2, 13).b(), 0.6f, 0.02f);
        EXPECT_EQ(picture.getRgba(p.bar, 23).b(), 0.f);
        if (p.bar > 0) {
            EXPECT_EQ(picture.getRgba(p.bar - 1, 13).b(), 0.f);
            EXPECT_EQ(picture.getRgba(p.width - p.bar, 13).b(), 0.f);
        }
    }
}

// Between two steps the host runs what the last one posted, as its message loop does between a
// user's click and the next look: the steps right after a click find the session it started (the
// panel no longer idle, and a close that ends it).
TEST(DockedPanelProgramTest, TheStepsAfterAClickFindTheSessionItStarted) {
    TestDirectory directory;
    const std::string folder = directory.native().string();
    std::string base = std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " + shellQuoted(folder + "/cfg") +
                       " --load " + shellQuoted(VELMIX_MAX_PLUGIN) + " --renderer VelmixRenderer";
    for (const char* call : {"createSphere(\"Ball\", 10)", "createCamera(\"Cam\", 0.8)",
                             "moveNode(\"Cam\", [0, -80, 0])", "lookAt(\"Cam\", [0, 0, 0])",
                             "setRendererParameter(\"interactive.passLimit\", \"2\")"}) {
        base += " --call " + shellQuoted(std::string("fakehost.") + call);
    }
    base += " --view-camera Cam --view-size 32x24 --extended-view 'Velmix Interactive' --view-ui ";
    const std::string drawn = folder + "/clicked.png";
    const struct {
        std::string steps;
        const char* shows;
    } cases[] = {
        {"click 5 5; texts; close", "View: click at 5 5\nView shows: "},
        {"click 5 5; draw " + drawn + "; close", "View: drew "},
        {"click 5 5; close", "View: click at 5 5\nView: closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.steps);
        const ProgramRun run = runProgram(base + shellQuoted(c.steps));
        ASSERT_EQ(run.code, 0) << run.output;
        EXPECT_NE(run.output.find(c.shows), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Click to start interactive session."), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("cannot be started"), std::string::npos) << run.output;
    }
    // The idle panel is white; the session's shows the frame on black.
    const Image picture(FilePath(String::fromUtf8(drawn)), ImageFormat::FROM_FILE_NAME);
    ASSERT_EQ(picture.descriptor().width, 32);
    EXPECT_LT(picture.getRgba(0, 23).r(), 0.5f);
}

// Views that do not exist, and steps without a view, are refused with the reason.
TEST(DockedPanelProgramTest, MissingViewsAreNamedInTheFailure) {
    TestDirectory directory;
    const std::string base = std::string(VELMIX_FAKEHOST_EXE) + " --config-dir " +
                             shellQuoted(directory.native().string() + "/cfg") + " --load " +
                             shellQuoted(VELMIX_MAX_PLUGIN) + " --renderer VelmixRenderer ";
    const struct {
        const char* options;
        const char* reason;
    } cases[] = {
        {"--extended-view 'No Such View'", "no extended view of that name (the views: \"Velmix Interactive\")"},
        {"--view-ui 'click 5 5'", "--view-ui click 5 5: no extended view is shown (--extended-view first)"},
        {"--extended-view 'Velmix Interactive' --view-ui 'press 5 5'", "--view-ui press 5 5: unknown step"},
        // A bad step anywhere: nothing runs, the click before it included.
        {"--extended-view 'Velmix Interactive' --view-ui 'click 5 5; resize 0 10'",
         "--view-ui resize 0 10: the step is resize W H (1 to 8192 each)"},
    };
    for (const auto& c : cases) {
        const ProgramRun run = runProgram(base + c.options);
        EXPECT_EQ(run.code, 1) << c.options;
        EXPECT_NE(run.output.find(c.reason), std::string::npos) << c.options << "\n" << run.output;
        EXPECT_EQ(run.output.find("View: click"), std::string::npos) << c.options << "\n" << run.output;
    }
}

} // namespace
} // namespace Velmix
