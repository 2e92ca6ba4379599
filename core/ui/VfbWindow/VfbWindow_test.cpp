#include "core/ui/VfbWindow/VfbFrame.h"

#include "base/common/Str.h"
#include "base/io/FileSystem.h"
#include "base/io/TestDirectory.h"
#include "base/widgets/CustomButton.h"
#include "base/widgets/CustomComboBox.h"
#include "base/widgets/CustomDropdownButton.h"
#include "base/widgets/CustomSpinner.h"
#include "base/widgets/CustomTextControl.h"
#include "core/api/IWxVfb.h"
#include "core/api/SettingIds.h"
#include "core/components/frameBuffer/FrameBufferPostProcess.h"
#include "core/core/Core.h"
#include "core/core/RenderSession.h"
#include "core/ui/CoreWindowTestApp.h"
#include "core/ui/VfbWindow/tabs/DrTab.h"
#include "core/ui/VfbWindow/CompareView.h"
#include "core/ui/VfbWindow/DrawPane.h"
#include "core/ui/VfbWindow/PixelProbe.h"
#include "core/ui/VfbWindow/Regions.h"
#include "core/ui/VfbWindow/VfbTesting.h"
#include "core/ui/VfbWindow/tabs/HistoryTab.h"
#include "core/ui/VfbWindow/tabs/PostProcessTab.h"
#include "core/ui/VfbWindow/tabs/StatsTab.h"
#include "core/ui/WxVfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <wx/aui/auibook.h>
#include <wx/bmpbuttn.h>

namespace Velmix {
namespace {

using Testing::pumpEvents;
using Testing::pumpUntil;
using Testing::sendKey;
using Testing::sendMouse;

// A press and a release inside the button.
void click(wxWindow* button) {
    sendMouse(button, wxEVT_LEFT_DOWN, wxPoint(3, 3));
    sendMouse(button, wxEVT_LEFT_UP, wxPoint(3, 3));
}

constexpr int W = 96;
constexpr int H = 64;

class VfbWindowTest : public Testing::CoreWindowTestApp {
protected:
    void SetUp() override {
        CoreWindowTestApp::SetUp();
        if (IsSkipped()) {
            return;
        }
        pattern = std::make_unique<Testing::PatternHost>(W, H);
        pattern->host.settings.set(Setting::SYSTEM_WORKING_DIRECTORY, PropertyValue(dir.path().genericStr()));
        callbacks.frameBuffer = pattern->host.frameBuffer;
    }
    void TearDown() override {
        pattern.reset();
        pumpEvents(10);
    }
    const char* noDisplayReason() const override { return nullptr; }
    static constexpr const char* DRAWN = "the window's screen, tabs and toolbar are drawn only on one";

    /// Shows the window over the pattern's frame buffer and waits until it is on screen.
    VfbFrame& show() {
        IWxVfb* vfb = pattern->host.core->getVfb();
        const WindowHandle handle =
            vfb->show(pattern->host.frameBuffer, &pattern->host.settings, &callbacks, EnviroConfig(), true);
        EXPECT_FALSE(handle.isNull());
        VfbFrame& frame = *static_cast<WxVfb*>(vfb)->frame();
        EXPECT_TRUE(pumpUntil([&frame] { return frame.IsShownOnScreen(); }));
        vfb->refresh(true);
        pumpEvents(150);
        return frame;
    }

