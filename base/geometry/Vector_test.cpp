#include "base/geometry/Pixel.h"
#include "base/geometry/Vector.h"

#include <gtest/gtest.h>

namespace Velmix {
namespace {

TEST(Vector, ExportedConstants) {
    EXPECT_EQ(Pixel::ZERO, Pixel(0, 0));
    EXPECT_EQ(Vector2::ZERO, Vector2(0.f, 0.f));
    EXPECT_EQ(Vector2::ONE, Vector2(1.f, 1.f));
    EXPECT_EQ(Vector4::DIMENSION, 4);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Vector5::ZERO[i], 0.f);
    }
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Vector6::ZERO[i], 0.f);
    }
}

TEST(Vector, ComponentArithmetic) {
    EXPECT_EQ(Pixel(3, 4) + Pixel(1, -1), Pixel(4, 3));
    EXPECT_EQ(Pixel(3, 4) - Pixel(1, -1), Pixel(2, 5));
    EXPECT_EQ(Pixel(3, 4) * 2, Pixel(6, 8));
    EXPECT_EQ(Vector2(1.f, 2.f) * 0.5f + Vector2::ONE, Vector2(1.5f, 2.f));
    EXPECT_EQ(Vector2(1.f, 2.f) / Vector2(2.f, 4.f), Vector2(0.5f, 0.5f));
}

} // namespace
} // namespace Velmix
