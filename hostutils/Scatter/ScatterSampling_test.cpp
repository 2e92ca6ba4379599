/*
 * Checks the sampling functions against results worked out by hand and against expected shares of
 * many random points. The exact cases pin down edges such as zero weights, u = 0 and maps with no
 * positive value. The statistical cases use generators with fixed seeds, so each run sees the same
 * points.
 */
#include "hostutils/Scatter/ScatterSampling.h"

#include "hostutils/Scatter/RandomGenerators.h"
#include "hostutils/Scatter/ScatterGeneration.h"

#include <gtest/gtest.h>

#include <vector>

namespace Velmix {
namespace {

// The UVs equal the corner positions in x and y, so a test can compare an interpolated UVW
// directly with the interpolated position.
DistributionTriangle unitTriangle() {
    DistributionTriangle t;
    t.position0 = Float4(0.f, 0.f, 0.f, 0.f);
    t.position1 = Float4(1.f, 0.f, 0.f, 0.f);
    t.position2 = Float4(0.f, 1.f, 0.f, 0.f);
    t.normal0 = t.normal1 = t.normal2 = Float4(0.f, 0.f, 1.f, 0.f);
    CornerValues uv;
    uv.corner[0] = Float4(0.f, 0.f, 0.f, 0.f);
    uv.corner[1] = Float4(1.f, 0.f, 0.f, 0.f);
    uv.corner[2] = Float4(0.f, 1.f, 0.f, 0.f);
    t.uvw.push(uv);
    return t;
}

TEST(ChooseByWeight, UpperBoundSkipsEmptyEntries) {
    // Entries 1 and 3 add nothing to the sum and must never be picked. For t = 0.25 the target is
    // 1, and the first sum strictly above it is entry 2. For t = 1 no sum exceeds 4, so the last
    // entry is returned.
    const float sums[] = {1.f, 1.f, 3.f, 3.f, 4.f};
    struct Case {
        float t;
        int expected;
    };
    for (const Case& c : {Case{0.f, 0}, Case{0.2499f, 0}, Case{0.25f, 2}, Case{0.7f, 2}, Case{0.75f, 4}, Case{0.999f, 4},
                          Case{1.f, 4}}) {
        EXPECT_EQ(chooseByWeight(sums, 5, c.t), c.expected) << c.t;
    }
}

TEST(SampleTriangle, CornersInterpolatedOverTheArea) {
    const DistributionTriangle triangle = unitTriangle();
    TriangleSample sample;
    // At u = 0 the weight of corner 2 is exactly 1, so v must not matter and exact comparison is
    // right.
    for (float v : {0.f, 0.3f, 0.99f}) {
        sampleTriangle(triangle, 0.f, v, sample);
        EXPECT_EQ(sample.position[0], 0.f);
        EXPECT_EQ(sample.position[1], 1.f);
    }
    sampleTriangle(triangle, 0.999f, 0.f, sample);
    EXPECT_NEAR(sample.position[0], 0.f, 1e-3f);
    EXPECT_NEAR(sample.position[1], 0.f, 1e-3f);
    // The weight of corner 1 is about 0.999 * 0.9995 = 0.9985, which leaves little of the 2e-3
    // tolerance for the square root estimate.
    sampleTriangle(triangle, 0.999f, 0.999f, sample);
    EXPECT_NEAR(sample.position[0], 1.f, 2e-3f);
    ASSERT_EQ(sample.uvwCount, 1);
    EXPECT_NEAR(sample.uvw(0)[0], sample.position[0], 1e-6f);
    EXPECT_NEAR(sample.uvw(0)[1], sample.position[1], 1e-6f);
    EXPECT_EQ(sample.normal[2], 1.f);
    // Uniform (u, v) gives points uniform over the area: a quarter of them in the corner
    // triangle x + y < 0.5.
    Pcg32 rng(3, 5);
    int near = 0;
    for (int i = 0; i < 20000; ++i) {
        const float u = rng.nextFloat(), v = rng.nextFloat();
        sampleTriangle(triangle, u, v, sample);
        near += sample.position[0] + sample.position[1] < 0.5f ? 1 : 0;
    }
    // The standard deviation of the share is about 0.003 for 20000 points, so the tolerance is
    // near five of them.
    EXPECT_NEAR(near / 20000.0, 0.25, 0.015);
}

TEST(DensityCells, MergesEqualValuesAndDropsEmptyRegions) {
    struct Case {
        const char* what;
        std::vector<float> grid;
        int cells;
        float mean;
    };
    const std::vector<float> half = {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1};
    // Each grid is 4 x 4, row by row. In "two levels" each value covers half the square, so the
    // mean is 0.5 * 1 + 0.5 * 2 = 1.5.
    const Case cases[] = {
        {"constant", std::vector<float>(16, 0.7f), 1, 0.7f},
        {"zero", std::vector<float>(16, 0.f), 1, 0.f},
        {"negative and zero", {0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, -1.f / 16.f},
        {"half", half, 1, 0.5f},
        {"two levels", {1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2}, 2, 1.5f},
    };
    for (const Case& c : cases) {
        // A copy is needed because buildDensityCells overwrites its grid.
        std::vector<float> grid = c.grid;
        DensityDistribution distribution;
        const float mean = buildDensityCells(grid.data(), 4, 4, distribution);
        EXPECT_NEAR(mean, c.mean, 1e-6f) << c.what;
        ASSERT_EQ(distribution.cells.size(), c.cells) << c.what;
        EXPECT_EQ(distribution.index.size(), 4 * c.cells + 1) << c.what;
        EXPECT_EQ(distribution.index[distribution.index.size() - 1], c.cells);
    }
    // Constant: the whole square at the value. Zero: the fallback square of density 1.
    std::vector<float> constant(16, 0.7f);
    DensityDistribution one;
    buildDensityCells(constant.data(), 4, 4, one);
    EXPECT_EQ(one.cells[0].width, 1.f);
    EXPECT_EQ(one.cells[0].height, 1.f);
    EXPECT_FLOAT_EQ(one.cells[0].density, 0.7f);
    std::vector<float> zero(16, 0.f);
    DensityDistribution fallback;
    buildDensityCells(zero.data(), 4, 4, fallback);
    EXPECT_EQ(fallback.cells[0].density, 1.f);
    EXPECT_EQ(fallback.cells[0].width, 1.f);

    // Half: every remapped point lies in the columns of value 1 (v >= 0.5).
    std::vector<float> grid = half;
    DensityDistribution distribution;
    buildDensityCells(grid.data(), 4, 4, distribution);
    Pcg32 rng(1, 1);
    for (int i = 0; i < 5000; ++i) {
        float u = rng.nextFloat(), v = rng.nextFloat();
        remapThroughDensity(distribution, u, v);
        ASSERT_GE(v, 0.5f);
        ASSERT_LT(v, 1.f);
        ASSERT_GE(u, 0.f);
        ASSERT_LT(u, 1.f);
    }
}

TEST(DensityCells, RemappedPointsFollowTheDensity) {
    // Rows of value 1 and 3 alternate: three quarters of the points land in the rows of 3.
    const int n = 8;
    // Each row merges across its columns into one cell, and unequal neighbours keep the rows
    // apart. The eight cells have masses 1/8 and 3/8 in turn, so the total is 2 and the dense rows
    // hold 1.5 of it.
    std::vector<float> grid(n * n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            grid[std::size_t(i * n + j)] = (i % 2) ? 3.f : 1.f;
        }
    }
    DensityDistribution distribution;
    EXPECT_FLOAT_EQ(buildDensityCells(grid.data(), n, n, distribution), 2.f);
    Pcg32 rng(2, 1);
    int dense = 0;
    const int total = 40000;
    for (int i = 0; i < total; ++i) {
        float u = rng.nextFloat(), v = rng.nextFloat();
        remapThroughDensity(distribution, u, v);
        // Grid rows run along u, so int(u * n) gives back the row a point fell in.
        dense += (int(u * n) % 2) ? 1 : 0;
    }
    EXPECT_NEAR(dense / double(total), 0.75, 0.01);
}

} // namespace
} // namespace Velmix
