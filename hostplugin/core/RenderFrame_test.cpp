// The part of the view an interactive run renders: the host's area-to-render mode picks the
// render type and the viewport's rectangle, which becomes the frame's pixel region.

#include "host/app/Renderer.h"
#include "host/ui/Viewports.h"
#include "hostplugin/core/RenderFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Velmix {
namespace {

/// A viewport that only answers its two rectangles (top, left, bottom, right).
class RectView : public Host::ViewExp13 {
public:
    Host::Matrix3 GetAffineTM() override { return Host::Matrix3(); }
    Host::BOOL IsPerspView() override { return 1; }
    float GetFOV() override { return 1.f; }
    float GetFocalDist() override { return 100.f; }
    Host::INode* GetViewCamera() override { return nullptr; }
    float GetZoom() override { return 1.f; }
    void GetRegionRect(float rect[4]) override { std::copy(region, region + 4, rect); }
    void GetBlowupRect(float rect[4]) override { std::copy(blowup, blowup + 4, rect); }
    float region[4] = {0.f, 0.f, 1.f, 1.f};
    float blowup[4] = {0.f, 0.f, 1.f, 1.f};
};

TEST(AreaToRenderTest, ModeGivesRenderTypeAndPixelBounds) {
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    const struct Row {
        const char* name;
        int mode;
        float rect[4]; // top, left, bottom, right of the rectangle the mode uses
        int width, height;
        Host::RendType type;
        int xmin, ymin, xmax, ymax; // expected; -1 where the region must stay as it was
    } rows[] = {
        {"view", 0, {}, 100, 80, Host::RENDTYPE_NORMAL, -1, -1, -1, -1},
        {"selected", 1, {}, 100, 80, Host::RENDTYPE_NORMAL, -1, -1, -1, -1},
        {"crop", 3, {}, 100, 80, Host::RENDTYPE_NORMAL, -1, -1, -1, -1},
        {"unknown mode", 7, {}, 100, 80, Host::RENDTYPE_NORMAL, -1, -1, -1, -1},
        {"region", 2, {0.25f, 0.1f, 0.75f, 0.9f}, 100, 80, Host::RENDTYPE_REGION, 10, 20, 90, 60},
        {"region by selection", 6, {0.25f, 0.1f, 0.75f, 0.9f}, 100, 80, Host::RENDTYPE_REGION, 10, 20, 90, 60},
        {"blow-up", 4, {0.5f, 0.5f, 1.f, 1.f}, 100, 80, Host::RENDTYPE_BLOWUP, 50, 40, 100, 80},
        {"blow-up by selection", 5, {0.5f, 0.5f, 1.f, 1.f}, 100, 80, Host::RENDTYPE_BLOWUP, 50, 40, 100, 80},
        // Rounding (fractions exact in binary): half a pixel up, less than half down.
        {"rounding", 2, {0.25f / 32, 0.5f / 64, 10.25f / 32, 10.5f / 64}, 64, 32, Host::RENDTYPE_REGION, 1, 0, 11, 10},
        // The whole view: left and top stop at the last pixel, right and bottom at the size.
        {"whole view", 2, {0.f, 0.f, 1.f, 1.f}, 100, 80, Host::RENDTYPE_REGION, 0, 0, 100, 80},
        {"left and top at the far edge", 2, {1.f, 1.f, 1.f, 1.f}, 100, 80, Host::RENDTYPE_REGION, 99, 79, 100, 80},
        {"outside the view", 2, {-0.5f, -2.f, 1.5f, 3.f}, 100, 80, Host::RENDTYPE_REGION, 0, 0, 100, 80},
        {"far outside and NaN", 4, {NaN, 1e30f, -1e30f, NaN}, 100, 80, Host::RENDTYPE_BLOWUP, 99, 0, 0, 0},
        {"one-pixel output", 2, {0.5f, 0.5f, 1.f, 1.f}, 1, 1, Host::RENDTYPE_REGION, 0, 0, 1, 1},
    };
    for (const Row& row : rows) {
        RectView view;
        // The mode reads its own rectangle only: the other one is nonsense.
        std::fill(view.region, view.region + 4, 0.3f);
        std::fill(view.blowup, view.blowup + 4, 0.3f);
        if (row.type == Host::RENDTYPE_REGION) {
            std::copy(row.rect, row.rect + 4, view.region);
        } else if (row.type == Host::RENDTYPE_BLOWUP) {
            std::copy(row.rect, row.rect + 4, view.blowup);
        }
        Host::RendParams rendParams;
        rendParams.rendType = Host::RENDTYPE_SELECT;
        rendParams.width = row.width;
        rendParams.height = row.height;
        Host::FrameRendParams frame;
        frame.regxmin = frame.regymin = frame.regxmax = frame.regymax = -1;
        readAreaToRender(row.mode, view, rendParams, frame);
        EXPECT_EQ(rendParams.rendType, row.type) << row.name;
        EXPECT_EQ(frame.regxmin, row.xmin) << row.name;
        EXPECT_EQ(frame.regymin, row.ymin) << row.name;
        EXPECT_EQ(frame.regxmax, row.xmax) << row.name;
        EXPECT_EQ(frame.regymax, row.ymax) << row.name;
    }
}

} // namespace
} // namespace Velmix
