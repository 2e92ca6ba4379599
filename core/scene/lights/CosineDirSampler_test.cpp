#include "core/scene/lights/CosineDirSampler.h"

#include "core/scene/lights/GonioSampler.h"
#include "core/scene/lights/LightTesting.h"
#include "core/scene/lights/PowerCosSampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace Velmix {
namespace {

/// What every emission sampler promises: sampled directions are unit vectors, evaluation of a
/// sampled direction reports the same factor and density, and the density integrates to 1 over
/// the directions it can draw (estimated as the mean of 1 / pdf, which must give their solid
/// angle).
template <typename S>
void checkContract(const S& sampler, const Dir& n, double support, const char* name) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0.f, 0.99999988f);
    constexpr int N = 40000;
    double sum = 0.0;
    double sumSquares = 0.0;
    for (int i = 0; i < N; ++i) {
        const DirectionSample s = sampler.sampleDirection(0.5f, Vector2(u(rng), u(rng)), n);
        ASSERT_NEAR(s.direction.length(), 1.f, 1e-5f) << name;
        ASSERT_GT(s.pdf, 0.f) << name;
        const DirectionValue v = sampler.evalDirection(0.5f, s.direction, n);
        ASSERT_NEAR(v.pdf, s.pdf, 1e-3f * s.pdf + 1e-6f) << name;
        ASSERT_NEAR(v.factor, s.factor, 1e-3f * s.factor + 1e-6f) << name;
        const double inverse = 1.0 / s.pdf;
        sum += inverse;
        sumSquares += inverse * inverse;
    }
    const double mean = sum / N;
    const double error = std::sqrt((sumSquares / N - mean * mean) / N);
    EXPECT_NEAR(mean, support, 4.0 * error + 1e-3 * support) << name;
}

TEST(EmissionSamplerTest, SampledDensitiesMatchEvaluationAndIntegrateToOne) {
    const Dir n = normalize(Dir(0.3f, -0.5f, 0.8f));
    checkContract(Testing::cosineSampler(), n, 2.0 * M_PI, "cosine");
    checkContract(Testing::cosineSampler(true), n, 4.0 * M_PI, "cosine two-sided");
    checkContract(Testing::powerCosSampler(3.f), n, 2.0 * M_PI, "cosine power 3");
    checkContract(Testing::powerCosSampler(1e-5f, true), n, 4.0 * M_PI, "cosine power 1e-5 two-sided");
    checkContract(Testing::gonioSampler(Testing::unevenProfile()), n, 4.0 * M_PI, "goniometric");
}

TEST(EmissionSamplerTest, TwoSidedChoosesTheFaceByTheFirstNumber) {
    const Dir n(0.f, 0.f, 1.f);
    const CosineDirSampler cosine = Testing::cosineSampler(true);
    // 0.5 is the front face with x stretched to 0: straight along n.
    const DirectionSample front = cosine.sampleDirection(0.f, Vector2(0.5f, 0.3f), n);
    EXPECT_NEAR(front.direction.z(), 1.f, 1e-6f);
    EXPECT_NEAR(front.pdf, 0.5f / float(M_PI), 1e-6f);
    const DirectionSample back = cosine.sampleDirection(0.f, Vector2(0.0f, 0.3f), n);
    EXPECT_NEAR(back.direction.z(), -1.f, 1e-6f);
    EXPECT_NEAR(back.pdf, 0.5f / float(M_PI), 1e-6f);

    const PowerCosSampler power = Testing::powerCosSampler(10.f, true);
    EXPECT_LT(power.sampleDirection(0.f, Vector2(0.49f, 0.3f), n).direction.z(), 0.f);
    EXPECT_GT(power.sampleDirection(0.f, Vector2(0.51f, 0.3f), n).direction.z(), 0.f);
}

TEST(EmissionSamplerTest, EmissionAtTheHorizon) {
    const Dir n(0.f, 0.f, 1.f);
    const Dir along(1.f, 0.f, 0.f);
    const Dir slightlyFront = normalize(Dir(1.f, 0.f, 1e-3f));
    const Dir slightlyBack = normalize(Dir(1.f, 0.f, -1e-3f));
    struct Case {
        const char* name;
        DirectionValue value;
        bool emits;
    };
    const Case cases[] = {
        {"one-sided cosine, in the plane", Testing::cosineSampler().evalDirection(0.f, along, n), false},
        {"one-sided cosine, just in front", Testing::cosineSampler().evalDirection(0.f, slightlyFront, n), true},
        {"one-sided cosine, just behind", Testing::cosineSampler().evalDirection(0.f, slightlyBack, n), false},
        {"two-sided cosine, in the plane", Testing::cosineSampler(true).evalDirection(0.f, along, n), false},
        {"two-sided cosine, just behind", Testing::cosineSampler(true).evalDirection(0.f, slightlyBack, n), true},
        {"cosine power, in the plane", Testing::powerCosSampler(5.f).evalDirection(0.f, along, n), false},
        {"cosine power, just behind", Testing::powerCosSampler(5.f).evalDirection(0.f, slightlyBack, n), false},
        {"two-sided cosine power, behind", Testing::powerCosSampler(0.5f, true).evalDirection(0.f, slightlyBack, n), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.emits(), c.emits) << c.name;
        EXPECT_GE(c.value.pdf, 0.f) << c.name;
    }
}

TEST(EmissionSamplerTest, CosinePowerLobe) {
    const Dir n(0.f, 0.f, 1.f);
    // A tiny exponent is the cosine lobe.
    const PowerCosSampler flat = Testing::powerCosSampler(1e-5f);
    const Dir w = normalize(Dir(0.6f, 0.f, 0.8f));
    const DirectionValue v = flat.evalDirection(0.f, w, n);
    EXPECT_NEAR(v.factor, 1.f, 1e-4f);
    EXPECT_NEAR(v.pdf, 0.8f / float(M_PI), 1e-4f);
    // A narrow lobe keeps a floor of 1e-6 on its density, drawn or evaluated alike, so a drawn
    // direction is never reported with a density of 0.
    const PowerCosSampler lobe = Testing::powerCosSampler(20.f);
    const DirectionSample far = lobe.sampleDirection(0.f, Vector2(0.99999988f, 0.2f), n);
    EXPECT_EQ(far.pdf, 1e-6f);
    EXPECT_EQ(lobe.evalDirection(0.f, far.direction, n).pdf, far.pdf);
    const PowerCosSampler narrow = Testing::powerCosSampler(9999.f);
    EXPECT_EQ(narrow.evalDirection(0.f, w, n).pdf, 1e-6f);
    EXPECT_NEAR(narrow.evalDirection(0.f, n, n).factor, 10000.f, 1e-2f);
}

} // namespace
} // namespace Velmix
