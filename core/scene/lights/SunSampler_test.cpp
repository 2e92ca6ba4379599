#include "core/scene/lights/SunSampler.h"

#include "base/geometry/MathConstants.h"
#include "core/scene/lights/EnviroTesting.h"
#include "core/structs/PortalTriangle.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Velmix {
namespace {

using Testing::BatchArrays;
using Testing::EnviroWorld;

using Math::PI;

struct SunWorld : EnviroWorld {
    explicit SunWorld(const Dir& towards = normalize(Dir(0.3f, 0.2f, 1.f)), float size = 1.f) {
        Sun& sun = world.scene.sun;
        sun.active = true;
        sun.dirTo = towards;
        sun.color = Rgb(2000.f, 1800.f, 1500.f);
        sun.sizeMult = size;
    }
};

TEST(SunLightTest, TheDiscsDensityFollowsItsSize) {
    struct Case {
        float size;
        double pdf;
    };
    const double theta = 0.0044505894;
    const Case cases[] = {
        {1.f, 1.0 / (2.0 * M_PI * (1.0 - std::cos(theta)))},
        {2.f, 1.0 / (2.0 * M_PI * (1.0 - std::cos(2.0 * theta)))},
        // A sun of size 0 still has a disc, so its density stays finite.
        {0.f, 1.0 / (2.0 * M_PI * (1.0 - std::cos(0.01 * theta)))},
        {-1.f, 1.0 / (2.0 * M_PI * (1.0 - std::cos(theta)))},
    };
    for (const Case& c : cases) {
        SunWorld w(normalize(Dir(0.3f, 0.2f, 1.f)), c.size);
        const auto light = w.light<SunSampler>();
        const float pdf = light->sampler().pdf();
        EXPECT_TRUE(std::isfinite(pdf)) << c.size;
        EXPECT_NEAR(pdf, c.pdf, 1e-4 * c.pdf) << c.size;
        EXPECT_TRUE(std::isfinite(light->power())) << c.size;
        // E = luminance / pdf, power factor E / (4 pi).
        const float e = light->sampler().irradiance();
        EXPECT_NEAR(light->selectionPower(), e, 1e-5f * e);
        EXPECT_NEAR(light->estimateIrradiance(0.5f, Pos(), Dir()), e / 4.f, 1e-5f * e);
        BatchArrays arrays(Pos(0.f, 0.f, 0.f), Dir(0.f, 0.f, 1.f));
        std::mt19937 rng(2);
        arrays.draw(rng, 64);
        ASSERT_EQ(light->sampleIllumination(arrays.batch, 64), 64) << c.size;
        for (int k = 0; k < 64; ++k) {
            EXPECT_TRUE(std::isfinite(arrays.radiance[k][3]));
            const Dir d = normalize(arrays.batch.position - arrays.points[k]);
            EXPECT_GE(dot(d, light->sampler().direction()), light->sampler().cosHalfAngle() - 1e-6f);
        }
    }
    // A quarter of the density for twice the size.
    SunWorld one;
    SunWorld two(normalize(Dir(0.3f, 0.2f, 1.f)), 2.f);
    EXPECT_NEAR(one.light<SunSampler>()->sampler().pdf() / two.light<SunSampler>()->sampler().pdf(), 4.f,
                1e-3f);
}

TEST(SunLightTest, SamplesCoverTheDiscUniformly) {
    SunWorld w(normalize(Dir(-0.4f, 0.1f, 0.8f)), 20.f);
    const auto light = w.light<SunSampler>();
    const SunSampler& sun = light->sampler();
    EXPECT_TRUE(light->isSun);
    EXPECT_EQ(light->portalFraction(), 0.f);
    // Rings of equal solid angle around the sun's direction.
    const int rings = 8;
    std::vector<double> observed(rings, 0.0);
    BatchArrays arrays(Pos(0.f, 0.f, 0.f), Dir(0.f, 0.f, 1.f), LightSampleBatch::NO_SURFACE);
    std::mt19937 rng(4);
    const double oneMinusCos = 1.0 - double(sun.cosHalfAngle());
    for (int b = 0; b < 500; ++b) {
        arrays.draw(rng, 64);
        ASSERT_EQ(light->sampleIllumination(arrays.batch, 64), 64);
        for (int k = 0; k < 64; ++k) {
            const Dir d = normalize(arrays.batch.position - arrays.points[k]);
            const double c = std::min(double(dot(d, sun.direction())), 1.0);
            const int ring = std::min(int((1.0 - c) / oneMinusCos * rings), rings - 1);
            observed[std::size_t(ring)] += 1.0;
            EXPECT_FLOAT_EQ(arrays.radiance[k][3], sun.pdf());
        }
    }
    const Testing::ChiSquareResult chi =
        Testing::chiSquare(observed, std::vector<double>(rings, 500.0 * 64 / rings));
    EXPECT_GT(chi.pValue, 1e-3) << chi.statistic;

    // Escaped rays inside the disc see it with the sampling density; 2 theta away nothing.
    const Rgb inside = light->radianceForRay(0.5f, Ray(Pos(0.f, 0.f, 0.f), sun.direction()), 0.3f);
    EXPECT_GT(inside.r(), 0.f);
    EXPECT_FLOAT_EQ(inside[3], sun.pdf());
    const float theta = std::acos(sun.cosHalfAngle());
    const Detail::EmissionFrame frame(sun.direction());
    const Dir away =
        normalize(frame.toWorld(std::sin(2.f * theta), 0.f, std::cos(2.f * theta), sun.direction()));
    const Rgb outside = light->radianceForRay(0.5f, Ray(Pos(0.f, 0.f, 0.f), away), 0.3f);
    EXPECT_EQ(outside.r(), 0.f);
    EXPECT_EQ(outside[3], 0.f);
    EXPECT_EQ(light->applyPortalPdf(0.5f, Pos(), away, 2.f, 0.3f), 100000.f);
    EXPECT_EQ(light->applyPortalPdf(0.5f, Pos(), sun.direction(), 2.f, 0.3f), 2.f);
}

TEST(SunLightTest, ReceiversFacingAwayGetNothing) {
    SunWorld w(Dir(0.f, 0.f, 1.f));
    const auto light = w.light<SunSampler>();
    BatchArrays arrays(Pos(0.f, 0.f, 0.f), Dir(0.f, 0.f, -1.f), LightSampleBatch::FRONT_ONLY);
    std::mt19937 rng(6);
    arrays.draw(rng, 64);
    EXPECT_EQ(light->sampleIllumination(arrays.batch, 64), 0);
    const float e = light->sampler().irradiance();
    const SunSampler& sun = light->sampler();
    const float sinTheta = std::sqrt(1.f - sun.cosHalfAngle() * sun.cosHalfAngle());
    struct Case {
        Dir normal;
        int mode;
        float expected;
    };
    const Case cases[] = {
        {Dir(0.f, 0.f, 1.f), 1, e},
        {Dir(0.f, 0.f, -1.f), 1, -1.f},
        {Dir(0.f, 0.f, -1.f), 3, e},
        {Dir(0.f, 0.f, -1.f), 0, e},
        {Dir(1.f, 0.f, 0.f), 1, sinTheta * e},
        {normalize(Dir(1.f, 0.f, -0.5f * sinTheta)), 1, -0.f},
        {normalize(Dir(1.f, 0.f, -2.f * sinTheta)), 1, -1.f},
    };
    for (const Case& c : cases) {
        const float got = light->irradianceForNormal(0.5f, Pos(), c.normal, c.mode);
        if (c.expected < 0.f) {
            EXPECT_EQ(got, -1.f) << c.normal.x() << " " << c.normal.z() << " mode " << c.mode;
        } else if (c.expected == 0.f) {
            EXPECT_GE(got, 0.f);
            EXPECT_LT(got, sinTheta * e);
        } else {
            EXPECT_NEAR(got, c.expected, 1e-3f * e)
                << c.normal.x() << " " << c.normal.z() << " mode " << c.mode;
        }
    }
}

TEST(SunLightTest, VisibilityFlagsAndPortalsOfTheSun) {
    SunWorld w(Dir(0.f, 0.f, 1.f));
    w.world.scene.sun.visibleReflect = false;
    PortalTriangle portal =
        PortalTriangle::fromCorners(Pos(-1.f, -1.f, 3.f), Pos(1.f, -1.f, 3.f), Pos(0.f, 1.f, 3.f));
    PortalTriangle* portals[] = {&portal};
    const auto light = w.light<SunSampler>(ArrayView<PortalTriangle* const>(portals, 1));
    EXPECT_TRUE(light->flags & Abstract::Light::HIDDEN_REFLECT);
    EXPECT_FALSE(light->flags & Abstract::Light::HIDDEN_REFRACT);
    EXPECT_EQ(light->portalFraction(), 0.f);
    EXPECT_EQ(portal.selectionProbability, 0.f);
    BatchArrays arrays(Pos(0.f, 0.f, 0.f), Dir(0.f, 0.f, 1.f));
    std::mt19937 rng(8);
    arrays.draw(rng, 64);
    ASSERT_EQ(light->sampleIllumination(arrays.batch, 64), 64);
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(arrays.flags[k], light->flags);
    }

    // Emitted rays leave a disc on the sun's side of the scene's bounding sphere.
    LightEmissionSample emitted;
    light->sampleEmission(0.5f, Vector2(0.3f, 0.6f), Vector2(0.2f, 0.9f), emitted);
    EXPECT_LT(emitted.direction.z(), -0.99f);
    EXPECT_NEAR(emitted.position.z() - light->center.z(), light->radius, 1e-3f * light->radius);
    EXPECT_NEAR(emitted.secondPdf, 1.f / (PI * light->radius * light->radius), 1e-6f);
    EXPECT_FLOAT_EQ(emitted.firstPdf, light->sampler().pdf());
    EXPECT_TRUE(std::isnan(emitted.normal.x()));

    // A black sun still exists but gives nothing.
    SunWorld dark;
    dark.world.scene.sun.color = Rgb(0.f, 0.f, 0.f);
    const auto none = dark.light<SunSampler>();
    EXPECT_EQ(none->power(), 0.f);
    EXPECT_EQ(none->sampleIllumination(arrays.batch, 64), 0);
}

} // namespace
} // namespace Velmix
