// The preview shading context: its coordinate stack, the view direction with and without a
// camera, the screen operations, and the preview image of a map sampled through it.

#include "hostutils/PluginTemplate/UvwContext.h"

#include "host/materials/Bitmap.h"
#include "host/materials/MtlBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace Velmix {
namespace {

// Channel n is answered from entry n modulo the number pushed, so a map asking for a channel
// beyond the stack still gets a coordinate. The fifth push moves the entries out of the object and
// onto the heap, and the earlier ones have to survive that move unchanged.
TEST(UvwContext, StackAnswersChannelsModuloItsSizeAndGrowsOntoTheHeap) {
    UvwContext sc(0);
    sc.pushUvw(Host::Point3(0.1f, 0.2f, 0.f));
    sc.pushUvw(Host::Point3(0.3f, 0.4f, 0.f));
    EXPECT_EQ(sc.UVW(0), Host::Point3(0.1f, 0.2f, 0.f));
    EXPECT_EQ(sc.UVW(1), Host::Point3(0.3f, 0.4f, 0.f));
    // Two entries are on the stack, so channel 2 wraps to 2 % 2 = 0 and channel 3 to 3 % 2 = 1.
    EXPECT_EQ(sc.UVW(2), Host::Point3(0.1f, 0.2f, 0.f));
    EXPECT_EQ(sc.UVW(3), Host::Point3(0.3f, 0.4f, 0.f));
    EXPECT_EQ(sc.BarycentricCoords(), sc.UVW(0));
    // Entries 2 and 3 fill the capacity of 4 exactly, which must not yet touch the heap.
    for (int i = 2; i < 4; ++i) {
        sc.pushUvw(Host::Point3(float(i), 0.f, 0.f));
    }
    EXPECT_FALSE(sc.uvwOnHeap());
    EXPECT_EQ(sc.uvwCapacity(), 4);
    sc.pushUvw(Host::Point3(4.f, 0.f, 0.f));
    EXPECT_TRUE(sc.uvwOnHeap());
    EXPECT_EQ(sc.uvwCapacity(), 8);
    EXPECT_EQ(sc.uvwCount(), 5);
    EXPECT_EQ(sc.UVW(0), Host::Point3(0.1f, 0.2f, 0.f));
    EXPECT_EQ(sc.UVW(3), Host::Point3(3.f, 0.f, 0.f));
    EXPECT_EQ(sc.UVW(4), Host::Point3(4.f, 0.f, 0.f));
    // Clearing keeps the storage; reallocating to 0 frees it, and the stack works again after.
    sc.clearUvws();
    EXPECT_EQ(sc.uvwCapacity(), 8);
    sc.reallocateUvwStack(0, false);
    EXPECT_EQ(sc.uvwCapacity(), 0);
    // With a single entry, channel 7 below wraps to 7 % 1 = 0.
    sc.pushUvw(Host::Point3(0.5f, 0.5f, 0.f));
    EXPECT_FALSE(sc.uvwOnHeap());
    EXPECT_EQ(sc.UVW(7), Host::Point3(0.5f, 0.5f, 0.f));
}

// Without a camera the coordinate is read as a direction: v runs from straight down at 0 through
// level at 0.5 to straight up at 1. A finite camera takes over, and the view then points from it
// to the shaded position. A camera with a NaN or infinite lane counts as none, so those rows
// expect the answers of the coordinate.
TEST(UvwContext, ViewAndCameraFollowTheCoordinateOrTheCamera) {
    struct Case {
        const char* name;
        bool withCamera;
        Host::Point3 camera;
        Host::Point3 uvw;
        Host::Point3 position;
        Host::Point3 view;
        Host::Point3 camPos;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"no camera, u 0.25 v 0.5", false, {}, {0.25f, 0.5f, 0.f}, {1.f, 2.f, 3.f}, {0.f, 1.f, 0.f}, {1.f, 2.f, 4.f}},
        {"no camera, v 1 looks up", false, {}, {0.f, 1.f, 0.f}, {}, {0.f, 0.f, 1.f}, {0.f, 0.f, 1.f}},
        {"no camera, v 0 looks down", false, {}, {0.7f, 0.f, 0.f}, {}, {0.f, 0.f, -1.f}, {0.f, 0.f, 1.f}},
        {"camera above", true, {0.f, 0.f, 10.f}, {0.25f, 0.5f, 0.f}, {}, {0.f, 0.f, -1.f}, {0.f, 0.f, 10.f}},
        {"camera with a NaN lane", true, {nan, 0.f, 10.f}, {0.25f, 0.5f, 0.f}, {}, {0.f, 1.f, 0.f}, {0.f, 0.f, 1.f}},
        {"camera with an infinite lane", true, {0.f, inf, 0.f}, {0.f, 1.f, 0.f}, {}, {0.f, 0.f, 1.f}, {0.f, 0.f, 1.f}},
    };
    for (const Case& c : cases) {
        UvwContext sc(0, true, c.withCamera ? &c.camera : nullptr);
        sc.SetUVW(c.uvw);
        sc.position = c.position;
        const Host::Point3 v = sc.V();
        const Host::Point3 r = sc.ReflectVector();
        const Host::Point3 cam = sc.CamPos();
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(v[i], c.view[i], 1e-6f) << c.name << " axis " << i;
            // The expected reflection is the view reversed in these rows, with or without a
            // camera.
            EXPECT_NEAR(r[i], -c.view[i], 1e-6f) << c.name << " axis " << i;
            EXPECT_NEAR(cam[i], c.camPos[i], 1e-6f) << c.name << " axis " << i;
        }
        // The rows put their non-finite lane in x or y, so testing those two decides the expected
        // answer.
        EXPECT_EQ(sc.hasCamera(), c.withCamera && std::isfinite(c.camera.x) && std::isfinite(c.camera.y)) << c.name;
    }
}

