#include "base/geometry/ColorSpaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace Velmix {
namespace {

void expectIdentity(const AffineTm& m, float tolerance, const char* what) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(m(i, j), AffineTm::IDENTITY(i, j), tolerance) << what << " (" << i << ", " << j << ")";
        }
    }
}

Float4 cieRow(int nanometres) {
    return Detail::CIE_1931_2DEG[(nanometres - 360) / 5];
}

TEST(ColorSpaces, CieTableHoldsThePublishedObserver) {
    struct Spot {
        int nm;
        float x, y, z;
    };
    const Spot spots[] = {
        {360, 0.0001299f, 0.000003917f, 0.0006061f}, {445, 0.34806f, 0.0298f, 1.7826f},
        {555, 0.5120501f, 1.f, 0.005749999f},        {600, 1.0622f, 0.631f, 0.0008f},
        {700, 0.01135916f, 0.004102f, 0.f},          {830, 0.000001251141f, 0.00000045181f, 0.f},
    };
    for (const Spot& s : spots) {
        const Float4 row = cieRow(s.nm);
        EXPECT_EQ(row[0], s.x) << s.nm << " nm";
        EXPECT_EQ(row[1], s.y) << s.nm << " nm";
        EXPECT_EQ(row[2], s.z) << s.nm << " nm";
    }

    // Each function integrates to the same total (equal-energy white at x = y = 1/3); the
    // published rounding leaves the columns a few parts in 10^4 apart.
    double sum[3] = {0, 0, 0};
    for (int i = 0; i < Detail::CIE_1931_ROWS; ++i) {
        const Float4 row = Detail::CIE_1931_2DEG[i];
        EXPECT_EQ(row[3], 0.f);
        for (int c = 0; c < 3; ++c) {
            EXPECT_GE(row[c], 0.f);
            sum[c] += row[c];
        }
    }
    EXPECT_NEAR(sum[1], 21.3714, 1e-3);
    EXPECT_NEAR(sum[0] / sum[1], 1.0, 5e-4);
    EXPECT_NEAR(sum[2] / sum[1], 1.0, 5e-4);
    // y peaks at 555 nm.
    for (int i = 0; i < Detail::CIE_1931_ROWS; ++i) {
        EXPECT_LE(Detail::CIE_1931_2DEG[i][1], 1.f);
    }
}

TEST(ColorSpaces, WideGamutWhiteIsD50AndInversePairsCancel) {
    const XYZ white = linWideRGB2XYZMatrix * XYZ(1.f, 1.f, 1.f);
    EXPECT_NEAR(white.x(), 0.96422f, 1e-5f);
    EXPECT_NEAR(white.y(), 1.0f, 1e-5f);
    EXPECT_NEAR(white.z(), 0.82521f, 1e-5f);

    expectIdentity(XYZ2linWideRGBMatrix * linWideRGB2XYZMatrix, 1e-6f, "wide gamut");
    expectIdentity(linRGB2XYZMatrix * XYZ2linRGBMatrix, 1e-6f, "sRGB");
    expectIdentity(linRGB2linWideRGBMatrix * linWideRGB2linRGBMatrix, 1e-6f, "wide gamut to sRGB");

    // sRGB: the D65 white point maps to (1, 1, 1) within the four-decimal coefficients.
    const Rgb d65 = XYZ2linRGBMatrix * Rgb(0.95047f, 1.f, 1.08883f);
    EXPECT_NEAR(d65.r(), 1.f, 1e-3f);
    EXPECT_NEAR(d65.g(), 1.f, 1e-3f);
    EXPECT_NEAR(d65.b(), 1.f, 1e-3f);
    // Wide gamut to sRGB goes through XYZ without adaptation: wide white is D50 in sRGB terms.
    const Rgb wideWhite = linWideRGB2linRGBMatrix * Rgb(1.f, 1.f, 1.f);
    const Rgb viaXyz = XYZ2linRGBMatrix * Rgb((linWideRGB2XYZMatrix * XYZ(1.f, 1.f, 1.f)).asFloat4());
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(wideWhite[c], viaXyz[c], 1e-6f);
    }
    for (const AffineTm* m : {&XYZ2linRGBMatrix, &linWideRGB2XYZMatrix, &XYZ2linWideRGBMatrix, &linRGB2XYZMatrix,
                              &linWideRGB2linRGBMatrix, &linRGB2linWideRGBMatrix}) {
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ((*m)(i, 3), 0.f);
        }
    }
}

