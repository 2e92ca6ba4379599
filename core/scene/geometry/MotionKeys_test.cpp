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

TEST(MotionKeys, TransformedNormalsStayPerpendicularToTransformedSurfaces) {
    // Sheared, rotated and translated transforms whose linear parts are not symmetric: a normal
    // taken through the wrong side of the matrix leaves the surface's tangents.
    struct Case {
        const char* name;
        AffineTm transform;
    };
    const float c = std::cos(0.7f);
    const float s = std::sin(0.7f);
    const Case cases[] = {
        {"shear", AffineTm(1.f, 0.8f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.3f, 0.f, 1.f, 0.f)},
        {"rotation and far translation", AffineTm(c, -s, 0.f, 1e4f, s, c, 0.f, -2e4f, 0.f, 0.f, 1.f, 5e3f)},
        {"every element", AffineTm(1.f, 2.f, 3.f, 4.f, -1.f, 0.5f, 2.f, -3.f, 0.25f, -2.f, 1.5f, 7.f)},
    };
    const Dir n(0.3f, -0.5f, 0.8f);
    const Dir tangents[] = {normalize(cross(n, Dir(1.f, 0.f, 0.f))), normalize(cross(n, Dir(0.f, 1.f, 0.f)))};
    for (const Case& k : cases) {
        const Dir m = normalize(transformNormal(k.transform.inverse(), n));
        EXPECT_EQ(m.asFloat4()[3], 0.f) << k.name << ": the translation stays out of the normal";
        for (const Dir& t : tangents) {
            const Dir u = normalize(k.transform * t);
            EXPECT_NEAR(dot(m, u), 0.f, 1e-5f) << k.name;
        }
        EXPECT_GT(dot(m, normalize(k.transform * n)), 0.f) << k.name << ": the normal keeps its side";
    }
}

} // namespace
} // namespace Velmix
