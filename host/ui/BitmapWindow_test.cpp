// The crop/place window's rectangle: drags and rectangles kept inside the picture.

#include "host/ui/BitmapWindow.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Velmix::Host {
namespace {

TEST(BitmapCropRect, DragsAndRectanglesStayInsideThePicture) {
    struct Case {
        const char* name;
        int x0, y0, x1, y1, width, height;
        CropRect expected;
    };
    const Case cases[] = {
        {"the whole picture", 0, 0, 4, 4, 4, 4, {0.f, 0.f, 1.f, 1.f}},
        {"the top right quarter", 2, 0, 4, 2, 4, 4, {0.5f, 0.f, 0.5f, 0.5f}},
        {"dragged backwards", 4, 2, 2, 0, 4, 4, {0.5f, 0.f, 0.5f, 0.5f}},
        {"beyond the edges", -5, 3, 9, 99, 4, 4, {0.f, 0.75f, 1.f, 0.25f}},
        {"a click", 1, 1, 1, 1, 4, 4, {0.25f, 0.25f, 0.f, 0.f}},
        {"a picture without pixels", 0, 0, 3, 3, 0, 0, {0.f, 0.f, 1.f, 1.f}},
    };
    for (const Case& c : cases) {
        const CropRect r = CropOfDrag(c.x0, c.y0, c.x1, c.y1, c.width, c.height);
        EXPECT_EQ(r.u, c.expected.u) << c.name;
        EXPECT_EQ(r.v, c.expected.v) << c.name;
        EXPECT_EQ(r.w, c.expected.w) << c.name;
        EXPECT_EQ(r.h, c.expected.h) << c.name;
        if (c.width > 0) {
            // Back to pixels: the dragged rectangle, clipped.
            const PixelRect p = PixelsOfCrop(r, c.width, c.height);
            const CropRect again = CropOfDrag(p.x, p.y, p.x + p.w, p.y + p.h, c.width, c.height);
            EXPECT_EQ(again.u, r.u) << c.name;
            EXPECT_EQ(again.v, r.v) << c.name;
        }
    }
    // Values outside the picture (or not numbers) never leave it.
    const PixelRect outside = PixelsOfCrop(CropRect{0.8f, -1.f, 0.9f, std::nanf("")}, 10, 10);
    EXPECT_EQ(outside.x, 8);
    EXPECT_EQ(outside.w, 2);
    EXPECT_EQ(outside.h, 0);
    EXPECT_GE(outside.y, 0);
    EXPECT_LE(outside.y + outside.h, 10);
}

} // namespace
} // namespace Velmix::Host
