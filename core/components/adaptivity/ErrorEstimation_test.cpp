#include "core/components/adaptivity/ErrorEstimation.h"
#include "core/components/adaptivity/GaussianKernel.h"

#include "base/thread/Scheduler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace Velmix {
namespace {

Bitmap<Float4, 1> image4(int w, int h, const Float4& value) {
    Bitmap<Float4, 1> b(w, h);
    b.fill(value);
    return b;
}

Bitmap<float, 1> image1(int w, int h, float value) {
    Bitmap<float, 1> b(w, h);
    b.fill(value);
    return b;
}

TEST(ErrorEstimation, VarianceOfPixelMeans) {
    struct Case {
        float mean;
        float sqr;
        float n;
        float expected;
    };
    const Case cases[] = {
        {2.f, 5.f, 3.f, 0.5f},   // (5 - 4) / 2
        {2.f, 3.f, 3.f, 0.f},    // negative difference from rounding: 0
        {2.f, 5.f, 1.f, 0.f},    // fewer than 2 samples: 0
        {2.f, 5.f, 0.f, 0.f},
    };
    for (const Case& c : cases) {
        const Bitmap<Float4, 1> v = computeVarianceBitmap(image4(1, 1, Float4(c.mean)), image4(1, 1, Float4(c.sqr)),
                                                          image1(1, 1, c.n));
        EXPECT_FLOAT_EQ(v(0, 0)[0], c.expected) << c.mean << " " << c.sqr << " " << c.n;
        EXPECT_FLOAT_EQ(v(0, 0)[3], c.expected);
    }
}

TEST(ErrorEstimation, GammaEncodingKeepsConstantPixelsAtZeroVariance) {
    Bitmap<Float4, 1> mean = image4(2, 1, Float4(0.3f, 0.7f, 2.f, -1.f));
    Bitmap<Float4, 1> sqr = image4(2, 1, Float4(0.09f, 0.49f, 4.f, 1.f));
    encodeGamma22(mean);
    encodeGamma22(sqr);
    EXPECT_NEAR(mean(0, 0)[0], std::pow(0.3f, 1.f / 2.2f), 1e-5f);
    EXPECT_EQ(mean(0, 0)[3], 0.f);
    const Bitmap<Float4, 1> v = computeVarianceBitmap(mean, sqr, image1(2, 1, 10.f));
    for (int lane = 0; lane < 3; ++lane) {
        EXPECT_NEAR(v(1, 0)[lane], 0.f, 1e-6f) << lane;
    }
}

TEST(ErrorEstimation, GammaEncodingOnWorkersGivesTheSameBits) {
    // Several blocks of pixels, the last one partial, with denormal lanes: the workers flush
    // denormals to zero, the calling thread here does not.
    Bitmap<Float4, 1> serial(131, 97);
    for (std::int64_t i = 0; i < serial.getElementsCount(); ++i) {
        const float f = float(i);
        serial.data()[i] = Float4(f * 1e-3f, 1e-40f * f, -f, std::numeric_limits<float>::denorm_min());
    }
    Bitmap<Float4, 1> parallel = serial;
    Scheduler scheduler;
    encodeGamma22(serial);
    encodeGamma22(parallel, &scheduler);
    ASSERT_EQ(parallel.getElementsCount(), serial.getElementsCount());
    EXPECT_EQ(std::memcmp(parallel.data(), serial.data(), std::size_t(serial.getElementsCount()) * sizeof(Float4)), 0);
    EXPECT_GT(serial(5, 0)[1], 0.f);
}

TEST(ErrorEstimation, ErrorAndMapEdgeCases) {
    // 4 x 2 pixels; variance 0.01 everywhere but where a case changes it.
    const int w = 4, h = 2;
    struct Case {
        const char* name;
        float variance;
        float beauty;
        float samples;
        int stopRequested;
        float error;
        bool map;
        bool mapAllOnes;
    };
    const Case cases[] = {
        {"zero variance: error 0, map of 1", 0.f, 0.5f, 10.f, 0, 0.f, true, true},
        {"zero variance under a stop: still a map of 1", 0.f, 0.5f, 10.f, 1, 0.f, true, true},
        {"stop requested: error only", 0.01f, 0.5f, 10.f, 1, std::sqrt(0.01f / (0.25f + 1e-4f)), false, false},
        {"black pixels clamp the relative error to 1", 1.f, 0.f, 10.f, 0, 1.f, true, true},
        {"uniform noise: uniform map", 0.01f, 0.5f, 10.f, 0, std::sqrt(0.01f / (0.25f + 1e-4f)), true, true},
    };
    for (const Case& c : cases) {
        const ImportanceEstimate r = buildImportanceMap(image4(w, h, Float4(c.variance)), image4(w, h, Float4(c.beauty)),
                                                        image1(w, h, c.samples), 5, c.stopRequested, nullptr);
        EXPECT_NEAR(r.error, c.error, 1e-5f) << c.name;
        ASSERT_EQ(r.map.hasValue(), c.map) << c.name;
        if (c.mapAllOnes) {
            for (int x = 0; x < w; ++x) {
                for (int y = 0; y < h; ++y) {
                    EXPECT_NEAR((*r.map)(x, y), 1.f, 1e-5f) << c.name;
                }
            }
        }
    }
}

TEST(ErrorEstimation, PixelsWithFewSamplesOrNoFiniteValuesStayOutOfTheSums) {
    Bitmap<Float4, 1> variance = image4(3, 1, Float4(0.04f));
    Bitmap<Float4, 1> beauty = image4(3, 1, Float4(1.f));
    Bitmap<float, 1> samples = image1(3, 1, 10.f);
    variance(1, 0) = Float4(std::numeric_limits<float>::infinity());
    beauty(1, 0) = Float4(std::numeric_limits<float>::infinity());
    samples(2, 0) = std::numeric_limits<float>::quiet_NaN();
    const ImportanceEstimate r = buildImportanceMap(variance, beauty, samples, 5, 0, nullptr);
    // Only pixel 0 counts.
    EXPECT_NEAR(r.error, std::sqrt(0.04f / 1.0001f), 1e-5f);
    EXPECT_FLOAT_EQ(r.averageSamplesPerPixel, 10.f);
    ASSERT_TRUE(r.map.hasValue());
    for (int x = 0; x < 3; ++x) {
        EXPECT_TRUE(std::isfinite((*r.map)(x, 0))) << x;
    }

    // A pixel with one sample has variance 0 and relative error 0: it does not count.
    Bitmap<float, 1> oneSample = image1(3, 1, 10.f);
    oneSample(0, 0) = 1.f;
    const Bitmap<Float4, 1> v = computeVarianceBitmap(image4(3, 1, Float4(1.f)), image4(3, 1, Float4(1.5f)), oneSample);
    const ImportanceEstimate r2 = buildImportanceMap(v, image4(3, 1, Float4(1.f)), oneSample, 5, 1, nullptr);
    EXPECT_NEAR(r2.error, std::sqrt((0.5f / 9.f) / 1.0001f), 1e-5f);
}

TEST(ErrorEstimation, EmptyRegionGivesErrorZeroAndAnEmptyMap) {
    const ImportanceEstimate r = buildImportanceMap(Bitmap<Float4, 1>(), Bitmap<Float4, 1>(), Bitmap<float, 1>(), 5, 0,
                                                    nullptr);
    EXPECT_EQ(r.error, 0.f);
    ASSERT_TRUE(r.map.hasValue());
    EXPECT_TRUE(r.map->isEmpty());
}

TEST(ErrorEstimation, NoisyHalfGetsTheSamples) {
    // Left half flat, right half noisy, 16 x 8 pixels of 20 samples.
    const int w = 16, h = 8;
    Bitmap<Float4, 1> variance = image4(w, h, Float4());
    for (int x = w / 2; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            variance(x, y) = Float4(0.02f);
        }
    }
    variance(0, 0) = Float4(0.0001f);
    const ImportanceEstimate r = buildImportanceMap(variance, image4(w, h, Float4(0.5f)), image1(w, h, 20.f), 5, 0,
                                                    nullptr);
    ASSERT_TRUE(r.map.hasValue());
    double left = 0, right = 0, total = 0;
    float smallest = 1e30f;
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y) {
            const float v = (*r.map)(x, y);
            (x < w / 2 ? left : right) += v;
            total += v;
            smallest = std::min(smallest, v);
        }
    }
    EXPECT_GT(right, 1.5 * left);
    // The trusted mean is 1 and no pixel falls below the floor.
    EXPECT_NEAR(total / (w * h), 1.0, 1e-4);
    EXPECT_GT(smallest, 0.09f);
}

