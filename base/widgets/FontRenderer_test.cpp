#include "base/widgets/FontRenderer.h"

#include <gtest/gtest.h>

namespace Velmix {
namespace {

Bitmap<float, 1> filled(int width, int height, float value) {
    Bitmap<float, 1> b(width, height);
    b.fill(value);
    return b;
}

/// Counts pixels of value 0 (ink) in rows [y0, y1).
int inkInRows(const Bitmap<float, 1>& b, int y0, int y1) {
    int n = 0;
    for (int x = 0; x < b.getWidth(); ++x) {
        for (int y = y0; y < y1; ++y) {
            n += b(x, y) == 0.f;
        }
    }
    return n;
}

TEST(FontRendererTest, EmptyTextLeavesTargetAndReturnsPosition) {
    FontRenderer renderer;
    Bitmap<float, 1> target = filled(20, 10, 0.5f);
    EXPECT_EQ(renderer.renderFont(String(), target, Pixel(3, 4)), Pixel(3, 4));
    for (int x = 0; x < 20; ++x) {
        for (int y = 0; y < 10; ++y) {
            ASSERT_EQ(target(x, y), 0.5f);
        }
    }
}

TEST(FontRendererTest, WritesATwoLevelMaskOnlyInsideTheTextRectangle) {
    FontRenderer renderer;
    Bitmap<float, 1> target = filled(120, 40, 0.5f);
    const Pixel position(5, 7);
    const Pixel corner = renderer.renderFont(u"Velmix 42", target, position);
    ASSERT_GT(corner.x, position.x + 20);
    ASSERT_GT(corner.y, position.y + 8);
    int ink = 0;
    for (int x = 0; x < 120; ++x) {
        for (int y = 0; y < 40; ++y) {
            const bool inside = x >= position.x && x < corner.x && y >= position.y && y < corner.y;
            if (inside) {
                ASSERT_TRUE(target(x, y) == 0.f || target(x, y) == 1.f) << x << "," << y;
                ink += target(x, y) == 0.f;
            } else {
                ASSERT_EQ(target(x, y), 0.5f) << x << "," << y;
            }
        }
    }
    EXPECT_GT(ink, 20);
}

TEST(FontRendererTest, CutsTheTextAndTheCornerAtTheTargetEdges) {
    FontRenderer renderer;
    Bitmap<float, 1> wide = filled(200, 40, 0.5f);
    const Pixel full = renderer.renderFont(u"WWWWWW", wide, Pixel(0, 0));

    Bitmap<float, 1> narrow = filled(10, 8, 0.5f);
    EXPECT_EQ(renderer.renderFont(u"WWWWWW", narrow, Pixel(4, 2)), Pixel(10, 8));
    ASSERT_GT(full.x, 10);

    // Past the right edge nothing is written and the corner comes back left of the position.
    Bitmap<float, 1> past = filled(10, 8, 0.5f);
    const Pixel corner = renderer.renderFont(u"WW", past, Pixel(12, 0));
    EXPECT_LT(corner.x, 12);
    EXPECT_EQ(corner.x, 10);
    for (int x = 0; x < 10; ++x) {
        for (int y = 0; y < 8; ++y) {
            ASSERT_EQ(past(x, y), 0.5f);
        }
    }
}

TEST(FontRendererTest, AmpersandUnderlinesTheNextCharacterAndDoubledDrawsOne) {
    FontRenderer renderer;
    Bitmap<float, 1> plain = filled(60, 30, 1.f);
    Bitmap<float, 1> prefixed = filled(60, 30, 1.f);
    const Pixel plainCorner = renderer.renderFont(u"ab", plain, Pixel(0, 0));
    const Pixel prefixedCorner = renderer.renderFont(u"&ab", prefixed, Pixel(0, 0));
    EXPECT_EQ(plainCorner, prefixedCorner);
    EXPECT_GT(inkInRows(prefixed, 0, 30), inkInRows(plain, 0, 30));

    // "&&" draws one ampersand: four of them draw two, twice as wide.
    Bitmap<float, 1> one = filled(60, 30, 1.f);
    Bitmap<float, 1> two = filled(60, 30, 1.f);
    const int oneWidth = renderer.renderFont(u"&&", one, Pixel(0, 0)).x;
    EXPECT_GT(oneWidth, 0);
    EXPECT_EQ(renderer.renderFont(u"&&&&", two, Pixel(0, 0)).x, 2 * oneWidth);
    EXPECT_EQ(inkInRows(two, 0, 30), 2 * inkInRows(one, 0, 30));
}

} // namespace
} // namespace Velmix
