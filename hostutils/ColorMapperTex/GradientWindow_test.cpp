// The gradient window driven by mouse events under a (virtual) display: it opens and closes with
// the colour mapper's rollout, and points added, moved, recoloured and deleted by the mouse are
// read back from the map's block and from what the window shows. Without a display the rollout
// opens without the window.

#include "base/io/TestDirectory.h"
#include "base/platform/gui/WindowTestApp.h"
#include "base/platform/gui/WindowTesting.h"
#include "host/app/HostApplication.h"
#include "host/ui/MaterialEditor.h"
#include "hostutils/ColorMapperTex/ColorMapperTex.h"
#include "hostutils/ColorMapperTex/GradientWindow.h"

#include <memory>

#include <wx/colordlg.h>
#include <wx/frame.h>

namespace Velmix {
namespace {

class GradientWindowTest : public WindowTestApp {
public:
    void SetUp() override {
        WindowTestApp::SetUp();
        if (IsSkipped()) {
            return;
        }
        directory = std::make_unique<TestDirectory>();
        Host::HostApplication::Options options;
        options.configDirectory = directory->path() / "plugcfg";
        options.output = nullptr;
        host = std::make_unique<Host::HostApplication>(options);
        map = static_cast<ColorMapperTex*>(static_cast<Host::Animatable*>(getColorMapperTexCd()->Create(0)));
        ASSERT_TRUE(host->materialEditor().Open(map));
        if (headless()) {
            return;
        }
        ASSERT_TRUE(Testing::pumpUntil([] { return panel() && panel()->IsShownOnScreen(); }));
        Testing::pumpEvents(50);
    }
    const char* noDisplayReason() const override { return nullptr; }
    void TearDown() override {
        if (host) {
            host->materialEditor().Close();
            Testing::pumpEvents(20);
            host->resetScene();
            host.reset();
        }
    }
    /// The panel that draws the gradient and takes the mouse.
    static wxWindow* panel() {
        wxFrame* frame = colorMapperDlgProc().window();
        return frame && !frame->GetChildren().empty() ? frame->GetChildren().front() : nullptr;
    }
    /// A click (press and release at one point) of the button.
    static void click(const wxPoint& at, bool right = false) {
        if (right) {
            Testing::sendMouse(panel(), wxEVT_RIGHT_DOWN, at);
        } else {
            Testing::sendMouse(panel(), wxEVT_LEFT_DOWN, at, 0, true);
            Testing::sendMouse(panel(), wxEVT_LEFT_UP, at);
        }
        Testing::pumpEvents(20);
    }
    int points() { return map->pblock->Count(ColorMapperTex::POINTS); }
    Host::AColor point(int i) { return map->pblock->GetAColor(ColorMapperTex::POINTS, 0, i); }

    std::unique_ptr<TestDirectory> directory;
    std::unique_ptr<Host::HostApplication> host;
    ColorMapperTex* map = nullptr;
};

TEST_F(GradientWindowTest, OpensWithTheRolloutAndClosesWithIt) {
    wxFrame* frame = colorMapperDlgProc().window();
    if (headless()) {
        // The rollout is open with its map; only the window is left out.
        EXPECT_EQ(frame, nullptr);
        EXPECT_EQ(points(), 2);
        host->materialEditor().Close();
        EXPECT_EQ(colorMapperDlgProc().window(), nullptr);
        return;
    }
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetTitle(), "Gradient control");
    host->materialEditor().Close();
    Testing::pumpEvents(20);
    EXPECT_EQ(colorMapperDlgProc().window(), nullptr);
}

TEST_F(GradientWindowTest, MouseEventsAddMoveRecolourAndDeletePoints) {
    VELMIX_SKIP_WITHOUT_DISPLAY("the points are edited only with the mouse in the window");
    const wxSize size = panel()->GetClientSize();
    const int W = size.x, H = size.y;
    ASSERT_GT(W, 20);
    // A click on empty space in the middle adds a point with the gradient's colour there.
    click(wxPoint(W / 2, H / 3));
    ASSERT_EQ(points(), 3);
    const float c = float(W / 2) / float(W);
    EXPECT_NEAR(point(2).a, c, 1e-6f);
    EXPECT_NEAR(point(2).r, c, 1e-6f);
    // Dragging its marker to the left edge moves it to 0.
    const int markerX = GradientEditor::markerLeft(c, W) + 4;
    Testing::sendMouse(panel(), wxEVT_LEFT_DOWN, wxPoint(markerX, H - 4), 0, true);
    Testing::sendMouse(panel(), wxEVT_MOTION, wxPoint(W / 4, H - 4), 0, true);
    Testing::sendMouse(panel(), wxEVT_MOTION, wxPoint(0, H - 4), 0, true);
    Testing::sendMouse(panel(), wxEVT_LEFT_UP, wxPoint(0, H - 4));
    Testing::pumpEvents(20);
    EXPECT_EQ(points(), 3) << "a drag adds nothing";
    EXPECT_FLOAT_EQ(point(2).a, 0.f);
    // A click on the end marker at 1 opens the colour picker on the point's colour; cancelled, the
    // point keeps it.
    Testing::DialogAnswer answer;
    wxColour offered;
    answer.answer = [&offered](wxDialog* dialog) {
        EXPECT_EQ(dialog->GetTitle(), "Marker color");
        if (auto* picker = dynamic_cast<wxColourDialog*>(dialog)) {
            offered = picker->GetColourData().GetColour();
        }
        return int(wxID_CANCEL);
    };
    click(wxPoint(W - 2, H - 4));
    EXPECT_EQ(answer.entered, 1);
    EXPECT_EQ(offered, wxColour(255, 255, 255));
    EXPECT_EQ(point(1).g, 1.f);
    // A press and release at different points is no click: no picker.
    Testing::sendMouse(panel(), wxEVT_LEFT_DOWN, wxPoint(W - 2, H - 4), 0, true);
    Testing::sendMouse(panel(), wxEVT_LEFT_UP, wxPoint(W - 3, H - 4));
    EXPECT_EQ(answer.entered, 1);
    // Right-clicks: the end point at 0 stays (its marker is hit first), a moved point goes.
    map->setPointPosition(2, 0.5f, 0);
    Host::Interval valid = Host::FOREVER;
    map->Update(0, valid);
    click(wxPoint(2, H - 4), true);
    EXPECT_EQ(points(), 3);
    click(wxPoint(GradientEditor::markerLeft(0.5f, W) + 4, H - 4), true);
    EXPECT_EQ(points(), 2);
    // What the window shows: the gradient from black to white, markers at the bottom.
    panel()->Refresh();
    panel()->Update();
    Testing::pumpEvents(50);
    const wxImage screen = Testing::grabScreen();
    ASSERT_TRUE(screen.IsOk());
    const wxPoint origin = panel()->GetScreenPosition();
    const auto shown = [&](int x, int y) {
        return wxColour(screen.GetRed(origin.x + x, origin.y + y), screen.GetGreen(origin.x + x, origin.y + y),
                        screen.GetBlue(origin.x + x, origin.y + y));
    };
    EXPECT_NEAR(shown(W / 2, H / 4).Red(), 128, 2);
    EXPECT_NEAR(shown(W - 1, H / 4).Green(), 255, 2);
    EXPECT_EQ(shown(W / 4, H / 4).Blue(), shown(W / 4, H / 2).Blue()) << "every line alike";
    // The marker of the end point at 0: its grey body above the bottom row.
    EXPECT_EQ(shown(1, H - 3).Red(), 68);
}

} // namespace
} // namespace Velmix
