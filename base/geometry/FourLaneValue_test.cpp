/*
 * Pins down the typed four-lane values at compile time and at run time. The static assertions fix
 * which type each mix of points, directions and colours yields, and the tests then check the
 * arithmetic with small numbers that floats hold exactly. A recurring rule is that dot products,
 * lengths and averages ignore the fourth lane, so several inputs carry a large number or NaN
 * there.
 */
#include "base/geometry/Dir.h"
#include "base/geometry/Pos.h"
#include "base/geometry/Ray.h"
#include "base/geometry/Rgb.h"
#include "base/geometry/Xyz.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <type_traits>

namespace Velmix {
namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();

// Point and direction arithmetic keeps its geometric meaning in the types.
static_assert(std::is_same_v<decltype(Pos() - Pos()), Dir>);
// Needs the mixed operators of Pos: the shared base only combines two values of the same type.
static_assert(std::is_same_v<decltype(Pos() + Dir()), Pos>);
static_assert(std::is_same_v<decltype(Dir() + Pos()), Pos>);
static_assert(std::is_same_v<decltype(Pos() - Dir()), Pos>);
static_assert(std::is_same_v<decltype(Dir() - Dir()), Dir>);
static_assert(std::is_same_v<decltype(Rgb() * 2.f), Rgb>);
static_assert(std::is_same_v<decltype(2.f * XYZ()), XYZ>);

TEST(FourLaneValue, BuiltFromThreeCoordinatesTheFourthLaneIsZero) {
    EXPECT_EQ(Pos(1.f, 2.f, 3.f)[3], 0.f);
    EXPECT_EQ(Dir(1.f, 2.f, 3.f)[3], 0.f);
    EXPECT_EQ(Rgb(1.f, 2.f, 3.f)[3], 0.f);
    EXPECT_EQ(XYZ(1.f, 2.f, 3.f)[3], 0.f);
    EXPECT_EQ(Rgb(1.f, 2.f, 3.f, 0.5f).alpha(), 0.5f);
}

TEST(FourLaneValue, PointAndDirectionArithmetic) {
    const Pos a(1.f, 2.f, 3.f);
    const Pos b(4.f, 6.f, 8.f);
    const Dir d = b - a;
    EXPECT_EQ(d.x(), 3.f);
    EXPECT_EQ(d.y(), 4.f);
    EXPECT_EQ(d.z(), 5.f);
    const Pos back = a + d;
    EXPECT_EQ(back.x(), 4.f);
    EXPECT_EQ(back.z(), 8.f);
    Pos moved = b;
    moved -= d;
    EXPECT_EQ(moved.y(), 2.f);

    // Lane by lane: 1 * 2 + 1 = 3, 2 * 0.5 + 1 = 2 and 4 * 0.25 + 1 = 2.
    const Rgb c = Rgb(1.f, 2.f, 4.f) * Rgb(2.f, 0.5f, 0.25f) + 1.f;
    EXPECT_EQ(c.r(), 3.f);
    EXPECT_EQ(c.g(), 2.f);
    EXPECT_EQ(c.b(), 2.f);
    EXPECT_EQ((Rgb(2.f, 4.f, 8.f) / 2.f).b(), 4.f);
    EXPECT_EQ((1.f - Rgb(0.25f, 0.5f, 1.f)).r(), 0.75f);

    const Ray ray(Pos(0.f, 0.f, 1.f), Dir(0.f, 1.f, 0.f));
    EXPECT_EQ(ray.at(2.f).y(), 2.f);
    EXPECT_EQ(ray.at(2.f).z(), 1.f);
}

TEST(FourLaneValue, DotProductIgnoresTheFourthLane) {
    const Dir a(Float4(1.f, 0.f, 0.f, 5.f));
    const Dir b(Float4(1.f, 0.f, 0.f, 7.f));
    EXPECT_EQ(dot(a, b), 1.f);
    // Not even a NaN in the fourth lane leaks into the sum.
    EXPECT_EQ(dot(Dir(Float4(1.f, 2.f, 3.f, NaN)), Dir(Float4(4.f, 5.f, 6.f, 1.f))), 32.f);
    // sqrt(9 + 16) = 5; including the fourth lane would give about 100.1.
    EXPECT_EQ(Dir(Float4(3.f, 4.f, 0.f, 100.f)).length(), 5.f);
}

TEST(FourLaneValue, NormaliseAndCross) {
    const Dir n = normalize(Dir(3.f, 0.f, 4.f));
    EXPECT_FLOAT_EQ(n.x(), 0.6f);
    EXPECT_EQ(n.y(), 0.f);
    EXPECT_FLOAT_EQ(n.z(), 0.8f);
    // Exact reciprocal of the exact square root, not the processor's estimate.
    const Dir v(1.f, 1.f, 1.f);
    // Written as a multiplication by the reciprocal because dividing by the root directly may
    // round differently.
    EXPECT_EQ(normalize(v).x(), 1.f * (1.f / std::sqrt(3.f)));

    const Dir z = cross(Dir(1.f, 0.f, 0.f), Dir(0.f, 1.f, 0.f));
    EXPECT_EQ(z.x(), 0.f);
    EXPECT_EQ(z.y(), 0.f);
    EXPECT_EQ(z.z(), 1.f);
    // 2 * 6 - 3 * 5 = -3, 3 * 4 - 1 * 6 = 6 and 1 * 5 - 2 * 4 = -3; the nines must leave 0 in the
    // fourth lane.
    const Dir c = cross(Dir(Float4(1.f, 2.f, 3.f, 9.f)), Dir(Float4(4.f, 5.f, 6.f, 9.f)));
    EXPECT_EQ(c.x(), -3.f);
    EXPECT_EQ(c.y(), 6.f);
    EXPECT_EQ(c.z(), -3.f);
    EXPECT_EQ(c[3], 0.f);
}

TEST(FourLaneValue, RgbAverageIgnoresTheFourthLane) {
    EXPECT_NEAR(Rgb(3.f, 3.f, 3.f, 9.f).average(), 3.f, 1e-6f);
    // The brackets repeat the order of summation in average(), since float addition is not
    // associative and the comparison is exact.
    EXPECT_EQ(Rgb(Float4(1.f, 2.f, 3.f, NaN)).average(), (1.f * 0.33333334f + 2.f * 0.33333334f) + 3.f * 0.33333334f);
}

} // namespace
} // namespace Velmix
