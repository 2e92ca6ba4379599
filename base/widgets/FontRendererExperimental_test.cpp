#include "base/widgets/FontRendererExperimental.h"

#include <gtest/gtest.h>

namespace Velmix::Experimental {
namespace {

TEST(ExperimentalFontRendererTest, ConstructionAndSettersKeepColoursWithOpacities) {
    FontRenderer renderer;
    EXPECT_EQ(renderer.getSize(), 10);
    EXPECT_EQ(renderer.getWeight(), FontWeight::NORMAL);
    EXPECT_EQ(renderer.getAntialiasing(), FontAntialiasing::SMOOTH);
    EXPECT_EQ(renderer.getTextColor()[3], 1.f);
    EXPECT_EQ(renderer.getBackgroundColor()[3], 0.f);
    EXPECT_EQ(renderer.spacing, Pixel(2, 2));

    renderer.setBackgroundColor(Rgb(0.25f, 0.5f, 0.75f), 0.4f);
    EXPECT_EQ(renderer.getBackgroundColor()[0], 0.25f);
    EXPECT_EQ(renderer.getBackgroundColor()[3], 0.4f);
    renderer.setTextColor(Rgb(1.f, 0.f, 0.f), 0.6f);
    EXPECT_EQ(renderer.getTextColor()[3], 0.6f);
}

TEST(ExperimentalFontRendererTest, SizeZeroKeepsTheTwelvePixelDescriptionAndPointsScale) {
    FontRenderer renderer;
    renderer.setFont(0, FontWeight::NORMAL, FontAntialiasing::SMOOTH);
    EXPECT_EQ(renderer.getPixelSize(), 12);
    const Pixel twelve = renderer.getTextExtent(u"Sample");
    renderer.setFont(24, FontWeight::NORMAL, FontAntialiasing::SMOOTH);
    EXPECT_EQ(renderer.getPixelSize(), 32);
    const Pixel big = renderer.getTextExtent(u"Sample");
    EXPECT_GT(big.x, twelve.x * 2);
    EXPECT_GT(big.y, twelve.y * 2);
}

TEST(ExperimentalFontRendererTest, UnknownWeightKeepsTheRegularFace) {
    FontRenderer renderer;
    renderer.setFont(8, FontWeight(5), FontAntialiasing::NONE);
    const Bitmap<float, 1> odd = renderer.renderToBitmap(u"Weight", Pixel(0, 0));
    renderer.setFont(8, FontWeight::NORMAL, FontAntialiasing::NONE);
    const Bitmap<float, 1> normal = renderer.renderToBitmap(u"Weight", Pixel(0, 0));
    renderer.setFont(8, FontWeight::BOLD, FontAntialiasing::NONE);
    const Bitmap<float, 1> bold = renderer.renderToBitmap(u"Weight", Pixel(0, 0));
    ASSERT_EQ(odd.getSize(), normal.getSize());
    for (int x = 0; x < odd.getWidth(); ++x) {
        for (int y = 0; y < odd.getHeight(); ++y) {
            ASSERT_EQ(odd(x, y), normal(x, y));
        }
    }
    EXPECT_NE(bold.getWidth(), normal.getWidth());
}

TEST(ExperimentalFontRendererTest, RendersBlackInkOnWhitePaperInsideTheInset) {
    FontRenderer renderer;
    renderer.setFont(8, FontWeight::NORMAL, FontAntialiasing::NONE);
    const Pixel extent = renderer.getTextExtent(u"Time 0:01:05");
    const Bitmap<float, 1> image = renderer.renderToBitmap(u"Time 0:01:05", Pixel(8, 2));
    ASSERT_EQ(image.getSize(), Pixel(extent.x + 16, extent.y + 4));
    int ink = 0;
    for (int x = 0; x < image.getWidth(); ++x) {
        for (int y = 0; y < image.getHeight(); ++y) {
            const float v = image(x, y);
            ASSERT_TRUE(v == 0.f || v == 1.f);
            const bool inset = x < 8 || y < 2 || x >= extent.x + 8 || y >= extent.y + 2;
            if (inset) {
                ASSERT_EQ(v, 1.f);
            }
            ink += v == 0.f;
        }
    }
    EXPECT_GT(ink, 30);
}

TEST(ExperimentalFontRendererTest, EmptyTextIsOneLineHighAndOnlyTheInsetWide) {
    FontRenderer renderer;
    const Pixel extent = renderer.getTextExtent(String());
    EXPECT_EQ(extent.x, 0);
    EXPECT_GT(extent.y, 0);
    EXPECT_EQ(renderer.renderToBitmap(String(), Pixel(8, 2)).getSize(), Pixel(16, extent.y + 4));
    EXPECT_TRUE(renderer.renderToBitmap(String(), Pixel(0, 0)).isEmpty());
}

} // namespace
} // namespace Velmix::Experimental
