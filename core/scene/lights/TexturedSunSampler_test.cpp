#include "core/scene/lights/TexturedSunSampler.h"

#include "core/scene/lights/EnviroTesting.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Velmix {
namespace {

using Testing::BatchArrays;
using Testing::EnviroWorld;

/// A textured sun of 16 x 16 texels whose light lies well inside the disc: a bright and a dim
/// half and a few black texels.
struct TexturedWorld : EnviroWorld {
    explicit TexturedWorld(const Dir& towards = normalize(Dir(0.5f, -0.3f, 0.8f)), bool black = false) {
        Sun& sun = world.scene.sun;
        sun.active = true;
        sun.textured = true;
        sun.dirTo = towards;
        sun.sizeMult = 10.f;
        sun.texture.resize(16, 16);
        for (int x = 0; x < 16; ++x) {
            for (int y = 0; y < 16; ++y) {
                const float dx = (float(x) + 0.5f) / 8.f - 1.f;
                const float dy = (float(y) + 0.5f) / 8.f - 1.f;
                const bool inside = dx * dx + dy * dy < 0.6f && (x + y) % 7 != 0;
                const float level = black || !inside ? 0.f : (x < 8 ? 1000.f : 250.f) + 10.f * float(y);
                sun.texture(x, y) = Rgb(level, level, level);
            }
        }
    }
};

TEST(TexturedSunTest, DrawnDirectionsFollowTheTexture) {
    TexturedWorld w;
    const auto light = w.light<TexturedSunSampler>();
    const TexturedSunSampler& sun = light->sampler();
    EXPECT_TRUE(light->isSun);
    EXPECT_GT(sun.discMean(), 0.f);
    EXPECT_NEAR(light->selectionPower(), sun.irradiance(), 1e-4f * sun.irradiance());

    std::vector<double> observed(256, 0.0);
    double worstPdf = 0.0;
    BatchArrays arrays(Pos(0.f, 0.f, 0.f), Dir(0.f, 0.f, 1.f), LightSampleBatch::NO_SURFACE);
    std::mt19937 rng(12);
    int kept = 0;
    for (int b = 0; b < 1000; ++b) {
        arrays.draw(rng, 64);
        const int n = light->sampleIllumination(arrays.batch, 64);
        for (int k = 0; k < n; ++k) {
            const Dir d = normalize(arrays.batch.position - arrays.points[k]);
            int i;
            int j;
            sun.texelOf(d, i, j);
            observed[std::size_t(i) * 16 + std::size_t(j)] += 1.0;
            const Rgb seen = light->radianceForRay(0.5f, Ray(Pos(), d), 0.f);
            worstPdf = std::max(worstPdf,
                                std::fabs(double(seen[3]) - arrays.radiance[k][3]) / arrays.radiance[k][3]);
            EXPECT_NEAR(seen.r(), arrays.radiance[k].r(), 1e-3f * arrays.radiance[k].r());
            ++kept;
        }
    }
    EXPECT_EQ(kept, 64000);
    EXPECT_LT(worstPdf, 1e-4);
    // Texels of the same size: counts in proportion to their luminance.
    std::vector<double> expected(256, 0.0);
    double total = 0.0;
    const Sun& record = w.world.scene.sun;
    for (int x = 0; x < 16; ++x) {
        for (int y = 0; y < 16; ++y) {
            expected[std::size_t(x) * 16 + std::size_t(y)] = record.texture(x, y).r();
            total += record.texture(x, y).r();
        }
    }
    for (double& e : expected) {
        e *= double(kept) / total;
    }
    const Testing::ChiSquareResult chi = Testing::chiSquare(observed, expected);
    EXPECT_GT(chi.pValue, 1e-3) << chi.statistic << " dof " << chi.degreesOfFreedom;
}

TEST(TexturedSunTest, BlackTexturesAndASunAtTheZenithStayFinite) {
    TexturedWorld dark(normalize(Dir(0.5f, -0.3f, 0.8f)), true);
    const auto none = dark.light<TexturedSunSampler>();
    EXPECT_EQ(none->power(), 0.f);
    BatchArrays arrays(Pos(0.f, 0.f, 0.f), Dir(0.f, 0.f, 1.f), LightSampleBatch::NO_SURFACE);
    std::mt19937 rng(13);
    arrays.draw(rng, 64);
    EXPECT_EQ(none->sampleIllumination(arrays.batch, 64), 0);

    TexturedWorld zenith(Dir(0.f, 0.f, 1.f));
    const auto light = zenith.light<TexturedSunSampler>();
    EXPECT_TRUE(std::isfinite(light->power()));
    const int n = light->sampleIllumination(arrays.batch, 64);
    for (int k = 0; k < n; ++k) {
        EXPECT_TRUE(std::isfinite(arrays.radiance[k][3]));
        EXPECT_TRUE(std::isfinite(arrays.points[k].x()));
    }
    const Rgb seen = light->radianceForRay(0.5f, Ray(Pos(), Dir(0.f, 0.f, -1.f)), 0.f);
    EXPECT_TRUE(std::isfinite(seen.r()) && std::isfinite(seen[3]));
    // Mode 1 below the horizon: nothing; facing the sun: the full irradiance.
    EXPECT_EQ(light->irradianceForNormal(0.5f, Pos(), Dir(0.f, 0.f, -1.f), 1), -1.f);
    EXPECT_FLOAT_EQ(light->irradianceForNormal(0.5f, Pos(), Dir(0.f, 0.f, 1.f), 1),
                    light->sampler().irradiance());
}

} // namespace
} // namespace Velmix
