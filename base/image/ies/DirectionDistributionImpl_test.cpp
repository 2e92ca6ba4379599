#include "base/image/ies/DirectionDistributionImpl.h"

#include "base/geometry/MathConstants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Velmix {
namespace {

using Math::PI;

/// A distribution from angle lists and rows of values, one row per horizontal angle.
DirectionDistributionImpl make(const std::vector<float>& vertical, const std::vector<float>& horizontal,
                               const std::vector<std::vector<float>>& rows) {
    Array<float> v(int(vertical.size()));
    for (int j = 0; j < v.size(); ++j) {
        v[j] = vertical[std::size_t(j)];
    }
    Array<float> h(int(horizontal.size()));
    for (int i = 0; i < h.size(); ++i) {
        h[i] = horizontal[std::size_t(i)];
    }
    Bitmap<float, 1> table(h.size(), v.size());
    for (int i = 0; i < h.size(); ++i) {
        for (int j = 0; j < v.size(); ++j) {
            table(i, j) = rows[std::size_t(i)][std::size_t(j)];
        }
    }
    return DirectionDistributionImpl(std::move(v), std::move(h), std::move(table));
}

/// The unit direction of a vertical angle (0 straight down) and a horizontal angle, in degrees.
Dir direction(float vertical, float horizontal) {
    const float theta = vertical * PI / 180.f;
    const float phi = horizontal * PI / 180.f;
    return Dir(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), -std::cos(theta));
}

void expectDir(const Dir& actual, float x, float y, float z, const char* what) {
    EXPECT_EQ(actual.x(), x) << what;
    EXPECT_EQ(actual.y(), y) << what;
    EXPECT_EQ(actual.z(), z) << what;
}

TEST(DirectionDistributionTest, BilinearInterpolationAndClamping) {
    const DirectionDistributionImpl d = make({0, 90}, {0, 90, 270}, {{10, 20}, {30, 40}, {50, 60}});
    EXPECT_NEAR(d.eval(direction(0.f, 0.f)), 10.f, 1e-4f);
    EXPECT_NEAR(d.eval(direction(45.f, 0.f)), 15.f, 1e-3f);
    EXPECT_NEAR(d.eval(direction(45.f, 45.f)), 25.f, 1e-3f);
    // Beyond the last horizontal angle the last column holds; no wrap-around to 0 degrees.
    EXPECT_NEAR(d.eval(direction(80.f, 300.f)), 50.f + 10.f * 80.f / 90.f, 1e-3f);
    EXPECT_NEAR(d.eval(direction(80.f, 270.f)), 50.f + 10.f * 80.f / 90.f, 1e-3f);
    EXPECT_NEAR(d.eval(direction(80.f, 340.f)), 50.f + 10.f * 80.f / 90.f, 1e-3f);
    EXPECT_FLOAT_EQ(d.getAverage(), 35.f);
}

TEST(DirectionDistributionTest, HemisphereLimitsOfTheTable) {
    // Vertical angles ending at 90: nothing goes upwards.
    const DirectionDistributionImpl down = make({0, 45, 90}, {0}, {{5, 3, 1}});
    EXPECT_EQ(down.eval(direction(120.f, 10.f)), 0.f);
    EXPECT_EQ(down.eval(Dir(0.f, 0.f, 1.f)), 0.f);
    EXPECT_GT(down.eval(direction(80.f, 10.f)), 0.f);
    expectDir(down.getHemisphereDirection(), 0.f, 0.f, -1.f, "downlight hemisphere");
    expectDir(down.getPrincipalDirection(), 0.f, 0.f, -1.f, "downlight principal");
    // Vertical angles starting at 90: nothing goes downwards.
    const DirectionDistributionImpl up = make({90, 135, 180}, {0}, {{1, 3, 5}});
    EXPECT_EQ(up.eval(direction(60.f, 10.f)), 0.f);
    EXPECT_EQ(up.eval(Dir(0.f, 0.f, -1.f)), 0.f);
    EXPECT_NEAR(up.eval(Dir(0.f, 0.f, 1.f)), 5.f, 1e-4f);
    expectDir(up.getHemisphereDirection(), 0.f, 0.f, 1.f, "uplight hemisphere");
    expectDir(up.getPrincipalDirection(), 0.f, 0.f, 1.f, "uplight principal");
    // Both sides lit.
    const DirectionDistributionImpl both = make({0, 90, 180}, {0}, {{1, 1, 1}});
    expectDir(both.getHemisphereDirection(), 0.f, 0.f, 0.f, "both hemispheres");
    // All zero.
    const DirectionDistributionImpl dark = make({0, 90, 180}, {0}, {{0, 0, 0}});
    expectDir(dark.getHemisphereDirection(), 0.f, 0.f, -1.f, "dark hemisphere");
    expectDir(dark.getPrincipalDirection(), 0.f, 0.f, -1.f, "dark principal");
}

TEST(DirectionDistributionTest, TablesEndingAt180AreMirrored) {
    const DirectionDistributionImpl d = make({0, 90, 180}, {0, 90, 180}, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    for (const float h : {10.f, 60.f, 95.f, 170.f}) {
        const Dir a = direction(50.f, h);
        const Dir b(a.x(), -a.y(), a.z());
        EXPECT_NEAR(d.eval(a), d.eval(b), 1e-4f) << h;
    }
}

TEST(DirectionDistributionTest, Resolution) {
    // One horizontal angle: rotationally symmetric, one azimuth step.
    const DirectionDistributionImpl round = make({0, 90, 180}, {0}, {{1, 1, 1}});
    EXPECT_EQ(round.getResolution().azimuth, 1);
    EXPECT_EQ(round.getResolution().polar, 3);
    // A steep table is capped at 1000 steps.
    const DirectionDistributionImpl steep = make({0, 0.5f, 90}, {0, 1, 2}, {{0, 1000, 0}, {1000, 0, 0}, {0, 0, 0}});
    EXPECT_EQ(steep.getResolution().azimuth, 1000);
    EXPECT_EQ(steep.getResolution().polar, 1000);
    // Never fewer steps than angles, also when the average is 0 (the proposals are not numbers).
    std::vector<float> many(1200);
    for (std::size_t i = 0; i < many.size(); ++i) {
        many[i] = float(i) * 0.1f;
    }
    const DirectionDistributionImpl wide = make({0, 90}, many, std::vector<std::vector<float>>(many.size(), {0, 0}));
    EXPECT_EQ(wide.getResolution().azimuth, 1200);
    EXPECT_EQ(wide.getResolution().polar, 2);
    // Angles that do not ascend must not stall the step computation.
    const DirectionDistributionImpl odd = make({0, 90}, {1e30f, -1e30f}, {{1, 2}, {3, 4}});
    EXPECT_GE(odd.getResolution().azimuth, 2);
}

TEST(DirectionDistributionTest, MeanCosine) {
    // Uniform over the sphere: the mean cosine over a hemisphere is 1/2.
    const DirectionDistributionImpl uniform = make({0, 180}, {0}, {{1, 1}});
    EXPECT_NEAR(uniform.getMeanCosine(Dir(0.f, 0.f, -1.f)), 0.5f, 0.01f);
    // A downlight seen from above: no light in the hemisphere around +Z.
    const DirectionDistributionImpl down = make({0, 90}, {0}, {{1, 1}});
    EXPECT_TRUE(std::isnan(down.getMeanCosine(Dir(0.f, 0.f, 1.f))));
    EXPECT_GT(down.getMeanCosine(Dir(0.f, 0.f, -1.f)), 0.4f);
}

} // namespace
} // namespace Velmix
