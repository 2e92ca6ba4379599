/*
 * Checks the region sampler on small tables worked out by hand: how cells merge and map to
 * regions, what uniform and all-zero tables produce, and whether picks follow the region weights.
 * The first two tests compare geometry and values directly, while the last one draws many random
 * numbers and accepts four standard deviations of error.
 */
#include "core/scene/lights/MonoRegionSampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace Velmix {
namespace {

using Table = Array<float, HeapAllocator, std::int64_t>;
using CellRegions = Array<std::int32_t, HeapAllocator, std::int64_t>;

Table tableOf(const std::vector<float>& values) {
    Table t(std::int64_t(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) {
        t[std::int64_t(i)] = values[i];
    }
    return t;
}

TEST(MonoRegionSamplerTest, MergesNearlyEqualCellsIntoRectangles) {
    // 3 rows x 3 columns; the first two columns of the first two rows match within 1e-4, a
    // difference of 1e-4 or more starts a new region, zero cells are never drawn.
    const Table table = tableOf({1.f, 1.00005f, 2.f, //
                                 1.f, 1.f, 2.f,      //
                                 1.0002f, 0.f, 0.f});
    MonoRegionSampler sampler;
    CellRegions cells;
    const float total = sampler.build(table, 3, 3, &cells);
    ASSERT_EQ(sampler.regions().size(), 3);
    // Cells 0, 1, 3 and 4 merge: the run 1, 1.00005 spans two columns, row 1 matches it, and row 2
    // stops it because 1.0002 is 2e-4 away. Their mean is 4.00005 / 4 = 1.0000125.
    const MonoRegionSampler::Region& first = sampler.regions()[0];
    EXPECT_FLOAT_EQ(first.u0, 0.f);
    EXPECT_FLOAT_EQ(first.v0, 0.f);
    EXPECT_FLOAT_EQ(first.du, 2.f / 3.f);
    EXPECT_FLOAT_EQ(first.dv, 2.f / 3.f);
    EXPECT_NEAR(first.value, 1.0000125f, 1e-6f);
    const MonoRegionSampler::Region& second = sampler.regions()[1];
    EXPECT_FLOAT_EQ(second.v0, 2.f / 3.f);
    EXPECT_FLOAT_EQ(second.du, 2.f / 3.f);
    EXPECT_FLOAT_EQ(second.value, 2.f);
    EXPECT_FLOAT_EQ(sampler.regions()[2].u0, 2.f / 3.f);
    EXPECT_FLOAT_EQ(sampler.regions()[2].value, 1.0002f);

    // The integral over the unit square is the mean of the table.
    EXPECT_NEAR(total, (4.00005f + 4.f + 1.0002f) / 9.f, 1e-6f);
    EXPECT_NEAR(sampler.total(), total, 1e-6f);
    // Region indices follow the scan order of each region's first cell; the two zero cells form a
    // region of no weight and keep -1.
    const std::vector<std::int32_t> expected = {0, 0, 1, 0, 0, 1, 2, -1, -1};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(cells[std::int64_t(i)], expected[i]) << "cell " << i;
    }
}

TEST(MonoRegionSamplerTest, EqualAndDarkTablesGiveOneRegion) {
    MonoRegionSampler equal;
    // The run covers all 4 columns and grows over all 3 rows, so one region spans the square and
    // its weight is the cell value 3.
    EXPECT_NEAR(equal.build(tableOf(std::vector<float>(12, 3.f)), 3, 4), 3.f, 1e-6f);
    ASSERT_EQ(equal.regions().size(), 1);
    EXPECT_FLOAT_EQ(equal.regions()[0].du, 1.f);
    EXPECT_FLOAT_EQ(equal.regions()[0].dv, 1.f);

    MonoRegionSampler dark;
    CellRegions cells;
    // The returned integral is 0 although the sampler still holds a region of value 1 over the
    // whole square, so pick stays usable on a black table.
    EXPECT_EQ(dark.build(tableOf(std::vector<float>(6, 0.f)), 2, 3, &cells), 0.f);
    ASSERT_EQ(dark.regions().size(), 1);
    EXPECT_FLOAT_EQ(dark.regions()[0].value, 1.f);
    EXPECT_EQ(dark.pick(0.7f).region, 0);
    EXPECT_EQ(cells[0], -1);
}

TEST(MonoRegionSamplerTest, PicksRegionsInProportionToTheirWeight) {
    // Four single-cell regions of weights 1, 4, 0.5, 2.5 (of 8).
    MonoRegionSampler sampler;
    sampler.build(tableOf({1.f, 4.f, 0.5f, 2.5f}), 4, 1);
    ASSERT_EQ(sampler.regions().size(), 4);
    const double share[4] = {1.0 / 8, 4.0 / 8, 0.5 / 8, 2.5 / 8};
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.f, 1.f);
    constexpr int N = 200000;
    int counts[4] = {};
    double fractionSum = 0.0;
    for (int i = 0; i < N; ++i) {
        const MonoRegionSampler::Pick pick = sampler.pick(u(rng));
        ASSERT_GE(pick.region, 0);
        ASSERT_LT(pick.region, 4);
        ASSERT_GE(pick.fraction, 0.f);
        ASSERT_LT(pick.fraction, 1.f);
        ++counts[pick.region];
        fractionSum += pick.fraction;
    }
    for (int k = 0; k < 4; ++k) {
        // Standard deviation of a binomial count: for region 0 it is sqrt(200000 x 0.125 x 0.875),
        // about 148, so the count may stray about 592 from 25000.
        const double sigma = std::sqrt(N * share[k] * (1.0 - share[k]));
        EXPECT_NEAR(counts[k], N * share[k], 4.0 * sigma) << "region " << k;
    }
    // A uniform fraction has mean 0.5 and variance 1 / 12, so the tolerance on the average is
    // about 0.0026.
    EXPECT_NEAR(fractionSum / N, 0.5, 4.0 * std::sqrt(1.0 / 12.0 / N));
    // The ends of [0, 1) reach the first and the last region.
    EXPECT_EQ(sampler.pick(0.f).region, 0);
    EXPECT_EQ(sampler.pick(0.99999988f).region, 3);
}

} // namespace
} // namespace Velmix
