/*
 * Renders small scenes through ShadingCore::traceNext and checks the light that a medium scatters
 * and absorbs against known results. Each scene is a box whose extinction and albedo are set
 * directly by volume(), and render() averages many camera rays into an estimate with its standard
 * error. The checks cover energy conservation, exact absorption, finite results for extreme media
 * and the effect of single scattering. The last test covers the shuffle with which the estimator
 * decorrelates directions and distances.
 */
#include "core/api/SettingIds.h"
#include "core/shading/PathTesting.h"
#include "core/scene/ShadingMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Velmix {
namespace {

using Testing::Estimate;
using Testing::PathWorld;

SharedPtr<Abstract::Material> volume(const Rgb& extinction, const Rgb& albedo, float meanCosine = 0.f,
                                     bool singleScatter = false) {
    // The attenuation colour and distance are stand-by values for building the material. The
    // coefficients written to its properties below replace the result, so they must be set after
    // nativeMaterial.
    NativeMtlData data = Testing::diffuseData(0.f, 0.f);
    data.volume.attenuationColor = ColorOrMap(Rgb(0.5f, 0.5f, 0.5f), nullptr);
    data.volume.attenuationDist = 1.f;
    data.volume.meanCosine = meanCosine;
    data.volume.singleScatteringOnly = singleScatter;
    const SharedPtr<Abstract::Material> material = Testing::nativeMaterial(data);
    material->properties.attenuationCoefficient = extinction;
    material->properties.scatteringAlbedoWide = albedo;
    return material;
}

// Averages count camera rays. nextSample must follow each ray so that the next one draws new
// numbers, and a non-finite value is reported at once instead of vanishing in the mean.
Estimate render(PathWorld& world, ShadingCore& core, int count, const Pos& eye, const Dir& view, std::uint32_t seed = 1) {
    SimplePixelSampler<Xorshift64StarRng> sampler(seed);
    Estimate e;
    for (int i = 0; i < count; ++i) {
        ShadeContext ctx = world.cameraRay(eye, view, sampler);
        ShadingResult r;
        core.traceNext(true, ctx, r, nullptr);
        const float v = r.total().average();
        EXPECT_TRUE(std::isfinite(v));
        e.add(v);
        sampler.nextSample();
    }
    return e;
}

TEST(VolumetricMedia, WhiteScatteringFurnaceStaysAtOne) {
    // A white scattering box in an environment of radiance 1, for isotropic, forward and
    // backward scattering.
    for (float meanCosine : {0.f, 0.6f, -0.4f}) {
        PathWorld world;
        // With an albedo of 1 no light is lost at a scattering event, but a path cut off by the
        // depth limit loses its share. The high limit keeps that loss within the tolerance.
        world.settings.set(Setting::SHADING_MAX_RAY_DEPTH, PropertyValue(100));
        world.box(Pos(0.f, 0.f, 0.f), 1.f, volume(Rgb(2.f, 2.f, 2.f), Rgb(1.f, 1.f, 1.f), meanCosine));
        world.environment(Rgb(1.f, 1.f, 1.f));
        ShadingCore& core = world.build();
        const Estimate e = render(world, core, 1500, Pos(0.2f, 0.1f, 3.f), Dir(0.1f, 0.f, -1.f));
        // Four standard errors cover the noise; the extra 0.01 leaves room for the cut-off paths.
        EXPECT_NEAR(e.mean(), 1.0, 4.0 * e.standardError() + 0.01) << meanCosine;
    }
}

TEST(VolumetricMedia, AbsorbingMediumAttenuatesTheEnvironmentExactly) {
    PathWorld world;
    world.box(Pos(0.f, 0.f, 0.f), 1.f, volume(Rgb(0.7f, 0.5f, 0.3f), Rgb(0.f, 0.f, 0.f)));
    world.environment(Rgb(1.f, 1.f, 1.f));
    ShadingCore& core = world.build();
    SimplePixelSampler<Xorshift64StarRng> sampler(2);
    ShadeContext ctx = world.cameraRay(Pos(0.2f, 0.1f, 3.f), Dir(0.f, 0.f, -1.f), sampler);
    ShadingResult r;
    core.traceNext(true, ctx, r, nullptr);
    // The ray crosses the box from z = 1 to z = -1, a length of 2, so the channels keep exp(-0.7 *
    // 2) and exp(-0.3 * 2).
    EXPECT_NEAR(r.lightEmission[0], std::exp(-1.4f), 1e-4f);
    EXPECT_NEAR(r.lightEmission[2], std::exp(-0.6f), 1e-4f);
    // Exact zero is expected, because a medium with zero albedo makes scatterInMedium return
    // before it adds anything.
    EXPECT_EQ(r.volumetricDirect.average(), 0.f);
}

TEST(VolumetricMedia, ExtremeMediaGiveNoNaN) {
    // Anisotropy +1 and -1, a channel without extinction, single scattering, media too thin to
    // weigh any channel, in a lit scene.
    struct Case {
        Rgb extinction;
        Rgb albedo;
        float meanCosine;
        bool single;
    };
    const Case cases[] = {
        {Rgb(2.f, 2.f, 2.f), Rgb(0.9f, 0.9f, 0.9f), 1.f, false},
        {Rgb(2.f, 2.f, 2.f), Rgb(0.9f, 0.9f, 0.9f), -1.f, false},
        {Rgb(2.f, 0.f, 2.f), Rgb(0.9f, 0.f, 0.9f), 0.f, false},
        {Rgb(2.f, 0.f, 2.f), Rgb(0.9f, 0.9f, 0.9f), 0.4f, true},
        {Rgb(0.f, 0.f, 0.f), Rgb(0.f, 0.f, 0.f), 0.f, false},
        // So thin that no channel's weighted interaction counts: the scattering channels share
        // the choice equally.
        {Rgb(1e-14f, 1e-14f, 1e-14f), Rgb(0.9f, 0.f, 0.9f), 0.f, false},
        {Rgb(1e-30f, 2.f, 1e-30f), Rgb(0.9f, 0.f, 0.9f), 0.5f, false},
    };
    for (const Case& c : cases) {
        PathWorld world;
        world.box(Pos(0.f, 0.f, 0.f), 1.f, volume(c.extinction, c.albedo, c.meanCosine, c.single));
        world.floor(-5.f, -5.f, 5.f, 5.f, -1.2f, Testing::nativeMaterial(Testing::diffuseData(0.5f)));
        world.environment(Rgb(0.5f, 0.5f, 0.5f));
        world.sphereLight(Pos(2.f, 2.f, 2.f), 0.3f, Rgb(30.f, 30.f, 30.f));
        ShadingCore& core = world.build();
        // The low path weight shrinks the giToAaRatio * pathWeight term, which drives the sample
        // counts and the survival chance in the roulette.
        for (float pathWeight : {1.f, 0.01f}) {
            SimplePixelSampler<Xorshift64StarRng> sampler(3);
            for (int i = 0; i < 200; ++i) {
                ShadeContext ctx = world.cameraRay(Pos(0.f, 0.f, 3.f), Dir(0.1f, 0.05f, -1.f), sampler);
                ctx.pathWeight = pathWeight;
                ShadingResult r;
                core.traceNext(true, ctx, r, nullptr);
                ASSERT_TRUE(std::isfinite(r.total().average())) << c.meanCosine;
                // The volumetric parts are checked on their own as well, so a failure shows where
                // the bad value arose.
                ASSERT_TRUE(std::isfinite(r.volumetricDirect.average()) && std::isfinite(r.volumetricIndirect.average()));
                sampler.nextSample();
            }
        }
    }
}

TEST(VolumetricMedia, TheMediumScattersLightOfTheLightsTowardsTheRay) {
    // A thin scattering sphere beside a light, seen against a black background: all it shows is
    // scattered light, and a single-scattering medium shows less of it.
    double shown[2];
    for (int single = 0; single < 2; ++single) {
        PathWorld world;
        world.box(Pos(0.f, 0.f, 0.f), 1.f, volume(Rgb(1.f, 1.f, 1.f), Rgb(0.9f, 0.9f, 0.9f), 0.f, single == 1));
        world.sphereLight(Pos(0.f, 2.f, 0.f), 0.3f, Rgb(50.f, 50.f, 50.f));
        ShadingCore& core = world.build();
        // The ray runs at y = -0.2 while the light spans y = 1.7 to 2.3, so the camera does not
        // see the light itself.
        const Estimate e = render(world, core, 1000, Pos(0.f, -0.2f, 3.f), Dir(0.f, 0.f, -1.f));
        shown[single] = e.mean();
        EXPECT_GT(e.mean(), 0.01);
    }
    // Index 1 is the single-scattering medium. It lacks the light of further bounces, which can
    // only add to the image.
    EXPECT_LT(shown[1], shown[0]);
}

TEST(VolumetricMedia, ShufflePointersSwapsWithTheDrawnPositions) {
    float items[4] = {0.f, 1.f, 2.f, 3.f};
    // Each number picks a position in the whole array as int(r * 4), not just among the items
    // left: 0.99 gives 3, 0 gives 0, 0.6 gives 2 and 0.3 gives 1.
    const float r[4] = {0.99f, 0.f, 0.6f, 0.3f};
    shufflePointers(items, 4, r);
    // i = 0 <-> 3 gives 3 1 2 0; 1 <-> 0 gives 1 3 2 0; 2 stays; 3 <-> 1 gives 1 0 2 3.
    EXPECT_EQ(items[0], 1.f);
    EXPECT_EQ(items[1], 0.f);
    EXPECT_EQ(items[2], 2.f);
    EXPECT_EQ(items[3], 3.f);
}

} // namespace
} // namespace Velmix
