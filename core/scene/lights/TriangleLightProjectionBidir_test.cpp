/*
 * Checks the mixture of projection and lobe on one triangle: when the lobe takes part, how spread
 * vertex normals widen it, and what sampling returns when directions miss or the receiver is on
 * the dark side. The share and the exponent are compared with worked values, while the sampling
 * tests use fixed seeds and check only counts.
 */
#include "core/scene/lights/TriangleLightProjectionBidir.h"

#include "core/scene/lights/LightTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace Velmix {
namespace {

const Rgb COLOR(1.f, 1.f, 1.f);
// The corners lie in z = 0, and (B - A) x (C - A) is (0, 0, -4.4): the face looks towards negative
// z and has an area of 2.2. Receivers below the plane are therefore in front.
const Pos A(-1.f, -1.f, 0.f);
const Pos B(0.f, 1.2f, 0.f);
const Pos C(1.f, -1.f, 0.f);

template <typename S>
TriangleLightProjectionBidir<TransformedTriangle, S> bidir(const S& sampler, const Dir* normals = nullptr) {
    return TriangleLightProjectionBidir<TransformedTriangle, S>(Testing::worldTriangle(A, B, C, normals), sampler, COLOR,
                                                                AnimatedType<Pos>(Pos(0.f, 0.f, 0.f)), false);
}

TEST(TriangleLightProjectionBidirTest, LobeShare) {
    // The largest projected area of any triangle is that of one inscribed in the unit circle.
    const float largest = 3.f * std::sqrt(3.f) / 4.f;
    // A cosine light has k = 12.2 and would need an area of 3.05, while the largest possible one
    // is about 1.3.
    EXPECT_EQ(bidir(Testing::cosineSampler()).lobeShare(largest), 0.f);
    struct Case {
        float exponent;
        float area;
        bool mixes;
    };
    const Case cases[] = {
        {4.f, largest, false}, // K above 4 x the largest area
        {4.2f, largest, true},
        {50.f, 0.13f, false},  // K / 4 = 0.1355
        {50.f, 0.14f, true},
    };
    for (const Case& c : cases) {
        const float f = bidir(Testing::powerCosSampler(c.exponent)).lobeShare(c.area);
        EXPECT_EQ(f > 0.f, c.mixes) << c.exponent << " " << c.area;
        if (f > 0.f) {
            EXPECT_GE(f, 0.2f);
        }
    }
    // Here k is about 0.0028, so the raw share of 0.998 is cut to the cap.
    EXPECT_EQ(bidir(Testing::powerCosSampler(9999.f)).lobeShare(largest), 0.8f);
    // A narrow goniometric beam mixes, a uniform profile never does.
    EXPECT_GT(bidir(Testing::gonioSampler(Testing::beamProfile())).lobeShare(1.2f), 0.2f);
    EXPECT_EQ(bidir(Testing::gonioSampler(Testing::uniformProfile())).lobeShare(largest), 0.f);
}

TEST(TriangleLightProjectionBidirTest, SpreadingNormalsWidenTheSampledLobe) {
    const auto flat = bidir(Testing::powerCosSampler(50.f));
    EXPECT_EQ(flat.lobeExponent(flat.at(0.f)), 50.f);
    const Dir spread[3] = {Dir(-0.4f, -0.3f, -1.f), Dir(0.f, 0.5f, -1.f), Dir(0.4f, -0.3f, -1.f)};
    const auto smooth = bidir(Testing::powerCosSampler(50.f), spread);
    // With the normals at unit length, c is about 0.903, which gives an exponent near 9.2.
    const float m = smooth.lobeExponent(smooth.at(0.f));
    EXPECT_GT(m, 0.f);
    EXPECT_LT(m, 50.f);
}

TEST(TriangleLightProjectionBidirTest, LobeSamplesThatMissAreDropped) {
    // Close under the centre of a narrow-lobe light: the lobe share is large and some lobe
    // directions miss the triangle, so fewer samples come back than were asked for.
    const auto light = bidir(Testing::powerCosSampler(50.f));
    Testing::Receiver receiver(Pos(0.5f, -0.5f, -0.1f), Dir(0.f, 0.f, 1.f));
    // Without a positive share no lobe direction would be drawn, and the count below would say
    // nothing about misses.
    ASSERT_GT(light.lobeShare(Detail::ProjectedTriangle(light.at(0.f), receiver.batch.position).area), 0.f);
    std::mt19937 rng(15);
    int total = 0;
    for (int i = 0; i < 20; ++i) {
        total += receiver.sample(light, rng);
    }
    // The receiver's normal faces the light, so its hemisphere removes no direction towards the
    // triangle, and the shortfall comes from the lobe. The lower limit asks that more than half of
    // the candidates survive.
    EXPECT_LT(total, 20 * Testing::Receiver::CAPACITY);
    EXPECT_GT(total, 10 * Testing::Receiver::CAPACITY);
}

TEST(TriangleLightProjectionBidirTest, OneSidedSeenFromBehind) {
    for (const auto& light :
         {Testing::makeLight(Testing::Method::REPROJECT_BIDIR, Testing::worldTriangle(A, B, C), Testing::powerCosSampler(50.f), COLOR),
          Testing::makeLight(Testing::Method::REPROJECT_BIDIR, Testing::worldTriangle(A, B, C),
                             Testing::gonioSampler(Testing::beamProfile()), COLOR)}) {
        // Behind the face but with the normal turned to the triangle, so the zero must come from
        // the emission and not from the receiver's hemisphere.
        const Pos above(0.1f, 0.f, 0.1f);
        Testing::Receiver receiver(above, Dir(0.f, 0.f, -1.f));
        std::mt19937 rng(17);
        EXPECT_EQ(receiver.sample(*light, rng), 0);
        const Rgb hit = light->emittedRadiance(0.f, Pos(0.f, 0.f, 0.f), Dir(0.f, 0.f, -1.f), above);
        EXPECT_EQ(hit.r(), 0.f);
        EXPECT_EQ(hit[3], 0.f);
        // Point and receiver coincide, which exercises the zero-direction test.
        EXPECT_EQ(light->emittedRadiance(0.f, above, Dir(0.f, 0.f, -1.f), above)[3], 0.f);
    }
}

TEST(TriangleLightProjectionBidirTest, TwoSidedLobeLightsBothFaces) {
    const auto light = bidir(Testing::powerCosSampler(50.f, true));
    for (float side : {-1.f, 1.f}) {
        // Each receiver stands 0.1 from the plane with its normal towards the light; at side = 1 a
        // one-sided light would give nothing.
        Testing::Receiver receiver(Pos(0.f, -0.2f, 0.1f * side), Dir(0.f, 0.f, -side));
        std::mt19937 rng(19);
        EXPECT_GT(receiver.sample(light, rng), 0) << side;
    }
}

} // namespace
} // namespace Velmix