TEST(UvwContext, ScreenOperationsAndFixedAnswers) {
    UvwContext sc(160, false);
    sc.SetUVW(Host::Point3(0.5f, 0.999f, 0.f));
    EXPECT_EQ(sc.ScreenCoord(), Host::Point2(320.f, 479.f));
    // The nines show that ScreenUV writes zeros into duv instead of leaving it untouched.
    Host::Point2 uv, duv(9.f, 9.f);
    sc.ScreenUV(uv, duv);
    EXPECT_EQ(uv, Host::Point2(0.5f, 0.999f));
    EXPECT_EQ(duv, Host::Point2(0.f, 0.f));
    EXPECT_EQ(sc.CurTime(), 160);
    EXPECT_EQ(sc.filterMaps, 0);
    EXPECT_EQ(sc.Antialias(), 1);
    EXPECT_EQ(sc.NodeID(), -1);
    EXPECT_EQ(sc.ClassID(), Host::Class_ID(0, 0));
    const Host::Box3 box = sc.ObjectBox();
    EXPECT_EQ(box.pmin, Host::Point3(0.f, 0.f, 0.f));
    EXPECT_EQ(box.pmax, Host::Point3(1.f, 1.f, 0.f));
    // Filled with ones so that a zero in the last element proves the call wrote that far.
    Host::Point3 dp[3] = {{1.f, 1.f, 1.f}, {1.f, 1.f, 1.f}, {1.f, 1.f, 1.f}};
    sc.DPdUVW(dp, 1);
    EXPECT_EQ(dp[2], Host::Point3(0.f, 0.f, 0.f));
    EXPECT_TRUE(isUvwContext(sc));
}

/// A map whose colour is its coordinate (u, v, 0) with alpha 1, counting its updates.
class CoordinateMap : public Host::Texmap {
public:
    Host::Class_ID ClassID() override { return Host::Class_ID(0x7e570051, 1); }
    void Update(Host::TimeValue, Host::Interval& valid) override {
        ++updates;
        valid &= Host::Interval(0, 100);
    }
    // The blue value of 2 lies above the image's range, which lets the test see the clamp: the
    // stored pixel must hold 1.
    Host::AColor EvalColor(Host::ShadeContext& sc) override {
        const Host::Point3 p = sc.UVW(1);
        return Host::AColor(p.x, p.y, 2.f, 1.f);
    }
    int updates = 0;
};

TEST(UvwContext, PreviewImageSamplesTheUnitSquareAtLeast1024Wide) {
    CoordinateMap map;
    // Starting from NEVER shows that the function sets the interval afresh, since intersecting
    // NEVER with the map's 0 to 100 would leave it empty.
    Host::Interval valid = Host::NEVER;
    // The caller owns the returned image. A size of 256 is asked for, and the image still comes
    // out 1024 wide.
    std::unique_ptr<Host::ViewportImage> image(uvwPreviewImage(map, 0, valid, u"MixTemp", 256));
    ASSERT_TRUE(image);
    EXPECT_EQ(map.updates, 1);
    EXPECT_EQ(valid, Host::Interval(0, 100));
    EXPECT_EQ(image->width, 1024);
    EXPECT_EQ(image->height, 1024);
    // Rows of the image run bottom up: the last row is the top row, v = 1 - 1/2048; columns
    // start at u = 0. Values are clamped and quantised to 16 bits.
    const auto quantised = [](float x) { return float(std::uint32_t(std::min(x, 1.f) * 65535.f)) / 65535.f; };
    // Index 1023 * 1024 is the first pixel of the last row, so u is 0 there.
    const Host::AColor top = image->pixels[std::size_t(1023) * 1024];
    EXPECT_EQ(top.r, 0.f);
    EXPECT_EQ(top.g, quantised(1.f - 1.f / 2048.f));
    EXPECT_EQ(top.b, 1.f);
    // Index 1023 is the last pixel of the first row: u = 1023/1024 at the pixel's left edge, v =
    // 1/2048 at its middle.
    const Host::AColor bottomRight = image->pixels[1023];
    EXPECT_EQ(bottomRight.r, quantised(1023.f / 1024.f));
    EXPECT_EQ(bottomRight.g, quantised(1.f / 2048.f));
}

} // namespace
} // namespace Velmix
