#include "core/common/RenderRegion.h"

#include <gtest/gtest.h>

namespace Velmix {
namespace {

TEST(RenderRegionTest, EndZeroMeansTheImageAndEverythingIsClampedToTheImage) {
    const struct {
        int startX, startY, endX, endY;
        Pixel start, end;
    } cases[] = {
        {0, 0, 0, 0, {0, 0}, {640, 480}},
        {10, 20, 100, 0, {10, 20}, {100, 480}},
        // An end past the image and a start past the end.
        {600, 0, 5000, 0, {600, 0}, {640, 480}},
        {700, 500, 800, 900, {640, 480}, {640, 480}},
        {300, 200, 100, 50, {300, 200}, {300, 200}},
        // A negative start.
        {-5, -7, 20, 30, {0, 0}, {20, 30}},
    };
    for (const auto& c : cases) {
        Pixel region[2];
        renderRegion(imageResolution(640, 480), c.startX, c.startY, c.endX, c.endY, region);
        EXPECT_EQ(region[0], c.start) << c.startX << " " << c.endX;
        EXPECT_EQ(region[1], c.end) << c.startX << " " << c.endX;
    }
}

TEST(RenderRegionTest, NegativeSizesCountAsZero) {
    EXPECT_EQ(imageResolution(-3, 7), Pixel(0, 7));
    Pixel region[2];
    renderRegion(imageResolution(-3, -1), 0, 0, 0, 0, region);
    EXPECT_EQ(region[0], Pixel(0, 0));
    EXPECT_EQ(region[1], Pixel(0, 0));
}

} // namespace
} // namespace Velmix
