#include "core/scene/geometry/MotionKeys.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Velmix {
namespace {

TEST(MotionKeys, EveryTimeStaysWithinTheKeys) {
    struct Case {
        int keys;
        float time;
        int first;
        int second;
        float weight;
    };
    const float NaN = std::nanf("");
    const Case cases[] = {
        {1, 0.5f, 0, 0, 0.f},   {1, 1.f, 0, 0, 0.f},     {2, 0.f, 0, 0, 0.f},   {2, 0.25f, 0, 1, 0.25f},
        {2, 1.f, 1, 1, 0.f},    {2, 1.5f, 1, 1, 0.f},    {2, -1.f, 0, 0, 0.f},  {2, NaN, 0, 0, 0.f},
        {3, 0.75f, 1, 2, 0.5f}, {3, 0.999999f, 1, 2, 0.999998f}, {0, 0.5f, 0, 0, 0.f},
    };
    for (const Case& c : cases) {
        const KeyBlend b = blendAtTime(c.keys, c.time);
        EXPECT_EQ(b.first, c.first) << c.keys << " keys at " << c.time;
        EXPECT_EQ(b.second, c.second) << c.keys << " keys at " << c.time;
        EXPECT_NEAR(b.weight, c.weight, 1e-6f) << c.keys << " keys at " << c.time;
    }
}

TEST(MotionKeys, NormalsFollowTheInverseTranspose) {
    // Stretching x by 2 halves the x component of a normal.
    const AffineTm stretch(2.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f);
    const Dir n = transformNormal(stretch.inverse(), Dir(1.f, 1.f, 0.f));
    EXPECT_FLOAT_EQ(n.x(), 0.5f);
    EXPECT_FLOAT_EQ(n.y(), 1.f);
    EXPECT_FLOAT_EQ(determinant3x3(stretch), 2.f);
    EXPECT_FLOAT_EQ(meanRowLength(stretch), 4.f / 3.f);
}

} // namespace
} // namespace Velmix
