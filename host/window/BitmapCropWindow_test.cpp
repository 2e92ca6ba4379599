// The crop/place window driven by scripted mouse events under a virtual display; without one the
// bitmap is displayed with no window and its crop callback is told of the close alone.

#include "host/ui/BitmapWindow.h"

#include "base/platform/gui/WindowTestApp.h"
#include "base/platform/gui/WindowTesting.h"

#include <gtest/gtest.h>

#include <wx/panel.h>

#include <vector>

namespace Velmix::Host {
namespace {

/// Records what the window writes back.
class RecordingCrop : public CropCallback {
public:
    float GetInitU() override { return 0.f; }
    float GetInitV() override { return 0.f; }
    float GetInitW() override { return 0.5f; }
    float GetInitH() override { return 0.5f; }
    BOOL GetInitMode() override { return 0; }
    void SetValues(float u, float v, float w, float h, BOOL mode) override {
        writes.push_back({u, v, w, h});
        modes.push_back(mode);
    }
    void OnClose() override { ++closed; }
    std::vector<CropRect> writes;
    std::vector<int> modes;
    int closed = 0;
};

class BitmapCropWindowTest : public WindowTestApp {
protected:
    const char* noDisplayReason() const override { return nullptr; }
};

TEST_F(BitmapCropWindowTest, DraggingWritesTheRectangleAndTheChoiceItsMode) {
    auto* bitmap = new Bitmap(4, 4, true);
    bitmap->Fill(BMM_Color_fl{0.5f, 0.25f, 1.f, 1.f});
    RecordingCrop crop;
    ASSERT_TRUE(bitmap->Display(u"Crop/Place", 10, 0, 0, &crop));
    BitmapWindow* window = bitmap->DisplayWindow();
    if (headless()) {
        // No window: nothing is written, and the close reaches the callback once.
        EXPECT_EQ(window, nullptr);
        bitmap->UnDisplay();
        EXPECT_TRUE(crop.writes.empty());
        EXPECT_EQ(crop.closed, 1);
        bitmap->DeleteThis();
        EXPECT_EQ(crop.closed, 1);
        return;
    }
    ASSERT_NE(window, nullptr);
    Testing::pumpEvents(50);
    auto* canvas = static_cast<wxPanel*>(BitmapWindowCanvas(window));
    const int zoom = BitmapWindowZoom(window);
    ASSERT_GT(zoom, 1);
    // It opens on the callback's rectangle: the top left quarter.
    const PixelRect initial = BitmapWindowRect(window);
    EXPECT_EQ(initial.x, 0);
    EXPECT_EQ(initial.y, 0);
    EXPECT_EQ(initial.w, 2);
    EXPECT_EQ(initial.h, 2);
    // A drag over the pixels (1, 1) to (3, 2): u 0.25, v 0.25, width 0.75, height 0.5.
    const auto at = [zoom](int x, int y) { return wxPoint(x * zoom + zoom / 2, y * zoom + zoom / 2); };
    Testing::sendMouse(canvas, wxEVT_LEFT_DOWN, at(1, 1), 0, true);
    Testing::sendMouse(canvas, wxEVT_MOTION, at(2, 2), 0, true);
    EXPECT_TRUE(crop.writes.empty()) << "nothing is written while dragging";
    Testing::sendMouse(canvas, wxEVT_LEFT_UP, at(3, 2));
    Testing::pumpEvents(20);
    ASSERT_EQ(crop.writes.size(), 1u);
    EXPECT_EQ(crop.writes[0].u, 0.25f);
    EXPECT_EQ(crop.writes[0].v, 0.25f);
    EXPECT_EQ(crop.writes[0].w, 0.75f);
    EXPECT_EQ(crop.writes[0].h, 0.5f);
    EXPECT_EQ(crop.modes[0], 0);
    const PixelRect shown = BitmapWindowRect(window);
    EXPECT_EQ(shown.x, 1);
    EXPECT_EQ(shown.y, 1);
    EXPECT_EQ(shown.w, 3);
    EXPECT_EQ(shown.h, 2);
    // Choosing "Place" writes the same rectangle with mode 1.
    ASSERT_TRUE(BitmapWindowChoose(window, 1));
    ASSERT_EQ(crop.writes.size(), 2u);
    EXPECT_EQ(crop.modes[1], 1);
    EXPECT_EQ(crop.writes[1].u, 0.25f);
    // Closing the window tells the callback once; deleting the bitmap afterwards does not again.
    bitmap->UnDisplay();
    Testing::pumpEvents(20);
    EXPECT_EQ(crop.closed, 1);
    EXPECT_EQ(bitmap->DisplayWindow(), nullptr);
    bitmap->DeleteThis();
    EXPECT_EQ(crop.closed, 1);
}

TEST_F(BitmapCropWindowTest, DeletingTheShownBitmapClosesItsWindow) {
    auto* bitmap = new Bitmap(8, 2, false);
    RecordingCrop crop;
    ASSERT_TRUE(bitmap->Display(u"Crop/Place", 10, 0, 0, &crop));
    EXPECT_EQ(bitmap->DisplayWindow() == nullptr, headless());
    Testing::pumpEvents(20);
    bitmap->DeleteThis();
    Testing::pumpEvents(20);
    EXPECT_EQ(crop.closed, 1);
}

} // namespace
} // namespace Velmix::Host
