// The windows a render shows its frame buffer in: the host's bitmap window through its bitmap
// (which the host may delete at any time) and the docked panel that paints the frame buffer into
// a viewport, with its placeholder texts and its click and resize requests.

#include "core/api/FrameShape.h"
#include "core/api/IFrameBuffer.h"
#include "core/api/SettingIds.h"
#include "host/Bitmap.h"
#include "host/HostText.h"
#include "host/HostWindows.h"
#include "hostplugin/core/PendingRenderRequests.h"
#include "hostplugin/core/RenderParams.h"
#include "hostplugin/core/RenderRecord.h"
#include "hostplugin/maxApi/VelmixFpTest.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/testing/TestScenes.h"
#include "hostplugin/velmixApi/FbWindow.h"

#include <cmath>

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

} // namespace
} // namespace Velmix
