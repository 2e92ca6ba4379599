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

TEST(SphereLightProjectionTest, InsideGetsNothingOnTheSurfaceAHemisphere) {
    const auto light = sphere(1.f, true);
    Testing::Receiver inside(CENTRE + Dir(0.f, 0.f, 0.5f), Dir(0.f, 0.f, -1.f));
    std::mt19937 rng(1);
    EXPECT_EQ(inside.sample(light, rng), 0);
    EXPECT_EQ(light.emittedRadiance(0.f, CENTRE + Dir(0.f, 0.f, -1.f), Dir(0.f, 0.f, -1.f), inside.batch.position)[3], 0.f);

    // On the surface: the cone is the hemisphere towards the centre, density 1 / (2 pi), and
    // every intersection is the receiver itself.
    const Pos on = CENTRE + Dir(0.f, 0.f, 1.f);
    Testing::Receiver surface(on, Dir(0.f, 0.f, -1.f));
    surface.batch.hemisphereMode = LightSampleBatch::BOTH_SIDES;
    const int kept = surface.sample(light, rng);
    for (int k = 0; k < kept; ++k) {
        EXPECT_NEAR(surface.radiance[k][3], 1.f / (2.f * float(M_PI)), 1e-6f);
        EXPECT_NEAR((surface.points[k] - on).length(), 0.f, 1e-5f);
    }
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
