#include "core/scene/lights/GonioSampler.h"

#include "core/scene/lights/LightTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace Velmix {
namespace {

Dir randomDirection(std::mt19937& rng) {
    std::uniform_real_distribution<float> u(0.f, 1.f);
    const float z = 1.f - 2.f * u(rng);
    const float r = std::sqrt(std::fmax(0.f, 1.f - z * z));
    const float phi = 6.2831855f * u(rng);
    return Dir(r * std::cos(phi), r * std::sin(phi), z);
}

TEST(GonioTableTest, UniformProfile) {
    const GonioTable table(*Testing::uniformProfile());
    ASSERT_TRUE(table.emits());
    EXPECT_FLOAT_EQ(table.mean(), 100.f);
    EXPECT_FLOAT_EQ(table.invTotal(), 0.01f);
    EXPECT_NEAR(table.spreadScale(), 0.2f * 12.566371f, 1e-5f);
    std::mt19937 rng(3);
    for (int i = 0; i < 100; ++i) {
        const Dir d = randomDirection(rng);
        EXPECT_NEAR(table.factor(d), 1.f, 1e-5f);
        EXPECT_NEAR(table.density(d), 1.f / 12.566371f, 1e-6f);
    }
}

TEST(GonioTableTest, DarkProfileEmitsNothing) {
    const Testing::FunctionProfile dark([](const Dir&) { return 0.f; }, 4, 4, Dir(0.f, 0.f, -1.f), Dir(0.f, 0.f, 0.f));
    const GonioTable table(dark);
    EXPECT_FALSE(table.emits());
    EXPECT_EQ(table.invTotal(), 0.f);
    EXPECT_EQ(table.factor(Dir(0.f, 0.f, -1.f)), 0.f);
    EXPECT_EQ(table.density(Dir(0.f, 0.f, -1.f)), 0.f);
    EXPECT_TRUE(std::isfinite(table.spreadScale()));
}

TEST(GonioTableTest, BeamIsDrawnWhereverItShinesAndDensitiesIntegrateToOne) {
    for (const auto& [name, profile] : {std::pair{"beam", Testing::beamProfile()}, std::pair{"uneven", Testing::unevenProfile()}}) {
        const GonioTable table(*profile);
        std::mt19937 rng(5);
        constexpr int N = 100000;
        double densitySum = 0.0;
        double factorSum = 0.0;
        for (int i = 0; i < N; ++i) {
            const Dir d = randomDirection(rng);
            const float f = table.factor(d);
            const float p = table.density(d);
            if (f > 0.f) {
                ASSERT_GT(p, 0.f) << name << ": a lit direction that is never drawn";
            }
            densitySum += p;
            factorSum += f;
        }
        // Uniform directions: E[pdf] x 4 pi = 1.
        EXPECT_NEAR(densitySum / N * 12.566371, 1.0, 0.02) << name;

        // Drawn directions: E[factor / pdf] = the integral of the factor over the sphere.
        double weighted = 0.0;
        double weightedSquares = 0.0;
        std::uniform_real_distribution<float> u(0.f, 0.99999988f);
        for (int i = 0; i < N; ++i) {
            const Dir d = table.sample(Vector2(u(rng), u(rng)));
            ASSERT_NEAR(d.length(), 1.f, 1e-5f);
            const float p = table.density(d);
            ASSERT_GT(p, 0.f) << name;
            const double w = table.factor(d) / p;
            weighted += w;
            weightedSquares += w * w;
        }
        const double mean = weighted / N;
        const double error = std::sqrt((weightedSquares / N - mean * mean) / N);
        EXPECT_NEAR(mean, factorSum / N * 12.566371, 4.0 * error + 0.01) << name;
    }
}

TEST(GonioTableTest, InterpolationAcrossTheTableSeams) {
    // Value 1 + azimuth index in the top half, 10 x (1 + polar index) in the bottom half.
    constexpr int W = 8;
    constexpr int H = 4;
    const Testing::FunctionProfile stepped(
        [](const Dir& d) {
            float phi = std::atan2(d.y(), d.x());
            if (phi < 0.f) {
                phi += 6.2831855f;
            }
            const int i = std::min(int(phi / 6.2831855f * W), W - 1);
            const int j = std::min(int((1.f - d.z()) * 0.5f * H), H - 1);
            return d.z() > 0.f ? 1.f + float(i) : 10.f * (1.f + float(j));
        },
        W, H, Dir(0.f, 0.f, -1.f), Dir(0.f, 0.f, 0.f));
    const GonioTable table(stepped);
    EXPECT_FLOAT_EQ(table.cell(0, 0), 1.f);
    EXPECT_FLOAT_EQ(table.cell(W - 1, 0), float(W));
    EXPECT_FLOAT_EQ(table.cell(3, H - 1), 40.f);

    // Just above azimuth 0 in the first polar cell row (at its top edge, polar weight 0): half of
    // the last azimuth cell and half of the first.
    const float z = 1.f - 1e-6f;
    const float r = std::sqrt(1.f - z * z);
    const Dir seam(r * std::cos(1e-4f), r * std::sin(1e-4f), z);
    EXPECT_NEAR(table.factor(seam) / table.invTotal(), 0.5f * (1.f + float(W)), 0.01f);
    // Straight down reads the last polar row only.
    EXPECT_NEAR(table.factor(Dir(0.f, 0.f, -1.f)) / table.invTotal(), 40.f, 1e-4f);
}

TEST(GonioSamplerTest, OneSidedCutOnlyForOneHemisphereProfiles) {
    const Dir down(0.f, 0.f, -1.f);
    const Dir up(0.f, 0.f, 1.f);
    struct Case {
        const char* name;
        GonioSampler sampler;
        Dir normal;
        Dir w;
        bool emits;
    };
    const Case cases[] = {
        {"beam along its normal", Testing::gonioSampler(Testing::beamProfile()), down, down, true},
        {"beam behind a one-sided surface", Testing::gonioSampler(Testing::beamProfile()), up, down, false},
        {"beam behind a two-sided surface", Testing::gonioSampler(Testing::beamProfile(), true), up, down, true},
        {"both-hemisphere profile behind a one-sided surface", Testing::gonioSampler(Testing::unevenProfile()), up, down,
         true},
        {"beam upwards", Testing::gonioSampler(Testing::beamProfile(), true), up, up, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.sampler.evalDirection(0.f, c.w, c.normal).emits(), c.emits) << c.name;
    }
    // Drawn directions behind a one-sided surface carry nothing.
    const GonioSampler beam = Testing::gonioSampler(Testing::beamProfile());
    const DirectionSample s = beam.sampleDirection(0.f, Vector2(0.4f, 0.6f), up);
    EXPECT_EQ(s.factor, 0.f);
    EXPECT_EQ(s.pdf, 0.f);
}

TEST(GonioSamplerTest, OrientationTurnsTheProfile) {
    GonioSampler beam = Testing::gonioSampler(Testing::beamProfile(), true);
    // Key 0: the profile as is; key 1: turned by 90 degrees about x, so -z goes to +y.
    beam.orientation.setSamplesCount(2);
    beam.orientation.setSample(0, AffineTm::IDENTITY);
    beam.orientation.setSample(1, AffineTm(1.f, 0.f, 0.f, 5.f, 0.f, 0.f, -1.f, 5.f, 0.f, 1.f, 0.f, 5.f));
    const Dir n(0.f, 0.f, 1.f);
    const float peak = beam.evalDirection(0.f, Dir(0.f, 0.f, -1.f), n).factor;
    EXPECT_GT(peak, 1.f);
    EXPECT_NEAR(beam.evalDirection(1.f, Dir(0.f, 1.f, 0.f), n).factor, peak, 1e-4f * peak);
    EXPECT_LT(beam.evalDirection(1.f, Dir(0.f, 0.f, -1.f), n).factor, 1e-6f * peak);
    // Drawn at the turned time, evaluated alike.
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(0.f, 0.99999988f);
    for (int i = 0; i < 1000; ++i) {
        const DirectionSample s = beam.sampleDirection(1.f, Vector2(u(rng), u(rng)), n);
        EXPECT_GT(s.direction.y(), 0.f);
        const DirectionValue v = beam.evalDirection(1.f, s.direction, n);
        EXPECT_NEAR(v.pdf, s.pdf, 1e-4f * s.pdf);
        EXPECT_NEAR(v.factor, s.factor, 1e-4f * s.factor + 1e-7f);
    }
}

} // namespace
} // namespace Velmix