TEST(ColorSpaces, WhiteScaleKeepsSrgbWhiteExactlyWhiteInTheWorkingSpace) {
    // A white reflectance or opacity must stay 1 in every channel, or opaque surfaces leak light.
    const Rgb& scale = linRGB2linWideRGBWhiteScale();
    const Rgb white = (linRGB2linWideRGBMatrix * Rgb(1.f, 1.f, 1.f)) * scale;
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(white[i], 1.f, 1e-6f) << "channel " << i;
    }
    EXPECT_EQ(scale[3], 0.f);
    // Grey keeps its level.
    const Rgb grey = (linRGB2linWideRGBMatrix * Rgb(0.25f, 0.25f, 0.25f)) * scale;
    EXPECT_NEAR(grey[0], 0.25f, 1e-6f);
    EXPECT_NEAR(grey[2], 0.25f, 1e-6f);
}

TEST(ColorSpaces, BlackbodyColourIsNormalisedAndOnThePlanckianLocus) {
    for (float t : {1000.f, 1100.f, 1900.f, 2856.f, 4000.f, 6500.f, 10000.f, 40000.f, 1e6f}) {
        const XYZ c = blackbodyColor(t);
        EXPECT_NEAR((c.x() + c.y() + c.z()) / 3.f, 1.f, 1e-6f) << t << " K";
        EXPECT_EQ(c[3], 0.f) << t << " K";
    }
    // Illuminant A is a black body at 2856 K: chromaticity (0.44757, 0.40745).
    const XYZ a = blackbodyColor(2856.f);
    EXPECT_NEAR(a.x() / 3.f, 0.44757f, 1e-4f);
    EXPECT_NEAR(a.y() / 3.f, 0.40745f, 1e-4f);
    // Planckian locus at 6500 K: (0.3135, 0.3236).
    const XYZ c6500 = blackbodyColor(6500.f);
    EXPECT_NEAR(c6500.x() / 3.f, 0.3135f, 2e-4f);
    EXPECT_NEAR(c6500.y() / 3.f, 0.3236f, 2e-4f);
}

TEST(ColorSpaces, NormalisedBlackbodyRgbHasLargestChannelOneAndNoNegative) {
    const Rgb fallback(0.25f, 0.5f, 0.75f);
    struct Case {
        float kelvin;
        bool warm;  // red is the largest channel
    };
    for (const Case c : {Case{1000.f, true}, Case{1500.f, true}, Case{3000.f, true}, Case{6500.f, true},
                         Case{10000.f, false}, Case{40000.f, false}}) {
        const Rgb rgb = blackbodyLinRgbNormalised(c.kelvin, fallback);
        const float largest = std::max(std::max(rgb.r(), rgb.g()), rgb.b());
        EXPECT_FLOAT_EQ(largest, 1.f) << c.kelvin << " K";
        EXPECT_GE(std::min(std::min(rgb.r(), rgb.g()), rgb.b()), 0.f) << c.kelvin << " K";
        EXPECT_EQ(rgb.r() == 1.f, c.warm) << c.kelvin << " K";
        EXPECT_EQ(rgb[3], 0.f) << c.kelvin << " K";
    }
    // At 1000 K linear sRGB blue is negative: raised to 0, not kept.
    EXPECT_EQ(blackbodyLinRgbNormalised(1000.f, fallback).b(), 0.f);
    // Too cold for any colour (NaN): the caller's fallback.
    for (float kelvin : {50.f, 1.f}) {
        const Rgb rgb = blackbodyLinRgbNormalised(kelvin, fallback);
        EXPECT_EQ(rgb.r(), 0.25f) << kelvin;
        EXPECT_EQ(rgb.g(), 0.5f) << kelvin;
        EXPECT_EQ(rgb.b(), 0.75f) << kelvin;
    }
}

