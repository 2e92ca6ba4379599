#include "base/geometry/Float4.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Velmix {
namespace {

const float INF = std::numeric_limits<float>::infinity();
const float NaN = std::numeric_limits<float>::quiet_NaN();

std::uint32_t bitsOf(float f) {
    return std::bit_cast<std::uint32_t>(f);
}

TEST(Float4, ConstructionAndLanes) {
    const Float4 zero;
    const Float4 v(1.f, 2.f, 3.f, 4.f);
    const Float4 all(7.f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(zero[i], 0.f);
        EXPECT_EQ(v[i], float(i + 1));
        EXPECT_EQ(all[i], 7.f);
    }
    Float4 w = v;
    w.set(2, -5.f);
    EXPECT_EQ(w[2], -5.f);
    EXPECT_EQ(w[3], 4.f);

    alignas(16) float stored[4];
    v.store(stored);
    EXPECT_EQ(stored[3], 4.f);
    EXPECT_EQ(Float4::load(stored)[1], 2.f);
}

TEST(Float4, ArithmeticIsLaneByLane) {
    const Float4 a(1.f, -2.f, 3.f, 8.f);
    const Float4 b(4.f, 5.f, -6.f, 2.f);
    const Float4 sum = a + b, diff = a - b, prod = a * b, quot = a / b;
    const Float4 scaled = 2.f * a, shifted = a - 1.f, divided = 1.f / b;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sum[i], a[i] + b[i]);
        EXPECT_EQ(diff[i], a[i] - b[i]);
        EXPECT_EQ(prod[i], a[i] * b[i]);
        EXPECT_EQ(quot[i], a[i] / b[i]);
        EXPECT_EQ(scaled[i], 2.f * a[i]);
        EXPECT_EQ(shifted[i], a[i] - 1.f);
        EXPECT_EQ(divided[i], 1.f / b[i]);
        EXPECT_EQ((-a)[i], -a[i]);
    }
}

TEST(Float4, ComparisonsGiveFullMasksAndSelectPicksLanes) {
    const Float4 a(1.f, 2.f, NaN, 4.f);
    const Float4 b(2.f, 2.f, 0.f, 3.f);
    EXPECT_EQ(signMask(lessThan(a, b)), 0b0001);
    EXPECT_EQ(signMask(lessEqual(a, b)), 0b0011);
    EXPECT_EQ(signMask(greaterThan(a, b)), 0b1000);
    EXPECT_EQ(signMask(greaterEqual(a, b)), 0b1010);
    EXPECT_EQ(signMask(equal(a, b)), 0b0010);
    EXPECT_EQ(signMask(notEqual(a, b)), 0b1101);
    const Float4 mask = lessEqual(a, b);
    EXPECT_EQ(bitsOf(mask[0]), 0xFFFFFFFFu);
    EXPECT_EQ(bitsOf(mask[3]), 0u);

    const Float4 picked = select(mask, Float4(10.f), Float4(-10.f));
    EXPECT_EQ(picked[0], 10.f);
    EXPECT_EQ(picked[1], 10.f);
    EXPECT_EQ(picked[2], -10.f);
    EXPECT_EQ(picked[3], -10.f);
}

TEST(Float4, MinMaxPassTheSecondOperandForNaN) {
    const Float4 a(NaN, 1.f, -0.f, INF);
    const Float4 b(5.f, 2.f, 0.f, 3.f);
    const Float4 lo = min(a, b);
    const Float4 hi = max(a, b);
    EXPECT_EQ(lo[0], 5.f);
    EXPECT_EQ(hi[0], 5.f);
    EXPECT_EQ(lo[1], 1.f);
    EXPECT_EQ(hi[3], INF);
    EXPECT_EQ(clamp(Float4(NaN), Float4(-1.f), Float4(1.f))[0], 1.f);
}

TEST(Float4, AbsSqrtAndEstimates) {
    const Float4 a(-4.f, 9.f, -0.f, 2.f);
    EXPECT_EQ(abs(a)[0], 4.f);
    EXPECT_EQ(bitsOf(abs(a)[2]), 0u);
    EXPECT_EQ(sqrt(abs(a))[1], 3.f);
    EXPECT_EQ(sqrt(Float4(2.f))[0], std::sqrt(2.f));
    // Estimates: relative error at most 1.5 * 2^-12.
    const float bound = 1.5f / 4096.f;
    EXPECT_NEAR(rcpApprox(Float4(3.f))[0], 1.f / 3.f, bound / 3.f);
    EXPECT_NEAR(rsqrtApprox(Float4(4.f))[0], 0.5f, bound * 0.5f);
}

// The SSE2 fallback must give the bits the SSE4.1 instruction gives; both builds run this table.
TEST(Float4, FloorMatchesRoundingDownBitForBit) {
    const float cases[] = {0.f,   -0.f,      0.5f,       -0.5f,      1.f,        -1.f,       1.5f,
                           -1.5f, 2.999f,    -2.999f,    8388607.5f, -8388607.5f, 8388608.f, -8388609.f,
                           1e30f, -1e30f,    INF,        -INF,       1e-40f,     -1e-40f,    2147483648.f,
                           -2147483904.f};
    for (float x : cases) {
        const float got = floor(Float4(x))[0];
        EXPECT_EQ(bitsOf(got), bitsOf(std::floor(x))) << "x = " << x;
    }
    EXPECT_TRUE(std::isnan(floor(Float4(NaN))[0]));
}

TEST(Float4, HorizontalSumIgnoresTheFourthLane) {
    const Float4 s = sum3Broadcast(Float4(1.f, 2.f, 4.f, NaN));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(s[i], 7.f);
    }
    // Summed as (a0 + a1) + a2: 1e8 + 1 is lost before -1e8 is added.
    EXPECT_EQ(sum3Broadcast(Float4(1e8f, 1.f, -1e8f, 0.f))[0], 0.f);
    EXPECT_EQ(broadcast<2>(Float4(1.f, 2.f, 3.f, 4.f))[0], 3.f);
}

} // namespace
} // namespace Velmix
