#include "base/widgets/TextAlign2.h"

#include <gtest/gtest.h>

namespace Velmix {
namespace {

TEST(TextAlign2Test, OffsetsPerAlignment) {
    const struct {
        TextAlign2 align;
        Pixel offset;
    } cases[] = {
        {{0, 0}, {-7, -5}},
        {{1, 1}, {-3, -2}},
        {{2, 2}, {0, 0}},
        {{0, 2}, {-7, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.align.getOffset(Pixel(7, 5)), c.offset) << c.align.horizontal << c.align.vertical;
    }
}

TEST(TextAlign2Test, FlipSwapsEndsKeepsCentreAndTwiceRestores) {
    TextAlign2 align(0, 1);
    align.flip(TextAlign2::HORIZONTAL);
    align.flip(TextAlign2::VERTICAL);
    EXPECT_EQ(align.horizontal, 2);
    EXPECT_EQ(align.vertical, 1);
    align.flip(TextAlign2::HORIZONTAL);
    EXPECT_EQ(align.horizontal, 0);
    align.flip(TextAlign2::Direction(7));
    EXPECT_EQ(align.horizontal, 0);
    EXPECT_EQ(align.vertical, 1);
}

} // namespace
} // namespace Velmix
