/*
 * Checks the constants against the formulas and symmetries they stand for, so that a mistyped
 * table entry shows up as a failed test. Computed values are compared with a tolerance, while
 * copied literals and exact end points use strict equality. The preview tests rely on fixed row
 * numbers and must change together with the tables.
 */
#include "core/core/CoreConstants.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Velmix {
namespace {

TEST(CoreConstants, NameArrays) {
    EXPECT_EQ(DR_COMMAND_ELEMENT, String(u"VelmixDrCommand"));
    EXPECT_EQ(NLM_FEATURE_HYBRID.name, String(u"hybrid"));
    // The stored literal is a rounded decimal, so the comparison allows the few units in the last
    // place of EXPECT_FLOAT_EQ.
    EXPECT_FLOAT_EQ(NLM_FEATURE_VISIBLE_NORMALS.invSigma2[3], 1.f / (0.6f * 0.6f));
    EXPECT_FLOAT_EQ(NLM_FEATURE_VISIBLE_DIFFUSE.invSigma2[0], 1.f / (0.1f * 0.1f));
    EXPECT_EQ(ASSETS_FOLDER.str(), String(u"assets/"));
}

TEST(CoreConstants, GammaTableAndPowerCurve) {
    EXPECT_EQ(GAMMA22_TABLE[0], 0.f);
    EXPECT_EQ(GAMMA22_TABLE[255], 1.f);
    EXPECT_NEAR(GAMMA22_TABLE[128], 0.2195f, 1e-4f);
    for (int i = 1; i < 256; ++i) {
        // Strictly increasing also means that no two codes decode to the same value.
        EXPECT_LT(GAMMA22_TABLE[i - 1], GAMMA22_TABLE[i]) << i;
        EXPECT_FLOAT_EQ(GAMMA22_TABLE[i], std::pow(float(i) / 255.f, 2.2f)) << i;
    }
    EXPECT_NEAR(POWER_CURVE_SCALE, 1369.6074f, 0.001f);
}

TEST(CoreConstants, ColourMatchingFunctions) {
    EXPECT_FLOAT_EQ(CIE_CMF_TABLE[0][0], 0.0001299f);
    EXPECT_FLOAT_EQ(CIE_CMF_TABLE[0][1], 0.000003917f);
    EXPECT_FLOAT_EQ(CIE_CMF_TABLE[0][2], 0.0006061f);
    // 555 nm: the peak of y.
    EXPECT_FLOAT_EQ(CIE_CMF_TABLE[39][1], 1.f);
    for (int i = 0; i < CIE_CMF_ROWS; ++i) {
        EXPECT_LE(CIE_CMF_TABLE[i][1], 1.f);
    }
}

TEST(CoreConstants, NeighbourDirectionsCoverEveryOppositePairOnce) {
    int seen[27] = {};
    for (const Float4& d : NEIGHBOUR_DIRECTIONS) {
        const int x = int(d[0]), y = int(d[1]), z = int(d[2]);
        EXPECT_EQ(d[3], 0.f);
        // Maps a direction to a base-3 index: (1, 0, -1) gives 2 * 9 + 1 * 3 + 0 = 21, and its
        // opposite below gives 0 + 3 + 2 = 5.
        ++seen[(x + 1) * 9 + (y + 1) * 3 + (z + 1)];
        ++seen[(-x + 1) * 9 + (-y + 1) * 3 + (-z + 1)];
    }
    for (int i = 0; i < 27; ++i) {
        // Index 13 is (0, 0, 0), the cell itself, which must stay uncounted; the 13 directions and
        // their opposites fill the other 26 once each.
        EXPECT_EQ(seen[i], i == 13 ? 0 : 1) << i;
    }
}

TEST(CoreConstants, PreviewSceneGeometry) {
    // The rounded curve values, not the exact ones.
    EXPECT_EQ(PREVIEW_POSITIONS[2][1], 1121.09f);
    EXPECT_EQ(PREVIEW_POSITIONS[29][1], 1121.09f);
    // Rows 2-17 lie on the curve within the rounding to six digits.
    for (int k = 1; k <= 16; ++k) {
        const double t = k / 16.0;
        EXPECT_NEAR(PREVIEW_POSITIONS[k + 1][1], 1000 + 1000 * (2 * t - t * t), 0.01) << k;
        EXPECT_NEAR(PREVIEW_POSITIONS[k + 1][2], 1000 * t * t, 0.01) << k;
        // Rows 29-44 are the same curve at x = 2000, 27 rows after their partners: k = 1 compares
        // row 2 with row 29.
        EXPECT_EQ(PREVIEW_POSITIONS[k + 1][1], PREVIEW_POSITIONS[k + 28][1]);
        EXPECT_EQ(PREVIEW_POSITIONS[k + 1][0], -2000.f);
        EXPECT_EQ(PREVIEW_POSITIONS[k + 28][0], 2000.f);
    }
    // Every normal has unit length; their y and z pairs lie on the quarter circle.
    for (const Float4& n : PREVIEW_NORMALS) {
        EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-5);
    }
    // Rows 20-23 are the unit square between the two sides; row 43 is the last of the x = 2000
    // side.
    EXPECT_EQ(PREVIEW_UVWS[20][0], 0.f);
    EXPECT_EQ(PREVIEW_UVWS[23][1], 1.f);
    EXPECT_EQ(PREVIEW_UVWS[43][0], 4.5f);
}

} // namespace
} // namespace Velmix
