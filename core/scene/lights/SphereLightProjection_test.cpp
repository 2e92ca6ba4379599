#include "core/scene/lights/SphereLightProjection.h"

#include "core/scene/lights/LightTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace Velmix {
namespace {

const Rgb COLOR(1.f, 1.f, 1.f);
const Pos CENTRE(1.f, 2.f, 3.f);

SphereLightProjection<CosineDirSampler> sphere(float radius, bool twoSided = false) {
    return SphereLightProjection<CosineDirSampler>(Testing::worldSphere(CENTRE, radius), Testing::cosineSampler(twoSided),
                                                   COLOR, AnimatedType<Pos>(Pos(0.f, 0.f, 0.f)), false);
}

/// Mean over many batches of 1 / density of the kept samples (the kept ones count, the others
/// add nothing): the solid angle of the sphere's emitting part that the receiver's side sees.
/// Every kept sample's density is the one emittedRadiance reports for its point.
double seenSolidAngle(const SphereLightProjection<CosineDirSampler>& light, Testing::Receiver& receiver,
                      std::mt19937& rng) {
    constexpr int BATCHES = 400;
    double sum = 0.0;
    for (int b = 0; b < BATCHES; ++b) {
        const int kept = receiver.sample(light, rng);
        for (int k = 0; k < kept; ++k) {
            const Pos& x = receiver.points[k];
            const float pdf = receiver.radiance[k][3];
            EXPECT_GT(pdf, 0.f);
            EXPECT_NEAR(light.emittedRadiance(0.f, x, normalize(x - CENTRE), receiver.batch.position)[3], pdf, 1e-4f * pdf);
            EXPECT_NEAR((x - CENTRE).length(), 1.f, 1e-5f);
            sum += 1.0 / double(pdf);
        }
    }
    return sum / (BATCHES * Testing::Receiver::CAPACITY);
}

TEST(SphereLightProjectionTest, InsideAndOnTheSurfaceTheSphereIsSampledByArea) {
    const auto twoSided = sphere(1.f, true);
    std::mt19937 rng(1);
    // Inside, every direction meets the sphere.
    Testing::Receiver inside(CENTRE + Dir(0.f, 0.f, 0.5f), Dir(0.f, 0.f, -1.f));
    inside.batch.hemisphereMode = LightSampleBatch::NO_SURFACE;
    EXPECT_NEAR(seenSolidAngle(twoSided, inside, rng), 4.0 * M_PI, 0.05 * 4.0 * M_PI);
    // A point of the surface facing the centre (a hit on the inner side, on either side of the
    // radius by rounding) sees the hemisphere in front of it filled by the sphere.
    for (const float r : {1.f, 1.f + 2e-6f, 1.f - 2e-6f}) {
        Testing::Receiver surface(CENTRE + Dir(0.f, 0.f, r), Dir(0.f, 0.f, -1.f));
        EXPECT_NEAR(seenSolidAngle(twoSided, surface, rng), 2.0 * M_PI, 0.05 * 2.0 * M_PI) << r;
    }
    // One-sided emission faces out: nothing reaches a receiver inside or on the inner side.
    const auto outwards = sphere(1.f, false);
    for (const Pos& p : {CENTRE + Dir(0.f, 0.f, 0.5f), CENTRE + Dir(0.f, 0.f, 1.f)}) {
        Testing::Receiver receiver(p, Dir(0.f, 0.f, -1.f));
        receiver.batch.hemisphereMode = LightSampleBatch::NO_SURFACE;
        EXPECT_EQ(receiver.sample(outwards, rng), 0);
        EXPECT_EQ(outwards.emittedRadiance(0.f, CENTRE + Dir(0.f, 0.f, -1.f), Dir(0.f, 0.f, -1.f), p)[3], 0.f);
    }
    // Just off the surface outside, the cone sampling still holds.
    Testing::Receiver outside(CENTRE + Dir(0.f, 0.f, 1.01f), Dir(0.f, 0.f, -1.f));
    ASSERT_GT(outside.sample(twoSided, rng), 0);
    const float q = 1.f / (1.01f * 1.01f);
    EXPECT_NEAR(outside.radiance[0][3], 1.f / (2.f * float(M_PI) * (1.f - std::sqrt(1.f - q))), 1e-2f);
}

TEST(SphereLightProjectionTest, EveryConeSampleHasTheSameDensity) {
    const auto light = sphere(0.5f);
    const Pos p = CENTRE + Dir(0.3f, -0.4f, -2.f);
    const float d = (CENTRE - p).length();
    const float omega = 2.f * float(M_PI) * (1.f - std::sqrt(1.f - 0.25f / (d * d)));
    Testing::Receiver receiver(p, CENTRE - p);
    std::mt19937 rng(3);
    const int kept = receiver.sample(light, rng);
    ASSERT_GT(kept, 0);
    for (int k = 0; k < kept; ++k) {
        EXPECT_NEAR(receiver.radiance[k][3], 1.f / omega, 1e-3f / omega);
        EXPECT_NEAR((receiver.points[k] - CENTRE).length(), 0.5f, 1e-5f);
        // On the cap the receiver sees.
        EXPECT_GT(dot(receiver.points[k] - CENTRE, p - receiver.points[k]), -1e-5f);
    }
    // Front-only with a plane through the cone: the samples behind it go, the rest keep 1 / omega.
    Testing::Receiver cut(p, Dir(1.f, 0.f, 0.f) + normalize(CENTRE - p) * 0.01f);
    const int front = cut.sample(light, rng);
    EXPECT_GT(front, 0);
    EXPECT_LT(front, Testing::Receiver::CAPACITY);
    for (int k = 0; k < front; ++k) {
        EXPECT_GT(dot(cut.points[k] - p, cut.batch.normal), 0.f);
        EXPECT_NEAR(cut.radiance[k][3], 1.f / omega, 1e-3f / omega);
    }
}

TEST(SphereLightProjectionTest, NarrowConesFallBackToAreaSampling) {
    // Solid angle about 1.6e-6: sampled by area, the hit reports the area density as well.
    const auto light = sphere(0.0025f);
    const Pos p = CENTRE + Dir(0.f, 0.f, -3.5f);
    Testing::Receiver receiver(p, Dir(0.f, 0.f, 1.f));
    std::mt19937 rng(5);
    const int kept = receiver.sample(light, rng);
    ASSERT_GT(kept, 0);
    for (int k = 0; k < kept; ++k) {
        const Pos& x = receiver.points[k];
        const float area = Detail::solidAngleDensity(x, normalize(x - CENTRE), p, 1.f / (4.f * float(M_PI) * 0.0025f * 0.0025f));
        EXPECT_NEAR(receiver.radiance[k][3], area, 1e-4f * area);
        EXPECT_NEAR(light.emittedRadiance(0.f, x, normalize(x - CENTRE), p)[3], area, 1e-4f * area);
    }
}

} // namespace
} // namespace Velmix
