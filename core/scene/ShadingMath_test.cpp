#include "core/scene/ShadingMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Velmix {
namespace {

using namespace ShadingMath;

TEST(ShadingMath, AnyPositiveReadsOnlyRedGreenAndBlue) {
    struct Case {
        const char* name;
        Float4 colour;
        bool positive;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"black", Float4(0.f, 0.f, 0.f, 0.f), false},
        {"only lane 3", Float4(0.f, 0.f, 0.f, 5.f), false},
        {"negative zeros", Float4(-0.f, -0.f, -0.f, 1.f), false},
        {"negative", Float4(-1.f, -2.f, -inf, 0.f), false},
        {"not a number", Float4(nan, nan, nan, 1.f), false},
        {"red", Float4(1e-30f, 0.f, 0.f, 0.f), true},
        {"green beside not a number", Float4(nan, 2.f, -1.f, 0.f), true},
        {"blue infinite", Float4(-1.f, 0.f, inf, -1.f), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(anyPositive(c.colour), c.positive) << c.name;
    }
}

} // namespace
} // namespace Velmix