    /// The screen position of image pixel (x, y) of the pane (zoom 0).
    static wxPoint screenOf(VfbFrame& frame, int x, int y) {
        DrawPane* pane = frame.getDrawPane();
        const Pixel origin = pane->getOrigin();
        return pane->ClientToScreen(wxPoint(origin.x + x, origin.y + y));
    }
    /// The screen once check accepts it (the toolkit paints when it gets to it), else the last one.
    static wxImage screenWhen(const std::function<bool(const wxImage&)>& check) {
        wxImage screen;
        pumpUntil([&] {
            screen = Testing::grabScreen();
            return check(screen);
        });
        return screen;
    }
    static wxPoint clientOf(VfbFrame& frame, int x, int y) {
        const Pixel origin = frame.getDrawPane()->getOrigin();
        return wxPoint(origin.x + x, origin.y + y);
    }
    /// The display colour the frame buffer gives image pixel (x, y).
    RgbBytes displayed(int x, int y) const {
        const RgbBitmap all = pattern->host.frameBuffer->getDisplayBitmap(-1, 1, 1, 2 | 4 | 32, PixelRect());
        return all(x, H - 1 - y);
    }
    TestDirectory dir;
    std::unique_ptr<Testing::PatternHost> pattern;
    Testing::RecordingCallbacks callbacks;
};

TEST_F(VfbWindowTest, TheScreenShowsTheFrameBuffersPixels) {
    if (headless()) {
        // Asked to show, the window opens nothing; the frame buffer keeps its pixels.
        IWxVfb* vfb = pattern->host.core->getVfb();
        EXPECT_TRUE(vfb->show(pattern->host.frameBuffer, &pattern->host.settings, &callbacks, EnviroConfig(), true)
                        .isNull());
        EXPECT_EQ(static_cast<WxVfb*>(vfb)->frame(), nullptr);
        vfb->refresh(true);
        EXPECT_GT(displayed(10, 10).r, 150);
        EXPECT_GT(displayed(80, 10).b, 150);
        return;
    }
    VfbFrame& frame = show();
    EXPECT_EQ(frame.GetTitle(), wxString::FromUTF8("Velmix Virtual Frame Buffer (96\xc3\x97" "64px, 1:1)"));
    EXPECT_EQ(frame.getDrawPane()->getZoom(), 0);
    const wxImage screen = screenWhen([&](const wxImage& s) {
        const wxPoint at = screenOf(frame, 10, 10);
        return s.GetRed(at.x, at.y) == displayed(10, 10).r;
    });
    for (const auto& [x, y] : {std::pair{2, 2}, {40, 10}, {50, 10}, {W - 1, H - 1}, {0, H - 1}, {70, 30}}) {
        const wxPoint at = screenOf(frame, x, y);
        const RgbBytes expected = displayed(x, y);
        EXPECT_EQ(screen.GetRed(at.x, at.y), expected.r) << x << ", " << y;
        EXPECT_EQ(screen.GetGreen(at.x, at.y), expected.g) << x << ", " << y;
        EXPECT_EQ(screen.GetBlue(at.x, at.y), expected.b) << x << ", " << y;
    }
    // Left half red, right half blue; the pane's background around the small frame.
    const wxPoint left = screenOf(frame, 10, 10);
    const wxPoint right = screenOf(frame, 80, 10);
    EXPECT_GT(screen.GetRed(left.x, left.y), 150);
    EXPECT_GT(screen.GetBlue(right.x, right.y), 150);
    const wxPoint outside = screenOf(frame, -3, 10);
    EXPECT_EQ(screen.GetRed(outside.x, outside.y), DrawPane::BACKGROUND);
}

TEST_F(VfbWindowTest, PixelProbeShowsTheFrameBuffersOwnValue) {
    VELMIX_SKIP_WITHOUT_DISPLAY(DRAWN);
    VfbFrame& frame = show();
    DrawPane* pane = frame.getDrawPane();
    sendMouse(pane, wxEVT_RIGHT_DOWN, clientOf(frame, 10, 5));
    PixelProbe* probe = pane->getProbe();
    ASSERT_NE(probe, nullptr);
    // Image row 5 is buffer row H - 6.
    const Float4 raw = pattern->frameBuffer()->getPixelValue(Pixel(10, H - 6), -1, 0);
    const Float4 mapped = pattern->frameBuffer()->getPixelValue(Pixel(10, H - 6), -1, 34);
    EXPECT_EQ(probe->positionText(), "Position:\n10\n5");
    EXPECT_EQ(probe->rawText(), wxString::Format("Original RGB:\nR: %.5f\nG: %.5f\nB: %.5f\nA: %.5f", raw[0], raw[1],
                                                 raw[2], 1.0));
    EXPECT_TRUE(probe->mappedText().StartsWith(wxString::Format("Mapped RGB:\nR: %.5f", mapped[0])));
    EXPECT_EQ(probe->swatchColour().Red(), (unsigned char)std::nearbyint(std::clamp(mapped[0], 0.f, 1.f) * 255.f));
    // Moving off the image with the button held closes it; a press outside opens none.
    wxMouseEvent move(wxEVT_MOTION);
    move.SetPosition(clientOf(frame, W + 40, 5));
    move.m_rightDown = true;
    pane->GetEventHandler()->ProcessEvent(move);
    EXPECT_EQ(pane->getProbe(), nullptr);
    sendMouse(pane, wxEVT_RIGHT_UP, clientOf(frame, W + 40, 5));
    sendMouse(pane, wxEVT_RIGHT_DOWN, clientOf(frame, -5, 5));
    EXPECT_EQ(pane->getProbe(), nullptr);
    const ProbeValue off = pane->probePixel(Pixel(-100000, 100000));
    EXPECT_EQ(off.raw[0], 0.f);
    EXPECT_EQ(off.alpha, 0.f);
}

TEST_F(VfbWindowTest, HistoryEntryIsWrittenLoadedBackAndComparedSplit) {
    VELMIX_SKIP_WITHOUT_DISPLAY(DRAWN);
    VfbFrame& frame = show();
    HistoryTab* history = frame.getHistoryTab();
    frame.selectSidebarTab(VfbFrame::TAB_HISTORY);
    pumpEvents(50);
    click(history->FindWindow(HistoryTab::ID_STORE));
    ASSERT_EQ(history->store().count(), 1);
    ASSERT_EQ(history->rowCount(), 1);
    const SharedPtr<Viewable> snapshot = history->store().at(0);
    ASSERT_TRUE(Io::fileExists(snapshot->getPath()));
    EXPECT_EQ(FilePath(snapshot->getPath().parentDirectory()), FilePath((dir.path() / u"history").genericStr()));

    // The live frame is erased; a left click on the row puts the snapshot on side A.
    frame.eraseBuffer();
    wxBitmapButton* thumbnail = history->row(0)->thumbnailButton;
    EXPECT_EQ(thumbnail->GetId(), HistoryTab::ID_FIRST_ROW);
    sendMouse(thumbnail, wxEVT_LEFT_UP, wxPoint(2, 2));
    CompareView& view = *frame.getCompareView();
    ASSERT_EQ(view.getLeft(), snapshot.get());
    EXPECT_EQ(view.getRight(), view.getLive());
    EXPECT_EQ(view.getSplit(), W / 2);
    // Regions cannot be drawn while a snapshot shows.
    EXPECT_FALSE(frame.getRegionButton()->state.has(TilkBorderState::ENABLED));
    const Float4 loaded = snapshot->getPixel(Pixel(5, 5), -1, 0);
    EXPECT_NEAR(loaded[0], Testing::patternValue(5, 5, W)[0], 1e-3f);

    // On screen: left of the divider the stored red, right of it the erased live frame.
    const RgbBitmap joined = view.getDisplayBitmap(Pixel(1, 1), PixelRect(), -1, 2);
    EXPECT_GT(joined(20, H - 41).r, 150);
    EXPECT_LT(joined(40 + W / 4, H - 41).b, 10);
    frame.refreshView(true);
    const wxImage screen = screenWhen([&](const wxImage& s) {
        const wxPoint b = screenOf(frame, 40 + W / 4, 40);
        return s.GetBlue(b.x, b.y) < 10;
    });
    const wxPoint a = screenOf(frame, 20, 40);
    const wxPoint b = screenOf(frame, 40 + W / 4, 40);
    EXPECT_GT(screen.GetRed(a.x, a.y), 150);
    EXPECT_LT(screen.GetRed(b.x, b.y), 10);
    EXPECT_LT(screen.GetBlue(b.x, b.y), 10);

    // Removing the row takes the snapshot off the view and deletes its file.
    const FilePath file = snapshot->getPath();
    history->removeItem(0);
    EXPECT_EQ(history->rowCount(), 0);
    EXPECT_EQ(view.getLeft(), view.getLive());
    EXPECT_FALSE(Io::fileExists(file));
}

TEST_F(VfbWindowTest, ExposureInThePostTabChangesTheSavedImageAsTheMappingPredicts) {
    VELMIX_SKIP_WITHOUT_DISPLAY(DRAWN);
    VfbFrame& frame = show();
    PostProcessTab* post = frame.getPostProcessTab();
    frame.setColorMappingControls(ColorMappingParams(), String(), 0x7C0);
    EXPECT_TRUE(callbacks.mappings.empty());
    // The user types an exposure of +1 EV and presses Enter.
    CustomSpinner* exposure = post->spinner(PostProcessTab::EXPOSURE);
    exposure->textField()->ChangeValue("1");
    wxCommandEvent enter(wxEVT_TEXT_ENTER, exposure->textField()->GetId());
    enter.SetEventObject(exposure->textField());
    exposure->textField()->GetEventHandler()->ProcessEvent(enter);
    ASSERT_EQ(callbacks.mappings.size(), 1u);
    EXPECT_FLOAT_EQ(callbacks.mappings[0].simpleExposure, 1.f);

    // Save from the toolbar: the host gets the colour-mapped image.
    click(frame.getSaveButton());
    ASSERT_EQ(callbacks.saved.size(), 1u);
    ColorMappingParams expected;
    expected.simpleExposure = 1.f;
    FrameBufferPostProcess predicted;
    predicted.params = expected;
    predicted.mapping = ColorMapping(expected);
    FrameBufferPostProcess before;
    const Bitmap<Float4, 1>& image = callbacks.saved[0];
    for (const auto& [x, y] : {std::pair{5, 5}, {70, 20}}) {
        const Float4 raw = Testing::patternValue(x, H - 1 - y, W);
        const Float4 want = predicted.mapColor(raw);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(image(x, y)[c], want[c], 2e-3f) << x << ", " << y << " channel " << c;
        }
        // Brighter than without the exposure.
        EXPECT_GT(image(x, y)[x < W / 2 ? 0 : 2], before.mapColor(raw)[x < W / 2 ? 0 : 2] + 0.05f);
    }
}

TEST_F(VfbWindowTest, ToolbarChannelAndTabsFollowTheHostsRequests) {
    VELMIX_SKIP_WITHOUT_DISPLAY(DRAWN);
    VfbFrame& frame = show();
    // A render that is not distributed says so on the DR page from its start.
    EXPECT_EQ(frame.getDrTab()->getText(), String(u"Distributed rendering not used"));
    EXPECT_TRUE(frame.getStopButton()->state.has(TilkBorderState::ENABLED));
    EXPECT_FALSE(frame.getRenderButton()->state.has(TilkBorderState::ENABLED));
    click(frame.getStopButton());
    EXPECT_EQ(callbacks.stops, std::vector<bool>{false});
    sendKey(frame.getDrawPane(), wxEVT_KEY_UP, WXK_ESCAPE);
    EXPECT_EQ(callbacks.stops.size(), 2u);
    frame.onRenderFinished();
    EXPECT_FALSE(frame.getStopButton()->state.has(TilkBorderState::ENABLED));
    click(frame.getRenderButton());
    EXPECT_EQ(callbacks.starts, std::vector<bool>{false});

    // Channels: beauty and alpha only; an unknown channel falls back to the last there is.
    CustomComboBox* chooser = frame.getChannelChooser();
    ASSERT_EQ(chooser->itemCount(), 2);
    EXPECT_EQ(chooser->item(0).name, String(u"BEAUTY"));
    EXPECT_EQ(chooser->item(1).name, String(u"Alpha"));
    frame.setDisplayedChannel(5);
    EXPECT_EQ(frame.getDisplayedChannel(), -1);
    frame.setDisplayedChannel(-2);
    EXPECT_EQ(chooser->getSelectedId(), -2);
    EXPECT_EQ(frame.getCompareView()->getChannel(), -2);

    // Hiding the selected tab selects the next; showing puts it back in its place.
    frame.selectSidebarTab(VfbFrame::TAB_STATS);
    frame.showTab(VfbFrame::TAB_STATS, false);
    EXPECT_EQ(frame.getSidebar()->GetPageCount(), 3u);
    EXPECT_EQ(frame.getSidebar()->GetPage(frame.getSidebar()->GetSelection()), frame.getHistoryTab());
    frame.showTab(VfbFrame::TAB_STATS, true);
    EXPECT_EQ(frame.getSidebar()->GetPage(1), frame.getStatsTab());
    EXPECT_THROW(frame.showTab(7, true), Exception);

    // Shift arms region drawing while it is held.
    sendKey(frame.getDrawPane(), wxEVT_KEY_DOWN, WXK_SHIFT);
    EXPECT_EQ(frame.getRegions()->getMode(), MultiRegion::ARMED);
    EXPECT_TRUE(frame.getRegionButton()->isToggled());
    sendKey(frame.getDrawPane(), wxEVT_KEY_UP, WXK_SHIFT);
    EXPECT_EQ(frame.getRegions()->getMode(), MultiRegion::IDLE);

    // The close box hides the window and tells the host.
    frame.Close();
    pumpEvents(20);
    EXPECT_FALSE(frame.IsShown());
    EXPECT_EQ(callbacks.closed, 1);
    pattern->host.core->getVfb()->setVisible(true);
    EXPECT_TRUE(frame.IsShown());
}

TEST_F(VfbWindowTest, TheReducedToolbarAndBackAreLaidOutAnew) {
    VELMIX_SKIP_WITHOUT_DISPLAY(DRAWN);
    // A host that asks for the reduced toolbar (a benchmark), then a full one: the same buttons
    // move between the layouts (a toolkit check fails the case).
    callbacks.reduced = true;
    VfbFrame& frame = show();
    EXPECT_TRUE(frame.getStopButton()->IsShown());
    EXPECT_TRUE(frame.getRenderButton()->IsShown());
    EXPECT_FALSE(frame.getRegionButton()->IsShown());
    EXPECT_FALSE(frame.getChannelChooser()->IsShown());
    EXPECT_NE(frame.getStopButton()->GetContainingSizer(), nullptr);
    callbacks.reduced = false;
    show();
    EXPECT_TRUE(frame.getRegionButton()->IsShown());
    EXPECT_TRUE(frame.getChannelChooser()->IsShown());
    EXPECT_NE(frame.getChannelChooser()->GetContainingSizer(), nullptr);
}

TEST_F(VfbWindowTest, NarrowedTheToolbarWrapsAndTheStatsValuesKeepTheRightEdge) {
    VELMIX_SKIP_WITHOUT_DISPLAY(DRAWN);
    VfbFrame& frame = show();
    // The window opens with the toolbar in one row.
    EXPECT_EQ(frame.getSaveButton()->GetPosition().y, frame.getRenderButton()->GetPosition().y);
    const std::vector<wxWindow*> toolbar = {frame.getSaveButton(), frame.getRegionButton(), frame.getChannelChooser(),
                                            frame.getStopButton(), frame.getRenderButton()};
    for (const int width : {500, 1400}) {
        SCOPED_TRACE(width);
        frame.SetSize(width, frame.GetSize().y);
        pumpEvents(150);
        EXPECT_LE(frame.GetSize().x, std::max(width, frame.GetMinSize().x));
        EXPECT_LE(frame.GetMinSize().x, 500) << "the window cannot be narrowed";
        const wxRect client(frame.GetClientSize());
        for (wxWindow* control : toolbar) {
            EXPECT_TRUE(control->IsShown());
            EXPECT_TRUE(client.Contains(control->GetRect()))
                << control->GetLabel().utf8_string() << " lies outside the window";
        }
        // The values refreshed after the resize stand at the right edge of their column, as the
        // others do.
        StatsTab* stats = frame.getStatsTab();
        stats->update();
        pumpEvents(50);
        const int right = stats->valueLabel(StatsTab::PASSES)->GetRect().GetRight();
        for (const int slot : {StatsTab::SCENE_PARSING, StatsTab::TOTAL, StatsTab::LIGHTS, StatsTab::NOISE,
                               StatsTab::RAYS_TOTAL, StatsTab::REFRESH_TIME}) {
            EXPECT_EQ(stats->valueLabel(slot)->GetRect().GetRight(), right) << "slot " << slot;
        }
    }
}

// A render of a closed box at the given size with a window over it; regions and statistics
// need a render of their own.
class VfbRenderWindowTest : public Testing::CoreWindowTestApp {
protected:
    void render(Testing::RenderHost& host) {
        std::atomic<bool> done{false};
        std::thread thread([&] {
            host.core->renderFrame();
            done = true;
        });
        pumpUntil([&done] { return done.load(); }, 60000);
        thread.join();
    }
    const char* noDisplayReason() const override { return nullptr; }
    Testing::RecordingCallbacks callbacks;
};

TEST_F(VfbRenderWindowTest, AnEditedRegionLimitsTheRenderAndTheStatsTabShowsIt) {
    Testing::RenderHost host(48, 32);
    Testing::buildClosedBox(host);
    host.settings.set(Setting::PROGRESSIVE_PASS_LIMIT, PropertyValue(2));
    host.begin();
    IWxVfb* vfb = host.core->getVfb();
    const WindowHandle shown = vfb->show(host.frameBuffer, &host.settings, &callbacks, EnviroConfig(), true);
    if (headless()) {
        // No window opens, and the render goes on to its end over the whole frame.
        EXPECT_TRUE(shown.isNull());
        EXPECT_EQ(static_cast<WxVfb*>(vfb)->frame(), nullptr);
        render(host);
        vfb->onRenderFinished();
        auto* fb = dynamic_cast<FrameBuffer*>(host.frameBuffer);
        for (const Pixel at : {Pixel(20, 16), Pixel(5, 16), Pixel(20, 30)}) {
            EXPECT_GT(fb->getPixelValue(at, -1, 0)[3], 0.f) << at.x << ", " << at.y;
        }
        EXPECT_EQ(host.core->getStats()->getCounter(IStats::PASSES), 2);
        return;
    }
    VfbFrame& frame = *static_cast<WxVfb*>(vfb)->frame();
    ASSERT_TRUE(pumpUntil([&frame] { return frame.IsShownOnScreen(); }));
    pumpEvents(50);
    // The window's region set is the session's.
    auto* core = dynamic_cast<Core*>(host.core);
    ASSERT_NE(core->session(), nullptr);
    EXPECT_EQ(core->session()->regionModifier().get(), frame.getRegions().get());

    // Region button on, then a drag on the image from (10, 5) to (34, 25).
    click(frame.getRegionButton());
    EXPECT_EQ(frame.getRegions()->getMode(), MultiRegion::ARMED);
    DrawPane* pane = frame.getDrawPane();
    const Pixel origin = pane->getOrigin();
    sendMouse(pane, wxEVT_LEFT_DOWN, wxPoint(origin.x + 10, origin.y + 5));
    wxMouseEvent move(wxEVT_MOTION);
    move.SetPosition(wxPoint(origin.x + 34, origin.y + 25));
    move.m_leftDown = true;
    pane->GetEventHandler()->ProcessEvent(move);
    sendMouse(pane, wxEVT_LEFT_UP, wxPoint(origin.x + 34, origin.y + 25));
    ASSERT_EQ(frame.getRegions()->regionCount(), 1);
    EXPECT_FALSE(frame.getRegionButton()->isToggled());

    render(host);
    vfb->onRenderFinished();
    // Samples only inside the region: image rows 5 to 24 are buffer rows 7 to 26.
    auto* fb = dynamic_cast<FrameBuffer*>(host.frameBuffer);
    EXPECT_GT(fb->getPixelValue(Pixel(20, 16), -1, 0)[3], 0.f);
    EXPECT_EQ(fb->getPixelValue(Pixel(5, 16), -1, 0)[3], 0.f);
    EXPECT_EQ(fb->getPixelValue(Pixel(20, 30), -1, 0)[3], 0.f);
    EXPECT_EQ(core->session()->regionModifier().get(), nullptr);

    // The statistics tab shows the frame's figures.
    StatsTab* stats = frame.getStatsTab();
    EXPECT_EQ(stats->value(StatsTab::PASSES), "2");
    EXPECT_EQ(stats->value(StatsTab::PRIMITIVES_UNIQUE),
              toWxString(Str::getFormatted(host.core->getStats()->getCounter(IStats::UNIQUE_PRIMITIVES))));
    EXPECT_NE(stats->value(StatsTab::RAYS_TOTAL), "");
    EXPECT_NE(stats->value(StatsTab::RENDERING), "");
}

} // namespace
} // namespace Velmix
