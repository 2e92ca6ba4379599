#include "core/cameras/ImageRegionSampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace Velmix {
namespace {

Bitmap<Float4, 1> image(int width, int height, const Float4& colour) {
    Bitmap<Float4, 1> b(width, height);
    b.fill(colour);
    return b;
}

TEST(ImageRegionSamplerTest, OneColourIsOneRegion) {
    Bitmap<Float4, 1> b = image(5, 3, Float4(0.5f, 1.f, 1.5f, 7.f));
    ImageRegionSampler sampler;
    EXPECT_FLOAT_EQ(sampler.build(b), 1.f);
    ASSERT_EQ(sampler.regionCount(), 1);
    const ImageRegion& r = sampler.region(0);
    EXPECT_EQ(r.x, 0.f);
    EXPECT_EQ(r.y, 0.f);
    EXPECT_FLOAT_EQ(r.width, 1.f);
    EXPECT_FLOAT_EQ(r.height, 1.f);
    EXPECT_FLOAT_EQ(r.color[1], 1.f);
    EXPECT_FLOAT_EQ(r.color[3], 7.f);
    // Every merged pixel is marked in its red channel.
    for (int x = 0; x < 5; ++x) {
        for (int y = 0; y < 3; ++y) {
            ASSERT_EQ(b(x, y)[0], -1e30f);
        }
    }
}

TEST(ImageRegionSamplerTest, BlackImageGivesTheWhiteFallbackAndTotalZero) {
    Bitmap<Float4, 1> b = image(4, 4, Float4());
    ImageRegionSampler sampler;
    EXPECT_EQ(sampler.build(b), 0.f);
    ASSERT_EQ(sampler.regionCount(), 1);
    EXPECT_FLOAT_EQ(sampler.region(0).width, 1.f);
    EXPECT_FLOAT_EQ(sampler.region(0).color[3], 1.f);
    EXPECT_EQ(sampler.sample(0.5f).first, &sampler.region(0));
}

TEST(ImageRegionSamplerTest, ZeroWeightRectanglesAreCountedButDropped) {
    // Column 0 white, column 1 black.
    Bitmap<Float4, 1> b = image(2, 2, Float4());
    b(0, 0) = Float4(1.f, 1.f, 1.f, 0.f);
    b(0, 1) = Float4(1.f, 1.f, 1.f, 0.f);
    ImageRegionSampler sampler;
    EXPECT_FLOAT_EQ(sampler.build(b), 0.5f);
    ASSERT_EQ(sampler.regionCount(), 1);
    EXPECT_FLOAT_EQ(sampler.region(0).width, 0.5f);
    EXPECT_FLOAT_EQ(sampler.region(0).height, 1.f);
}

TEST(ImageRegionSamplerTest, RunsCompareWithTheirFirstPixelOnlyAndNotTheFourthChannel) {
    // A ramp in one column: each step 0.1, tolerance 0.15: neighbours are close, but the run
    // stops where the difference to its first pixel exceeds the tolerance.
    Bitmap<Float4, 1> b(1, 4);
    for (int y = 0; y < 4; ++y) {
        b(0, y) = Float4(1.f + 0.1f * float(y), 1.f, 1.f, float(y));
    }
    ImageRegionSampler sampler;
    sampler.tolerance = 0.15f;
    sampler.build(b);
    ASSERT_EQ(sampler.regionCount(), 2);
    EXPECT_FLOAT_EQ(sampler.region(0).height, 0.5f);
    EXPECT_FLOAT_EQ(sampler.region(1).y, 0.5f);
    // The fourth channel is averaged, not compared.
    EXPECT_FLOAT_EQ(sampler.region(0).color[3], 0.5f);

    // Tolerance 0: only exactly equal colours merge.
    Bitmap<Float4, 1> c = image(2, 1, Float4(1.f, 1.f, 1.f, 0.f));
    c(1, 0) = Float4(1.f, 1.f, 1.000001f, 0.f);
    ImageRegionSampler exact;
    exact.build(c);
    EXPECT_EQ(exact.regionCount(), 2);
}

TEST(ImageRegionSamplerTest, NanPixelsNeverStartARectangle) {
    Bitmap<Float4, 1> b = image(1, 3, Float4(1.f, 1.f, 1.f, 0.f));
    b(0, 1) = Float4(std::nanf(""), 1.f, 1.f, 0.f);
    ImageRegionSampler sampler;
    sampler.build(b);
    EXPECT_EQ(sampler.regionCount(), 2);
}

TEST(ImageRegionSamplerTest, SamplingFollowsTheWeightsAndCoversTheRange) {
    // Three columns of brightness 1, 2 and 1.
    Bitmap<Float4, 1> b(3, 1);
    b(0, 0) = Float4(1.f, 1.f, 1.f, 0.f);
    b(1, 0) = Float4(2.f, 2.f, 2.f, 0.f);
    b(2, 0) = Float4(1.f, 1.f, 1.f, 0.f);
    ImageRegionSampler sampler;
    sampler.build(b);
    ASSERT_EQ(sampler.regionCount(), 3);
    const auto first = sampler.sample(0.f);
    EXPECT_EQ(first.first, &sampler.region(0));
    EXPECT_EQ(first.second, 0.f);
    EXPECT_EQ(sampler.sample(0.9999999f).first, &sampler.region(2));
    int counts[3] = {};
    const int n = 4000;
    for (int i = 0; i < n; ++i) {
        const auto s = sampler.sample((float(i) + 0.5f) / float(n));
        counts[s.first - &sampler.region(0)]++;
        ASSERT_GE(s.second, 0.f);
        ASSERT_LE(s.second, 0.9999999f);
    }
    EXPECT_NEAR(counts[0], n / 4, 2);
    EXPECT_NEAR(counts[1], n / 2, 2);
    EXPECT_NEAR(counts[2], n / 4, 2);
}

/// The draw of a full guide table of 4 x regions + 1 cells, from the regions' weights: what the
/// sampler's quarter-size table must reproduce bit for bit.
std::pair<int, float> fullTableDraw(const ImageRegionSampler& sampler, float u) {
    const int count = sampler.regionCount();
    std::vector<float> cumulative;
    float running = 0.f;
    for (int i = 0; i < count; ++i) {
        running += sampler.region(i).weight();
        cumulative.push_back(running);
    }
    const int g = 4 * count + 1;
    std::vector<int> guide(std::size_t(g), 0);
    const float scale = float(g - 1) / cumulative.back();
    int j = 0;
    for (int k = 0; k < g; ++k) {
        while (j < count && float(k) / scale > cumulative[std::size_t(j)]) {
            ++j;
        }
        guide[std::size_t(k)] = j;
    }
    guide.back() = count;
    const float t = u * cumulative.back();
    const int i = std::clamp(int(t * scale), 0, g - 2);
    const int first = std::max(guide[std::size_t(i)] - 1, 0);
    const int last = std::min(guide[std::size_t(i) + 1] + 1, count);
    int k = int(std::upper_bound(cumulative.begin() + first, cumulative.begin() + last, t) - cumulative.begin());
    k = std::min(k, count - 1);
    const float prev = k > 0 ? cumulative[std::size_t(k) - 1] : 0.f;
    const float step = cumulative[std::size_t(k)] - prev;
    const float inside = std::clamp(step > 0.f ? (t - prev) / step : 0.f, 0.f, 0.9999999f);
    return {k, inside};
}

TEST(ImageRegionSamplerTest, DrawsMatchAFullGuideTable) {
    // One region per column: weights spanning many orders of magnitude, runs of weights too small
    // to move the running sum, and single regions that cover many cells.
    const std::vector<float> levels = {1.f, 1e-9f, 1e-9f, 1e-9f, 250.f, 0.5f, 1e-12f, 3.f, 1e-9f, 1e4f, 0.01f, 7.f};
    std::mt19937 rng(9);
    std::uniform_int_distribution<int> pick(0, int(levels.size()) - 1);
    Bitmap<Float4, 1> b(997, 1);
    for (int x = 0; x < 997; ++x) {
        const float v = levels[std::size_t(pick(rng))] * (1.f + 0.001f * float(x % 13));
        b(x, 0) = Float4(v, v, v, 0.f);
    }
    ImageRegionSampler sampler;
    sampler.build(b);
    ASSERT_GT(sampler.regionCount(), 500);
    std::vector<float> us;
    std::uniform_real_distribution<float> u(0.f, 0.99999988f);
    for (int i = 0; i < 200000; ++i) {
        us.push_back(u(rng));
    }
    // Numbers that land exactly on cell starts and on running sums.
    for (int i = 0; i < sampler.regionCount(); ++i) {
        float running = 0.f;
        for (int k = 0; k <= i; ++k) {
            running += sampler.region(k).weight();
        }
        float total = 0.f;
        for (int k = 0; k < sampler.regionCount(); ++k) {
            total += sampler.region(k).weight();
        }
        const float at = running / total;
        us.push_back(at);
        us.push_back(std::nextafter(at, 0.f));
        us.push_back(std::min(std::nextafter(at, 1.f), 0.99999988f));
    }
    for (int k = 0; k <= 4 * sampler.regionCount(); ++k) {
        us.push_back(std::min(float(k) / float(4 * sampler.regionCount()), 0.99999988f));
    }
    for (const float x : us) {
        const auto [region, inside] = sampler.sample(x);
        const auto [k, expected] = fullTableDraw(sampler, x);
        ASSERT_EQ(region - &sampler.region(0), k) << x;
        ASSERT_EQ(inside, expected) << x;
    }
}

} // namespace
} // namespace Velmix
