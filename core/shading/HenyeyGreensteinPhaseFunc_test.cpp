#include "core/shading/HenyeyGreensteinPhaseFunc.h"

#include "core/scene/materials/MediumRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace Velmix {
namespace {

MediumRecord medium(float g) {
    MediumRecord m;
    m.meanCosine = g;
    return m;
}

TEST(HenyeyGreensteinPhaseFunc, IsotropicForZeroAndNaN) {
    const HenyeyGreensteinPhaseFunc phase;
    for (float g : {0.f, std::numeric_limits<float>::quiet_NaN()}) {
        const MediumRecord m = medium(g);
        const Dir wo[2] = {Dir(0.f, 0.f, 1.f), Dir(1.f, 0.f, 0.f)};
        const Vector2 u[1] = {Vector2(0.3f, 0.8f)};
        Dir a, b;
        Float4 value;
        float pdf = 0.f;
        phase.sample(m, &wo[0], u, 1, &a, &value, &pdf);
        phase.sample(m, &wo[1], u, 1, &b, &value, &pdf);
        // The same pair gives the same direction whatever wo is.
        EXPECT_FLOAT_EQ(a[0], b[0]);
        EXPECT_FLOAT_EQ(a[2], 1.f - 2.f * 0.3f);
        EXPECT_FLOAT_EQ(pdf, 0.07957747f);
        EXPECT_FLOAT_EQ(value[3], 0.07957747f);
        phase.eval(m, wo, &b, 1, &value, &pdf);
        EXPECT_FLOAT_EQ(pdf, 0.07957747f);
    }
}

TEST(HenyeyGreensteinPhaseFunc, SampledCosinesFollowTheAnisotropy) {
    const HenyeyGreensteinPhaseFunc phase;
    const Dir wo(0.f, 0.f, -1.f); // travel along +z
    struct Case {
        float g;
        float ux;
        float cosine;
    };
    for (const Case& c : {Case{0.9f, 0.5f, 0.9855f}, Case{-0.9f, 0.5f, -0.9855f}, Case{0.4f, 0.99999994f, 1.f},
                          Case{0.4f, 0.f, -1.f}, Case{-0.3f, 0.f, -1.f}}) {
        const MediumRecord m = medium(c.g);
        const Vector2 u(c.ux, 0.25f);
        Dir w;
        Float4 value;
        float pdf = 0.f;
        phase.sample(m, &wo, &u, 1, &w, &value, &pdf);
        EXPECT_NEAR(w[2], c.cosine, 2e-4f) << c.g << " " << c.ux;
        EXPECT_NEAR(w.length(), 1.f, 1e-5f);
        // eval of the sampled direction gives what sample wrote.
        Float4 evaluated;
        float evaluatedPdf = 0.f;
        phase.eval(m, &wo, &w, 1, &evaluated, &evaluatedPdf);
        EXPECT_NEAR(evaluatedPdf, pdf, 1e-3f * pdf);
        EXPECT_FLOAT_EQ(value[0], pdf);
    }
}

TEST(HenyeyGreensteinPhaseFunc, NoSpreadGivesZeroButFiniteDirections) {
    const HenyeyGreensteinPhaseFunc phase;
    const Dir wo(0.f, 0.f, -1.f);
    for (float g : {1.f, -1.f}) {
        const MediumRecord m = medium(g);
        for (float ux : {0.f, 0.5f, 0.99999994f}) {
            const Vector2 u(ux, 0.3f);
            Dir w;
            Float4 value;
            float pdf = -1.f;
            phase.sample(m, &wo, &u, 1, &w, &value, &pdf);
            EXPECT_EQ(pdf, 0.f);
            EXPECT_EQ(value[0], 0.f);
            EXPECT_TRUE(std::isfinite(w[0]) && std::isfinite(w[1]) && std::isfinite(w[2]));
            EXPECT_FLOAT_EQ(w[2], g);
        }
        const Dir straight(0.f, 0.f, g);
        Float4 value;
        float pdf = -1.f;
        phase.eval(m, &wo, &straight, 1, &value, &pdf);
        EXPECT_EQ(pdf, 0.f);
    }
}

TEST(HenyeyGreensteinPhaseFunc, DensityIntegratesToOneAndMatchesTheSamples) {
    // Monte Carlo over uniform directions: the integral of the density is 1, and the mean cosine
    // of sampled directions is g.
    const HenyeyGreensteinPhaseFunc phase;
    const Dir wo = normalize(Dir(0.3f, -0.5f, 0.8f));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> uniform(0.f, 1.f);
    for (float g : {0.3f, -0.6f, 0.85f}) {
        const MediumRecord m = medium(g);
        double integral = 0.0;
        double cosine = 0.0;
        const int n = 200000;
        for (int i = 0; i < n; ++i) {
            const float z = 1.f - 2.f * uniform(rng);
            const float r = std::sqrt(std::max(0.f, 1.f - z * z));
            const float phi = 6.2831853f * uniform(rng);
            const Dir w(r * std::cos(phi), r * std::sin(phi), z);
            Float4 value;
            float pdf = 0.f;
            phase.eval(m, &wo, &w, 1, &value, &pdf);
            integral += pdf * 4.0 * 3.14159265;
            const Vector2 u(uniform(rng), uniform(rng));
            Dir s;
            phase.sample(m, &wo, &u, 1, &s, &value, &pdf);
            cosine += -dot(s, wo);
        }
        EXPECT_NEAR(integral / n, 1.0, 0.03) << g;
        EXPECT_NEAR(cosine / n, g, 0.01) << g;
    }
}

TEST(HenyeyGreensteinPhaseFunc, ABatchReadsOnlyTheFirstOutgoingDirection) {
    const HenyeyGreensteinPhaseFunc phase;
    const MediumRecord m = medium(0.5f);
    const Dir wo[2] = {Dir(0.f, 0.f, -1.f), Dir(std::numeric_limits<float>::quiet_NaN(), 0.f, 0.f)};
    const Dir wi[2] = {Dir(0.f, 0.f, 1.f), Dir(0.f, 0.f, -1.f)};
    Float4 values[2];
    float pdfs[2];
    phase.eval(m, wo, wi, 2, values, pdfs);
    EXPECT_TRUE(std::isfinite(pdfs[1]));
    EXPECT_GT(pdfs[0], pdfs[1]);
}

} // namespace
} // namespace Velmix