TEST(ErrorEstimation, NormalisationFloorAndUntrustedPixels) {
    Bitmap<float, 1> map(4, 1);
    map(0, 0) = 0.f;
    map(1, 0) = 1.f;
    map(2, 0) = 3.f;
    map(3, 0) = 100.f;
    Bitmap<float, 1> samples = image1(4, 1, 10.f);
    samples(3, 0) = 2.f; // untrusted: outside the sums, still scaled
    normalizeImportanceMap(map, samples);
    const float trusted = map(0, 0) + map(1, 0) + map(2, 0);
    EXPECT_NEAR(trusted / 3.f, 1.f, 1e-5f);
    EXPECT_GT(map(0, 0), 0.f);
    EXPECT_NEAR(map(2, 0) / map(1, 0), 3.f, 1e-5f);

    Bitmap<float, 1> none = image1(2, 1, 5.f);
    normalizeImportanceMap(none, image1(2, 1, 4.f)); // no trusted pixel
    EXPECT_EQ(none(0, 0), 1.f);
    EXPECT_EQ(none(1, 0), 1.f);
}

TEST(GaussianKernel, SigmaTableAndKernels) {
    const struct {
        float spp;
        float sigma;
    } table[] = {{0.f, 3.75f}, {29.99f, 3.75f}, {30.f, 3.25f}, {39.9f, 3.25f}, {40.f, 2.75f}, {50.f, 2.25f},
                 {70.f, 1.75f}, {89.99f, 1.75f}, {90.f, 1.25f}, {1e6f, 1.25f},
                 {std::numeric_limits<float>::quiet_NaN(), 3.75f}};
    for (const auto& row : table) {
        EXPECT_EQ(errorMapSigma(row.spp), row.sigma) << row.spp;
    }
    const GaussianKernel<15> k(3.75f);
    float sum = 0.f;
    for (int i = 0; i < 15; ++i) {
        sum += k.taps[std::size_t(i)];
        EXPECT_FLOAT_EQ(k.taps[std::size_t(i)], k.taps[std::size_t(14 - i)]);
    }
    EXPECT_NEAR(sum, 1.f, 1e-6f);
    EXPECT_GT(k.taps[7], k.taps[6]);
}

