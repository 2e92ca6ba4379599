/*
 * Short rows of cells with sums that can be worked out by hand go through build, and the resulting
 * runs, totals and picks are compared with those sums. The first test covers how cells merge at a
 * zero and a nonzero threshold. The second covers drawing, with a black run between two lit ones
 * and then with no light at all.
 */
#include "core/scene/lights/RunDistribution.h"

#include <gtest/gtest.h>

#include <vector>

namespace Velmix {
namespace {

TEST(RunDistributionTest, ThresholdZeroMergesOnlyExactlyEqualCells) {
    const std::vector<Float4> cells = {Float4(0.5f, 0.5f, 0.5f, 0.f), Float4(0.5f, 0.5f, 0.5f, 0.f),
                                       Float4(0.5f, 0.5f, 0.50000006f, 0.f), Float4(0.f, 0.f, 0.f, 0.f),
                                       Float4(1.f, 2.f, 3.f, 0.f)};
    RunDistribution d;
    const Rgb mean = d.build(cells.data(), int(cells.size()), 0.f);
    ASSERT_EQ(d.runs().size(), 4u);
    EXPECT_FLOAT_EQ(d.runs()[0].start, 0.f);
    EXPECT_FLOAT_EQ(d.runs()[0].width, 0.4f);
    EXPECT_FLOAT_EQ(d.runs()[1].start, 0.4f);
    EXPECT_FLOAT_EQ(d.runs()[3].width, 0.2f);
    // Blue adds up to 0.5 + 0.5 + 0.50000006 + 0 + 3 over five cells, about 0.9.
    EXPECT_NEAR(mean.b(), (0.5f * 2.f + 0.50000006f + 3.f) / 5.f, 1e-6f);

    // No two neighbours alike: one run per cell, and the total is the mean luminance.
    const std::vector<Float4> ramp = {Float4(1.f, 1.f, 1.f, 0.f), Float4(2.f, 2.f, 2.f, 0.f),
                                      Float4(3.f, 3.f, 3.f, 0.f), Float4(4.f, 4.f, 4.f, 0.f)};
    d.build(ramp.data(), int(ramp.size()), 0.f);
    EXPECT_EQ(d.runs().size(), ramp.size());
    EXPECT_NEAR(d.total(), 2.5f, 1e-6f);

    // A threshold merges neighbours within it of the run's first cell.
    d.build(ramp.data(), int(ramp.size()), 1.f);
    // 2 differs from 1 by exactly the threshold and joins it, 3 differs from 1 by 2 and starts a
    // run, and 4 joins 3.
    EXPECT_EQ(d.runs().size(), 2u);
}

TEST(RunDistributionTest, PicksFollowTheLuminanceOfTheRuns) {
    const std::vector<Float4> cells = {Float4(1.f, 1.f, 1.f, 0.f), Float4(0.f, 0.f, 0.f, 0.f),
                                       Float4(3.f, 3.f, 3.f, 0.f)};
    RunDistribution d;
    d.build(cells.data(), int(cells.size()), 0.f);
    ASSERT_TRUE(d.drawable());
    // The weights are 1/3, 0 and 1, so run 0 owns u below about 0.25 and run 2 the rest.
    EXPECT_EQ(d.pick(0.f).run, 0);
    EXPECT_EQ(d.pick(0.2f).run, 0);
    EXPECT_EQ(d.pick(0.3f).run, 2);
    EXPECT_EQ(d.pick(0.99999994f).run, 2);
    for (float u = 0.f; u < 1.f; u += 0.01f) {
        const RunDistribution::Pick p = d.pick(u);
        EXPECT_NE(p.run, 1) << "a black run is never drawn";
        EXPECT_GE(p.local, 0.f);
        EXPECT_LT(p.local, 1.f);
    }

    // All black: nothing to draw.
    const std::vector<Float4> black(3, Float4(0.f, 0.f, 0.f, 0.f));
    d.build(black.data(), int(black.size()), 0.f);
    EXPECT_FALSE(d.drawable());
}

} // namespace
} // namespace Velmix