TEST(ColorSpaces, AdaptationBetweenEqualTemperaturesIsTheIdentity) {
    for (float t : {1100.f, 3000.f, 6500.f, 25000.f}) {
        expectIdentity(colorAdaptationTransform(t, t), 1e-6f, "equal temperatures");
    }
}

TEST(ColorSpaces, AdaptationFromWarmLightRaisesBlueAndLowersRed) {
    const AffineTm g = colorAdaptationTransform(3000.f, 6500.f);
    EXPECT_LT(g(0, 0), 1.f);
    EXPECT_GT(g(2, 2), 1.f);
    EXPECT_NEAR((g(0, 0) + g(1, 1) + g(2, 2)) / 3.f, 1.f, 1e-6f);
    // Diagonal: no channel leaks into another and nothing is added.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            if (i != j) {
                EXPECT_EQ(g(i, j), 0.f);
            }
        }
    }
}

TEST(ColorSpaces, SwappedTemperaturesGiveReciprocalGains) {
    const float pairs[][2] = {{3000.f, 6500.f}, {2000.f, 9000.f}, {1100.f, 6500.f}, {6500.f, 40000.f}};
    for (const auto& p : pairs) {
        const AffineTm there = colorAdaptationTransform(p[0], p[1]);
        const AffineTm back = colorAdaptationTransform(p[1], p[0]);
        // The product of the gains is the same for every channel (reciprocal up to normalisation).
        const float product = there(0, 0) * back(0, 0);
        EXPECT_NEAR(there(1, 1) * back(1, 1) / product, 1.f, 1e-5f) << p[0] << " K, " << p[1] << " K";
        EXPECT_NEAR(there(2, 2) * back(2, 2) / product, 1.f, 1e-5f) << p[0] << " K, " << p[1] << " K";
    }
}

TEST(ColorSpaces, InGamutTemperaturesUseThePlainChannelRatios) {
    for (float t : {2000.f, 3000.f, 10000.f}) {
        const Rgb r1 = XYZ2linRGBMatrix * Rgb(blackbodyColor(t).asFloat4());
        const Rgb r2 = XYZ2linRGBMatrix * Rgb(blackbodyColor(6500.f).asFloat4());
        const Rgb ratio = r2 / r1;
        const float mean = (ratio.r() + ratio.g() + ratio.b()) / 3.f;
        const AffineTm g = colorAdaptationTransform(t, 6500.f);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(g(c, c), ratio[c] / mean, 1e-5f * ratio[c] / mean) << t << " K channel " << c;
        }
    }
}

// Below about 1900 K a black body is outside the sRGB gamut (its blue is negative): the white
// balance must still give usable gains over the whole range of the colour-temperature setting.
TEST(ColorSpaces, WhiteBalanceGainsStayFiniteAndNonNegativeOverTheSettingRange) {
    float previousBlueToRed = 0.f;
    for (float t = 1000.f; t <= 100000.f; t *= 1.01f) {
        const AffineTm g = colorAdaptationTransform(t, 6500.f);
        for (int c = 0; c < 3; ++c) {
            EXPECT_TRUE(std::isfinite(g(c, c))) << t << " K channel " << c;
            EXPECT_GE(g(c, c), 0.f) << t << " K channel " << c;
        }
        EXPECT_NEAR((g(0, 0) + g(1, 1) + g(2, 2)) / 3.f, 1.f, 1e-5f) << t << " K";
        // Warmer light never needs less blue against red.
        const float blueToRed = g(2, 2) / g(0, 0);
        if (t > 1000.f) {
            EXPECT_LE(blueToRed, previousBlueToRed * 1.0001f) << t << " K";
        }
        previousBlueToRed = blueToRed;
    }
}

} // namespace
} // namespace Velmix