TEST(GaussianKernel, ReflectionStaysInsideShortLines) {
    const struct {
        int k, n, expected;
    } table[] = {{-1, 5, 1}, {-4, 5, 4}, {5, 5, 3}, {8, 5, 0}, {-7, 3, 1}, {9, 3, 1}, {3, 1, 0}, {2, 5, 2}};
    for (const auto& row : table) {
        EXPECT_EQ(Detail::reflectIndex(row.k, row.n), row.expected) << row.k << " in " << row.n;
    }
    // A constant image stays constant, also when the kernel is wider than the image.
    for (const int size : {1, 2, 3, 20}) {
        Bitmap<float, 1> image = image1(size, 3, 2.5f);
        smoothErrorMap(image, 0.f, nullptr);
        for (int x = 0; x < size; ++x) {
            for (int y = 0; y < 3; ++y) {
                EXPECT_NEAR(image(x, y), 2.5f, 1e-5f) << size;
            }
        }
    }
    // A spike spreads symmetrically and keeps its sum away from the borders.
    Bitmap<float, 1> spike = image1(31, 31, 0.f);
    spike(15, 15) = 1.f;
    smoothErrorMap(spike, 100.f, nullptr);
    float total = 0.f;
    for (int x = 0; x < 31; ++x) {
        for (int y = 0; y < 31; ++y) {
            total += spike(x, y);
        }
    }
    EXPECT_NEAR(total, 1.f, 1e-5f);
    EXPECT_FLOAT_EQ(spike(14, 15), spike(16, 15));
    EXPECT_FLOAT_EQ(spike(15, 13), spike(13, 15));
}

} // namespace
} // namespace Velmix
