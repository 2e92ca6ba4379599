#include "base/geometry/AffineTm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace Velmix {
namespace {

const float NaN = std::numeric_limits<float>::quiet_NaN();

// A general transform with a well-conditioned linear part.
const AffineTm GENERAL(2.f, 0.5f, -1.f, 3.f, //
                       0.25f, 1.5f, 0.75f, -2.f, //
                       -0.5f, 1.f, 3.f, 0.5f);
// Rotation by 90 degrees about z.
const AffineTm ROTATION(0.f, -1.f, 0.f, 0.f, //
                        1.f, 0.f, 0.f, 0.f, //
                        0.f, 0.f, 1.f, 0.f);

void expectNear(const AffineTm& a, const AffineTm& b, float tolerance) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(a(i, j), b(i, j), tolerance) << "element (" << i << ", " << j << ")";
        }
    }
}

TEST(AffineTm, IdentityMapsPointsAndDirectionsOntoThemselves) {
    const Pos p(1.5f, -2.f, 7.f);
    const Dir d(-0.25f, 4.f, 1e-3f);
    const Pos p2 = AffineTm::IDENTITY * p;
    const Dir d2 = AffineTm::IDENTITY * d;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p2[i], p[i]);
        EXPECT_EQ(d2[i], d[i]);
    }
    EXPECT_EQ(AffineTm::IDENTITY * GENERAL, GENERAL);
    EXPECT_EQ(GENERAL * AffineTm::IDENTITY, GENERAL);
    EXPECT_EQ(AffineTm::IDENTITY(1, 1), 1.f);
    EXPECT_EQ(AffineTm::IDENTITY(1, 3), 0.f);
}

TEST(AffineTm, TranslationMovesPointsButNotDirections) {
    const AffineTm t = AffineTm::translation(Dir(1.f, 2.f, 3.f));
    const Pos moved = t * Pos(0.f, 0.f, 0.f);
    EXPECT_EQ(moved.x(), 1.f);
    EXPECT_EQ(moved.y(), 2.f);
    EXPECT_EQ(moved.z(), 3.f);
    EXPECT_EQ(moved[3], 0.f);
    const Dir up = t * Dir(0.f, 0.f, 1.f);
    EXPECT_EQ(up.x(), 0.f);
    EXPECT_EQ(up.y(), 0.f);
    EXPECT_EQ(up.z(), 1.f);
    // Colours are transformed as points.
    EXPECT_EQ((t * Rgb(1.f, 1.f, 1.f)).b(), 4.f);
}

TEST(AffineTm, TheFourthLaneOfTheInputIsNotRead) {
    const Pos p = GENERAL * Pos(Float4(1.f, 2.f, 3.f, NaN));
    const Dir d = GENERAL * Dir(Float4(1.f, 2.f, 3.f, NaN));
    // Row 0: 2*1 + 0.5*2 - 1*3 + 3.
    EXPECT_EQ(p.x(), 3.f);
    EXPECT_EQ(d.x(), 0.f);
    EXPECT_EQ(p[3], 0.f);
    EXPECT_EQ(d[3], 0.f);
}

TEST(AffineTm, ProductAppliesTheRightOperandFirst) {
    const AffineTm translate = AffineTm::translation(Dir(1.f, 2.f, 3.f));
    const Pos p(1.f, 0.f, 0.f);
    // Rotate (1, 0, 0) to (0, 1, 0), then translate.
    const Pos rotatedFirst = (translate * ROTATION) * p;
    EXPECT_EQ(rotatedFirst.x(), 1.f);
    EXPECT_EQ(rotatedFirst.y(), 3.f);
    EXPECT_EQ(rotatedFirst.z(), 3.f);
    // Translate to (2, 2, 3), then rotate.
    const Pos translatedFirst = (ROTATION * translate) * p;
    EXPECT_EQ(translatedFirst.x(), -2.f);
    EXPECT_EQ(translatedFirst.y(), 2.f);
    EXPECT_EQ(translatedFirst.z(), 3.f);

    // The product agrees with applying both in turn.
    const Pos q(0.3f, -1.2f, 2.5f);
    const Pos viaProduct = (GENERAL * ROTATION) * q;
    const Pos inTurn = GENERAL * (ROTATION * q);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(viaProduct[i], inTurn[i], 1e-5f);
    }
}

TEST(AffineTm, InverseUndoesTheTransform) {
    expectNear(GENERAL.inverse() * GENERAL, AffineTm::IDENTITY, 1e-6f);
    expectNear(GENERAL * GENERAL.inverse(), AffineTm::IDENTITY, 1e-6f);
    expectNear(ROTATION.inverse() * ROTATION, AffineTm::IDENTITY, 0.f);

    const AffineTm back = AffineTm::translation(Dir(1.f, -2.f, 3.f)).inverse();
    EXPECT_EQ(back, AffineTm::translation(Dir(-1.f, 2.f, -3.f)));

    const Pos p(0.7f, -3.f, 11.f);
    const Pos round = GENERAL.inverse() * (GENERAL * p);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(round[i], p[i], 1e-5f);
    }
}

TEST(AffineTm, RowsOutsideZeroToTwoAreAnInternalError) {
    EXPECT_EQ(GENERAL[2][3], 0.5f);
    for (int row : {-1, 3}) {
        try {
            (void)GENERAL[row];
            FAIL() << "row " << row << " did not stop";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()).rfind("STOP@base/geometry/AffineTm.h(", 0), 0u) << e.what();
        }
    }
    AffineTm mutableTm;
    EXPECT_THROW(mutableTm[3] = Float4(), Exception);
    EXPECT_THROW(mutableTm.set(3, 0, 1.f), Exception);
}

TEST(AffineTm, TransposedFourByFourConvention) {
    float m[4][4];
    GENERAL.toTransposed4x4(m);
    // Row j holds column j of the transform; the translation is the last row, ending in 1.
    EXPECT_EQ(m[0][0], 2.f);
    EXPECT_EQ(m[0][1], 0.25f);
    EXPECT_EQ(m[0][2], -0.5f);
    EXPECT_EQ(m[0][3], 0.f);
    EXPECT_EQ(m[3][0], 3.f);
    EXPECT_EQ(m[3][1], -2.f);
    EXPECT_EQ(m[3][2], 0.5f);
    EXPECT_EQ(m[3][3], 1.f);
    EXPECT_EQ(AffineTm::fromTransposed4x4(m), GENERAL);
}

} // namespace
} // namespace Velmix
