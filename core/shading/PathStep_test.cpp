/*
 * Builds small scenes whose answer is known in closed form, or can be rendered in two ways, and
 * checks that tracing camera rays gives that answer. A test fills a PathWorld with settings,
 * shapes and lights, calls build(), and only then makes camera rays and passes them to the
 * returned core. Noisy results are gathered in an Estimate and compared within about four standard
 * errors, while exact ones are read from the separate components of a ShadingResult. Samplers
 * start from fixed seeds, so a given ray sequence can be repeated when a check fails.
 */
#include "core/shading/PathTesting.h"

#include "base/geometry/ColorSpaces.h"
#include "core/api/LightShader.h"
#include "core/api/SettingIds.h"
#include "core/api/ShadowCatcherMtlData.h"
#include "core/shading/SceneTracer.h"
#include "core/scene/ShadingMath.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

namespace Velmix {
namespace {

using Testing::Estimate;
using Testing::PathWorld;
using ShadingMath::mean3;

/// Mean (over channels) of the total radiance of count camera rays.
Estimate traceCamera(PathWorld& world, ShadingCore& core, const Pos& origin, const Dir& direction, int count,
                     std::uint32_t seed = 1, float pathWeight = 1.f) {
    // The sampler lives for the whole call, so the rays are successive samples of one sequence and
    // the seed alone selects the sequence.
    SimplePixelSampler<Xorshift64StarRng> sampler(seed);
    Estimate estimate;
    for (int i = 0; i < count; ++i) {
        ShadeContext ctx = world.cameraRay(origin, direction, sampler);
        // This replaces the weight that cameraRay() gave the context. Tests use it to steer how
        // many events or continuations the core shades without altering the expected mean.
        ctx.pathWeight = pathWeight;
        ShadingResult result;
        core.traceNext(true, ctx, result, nullptr);
        estimate.add(result.total().average());
        // The sampler moves on only after the ray has been traced, because the context built from
        // it still draws numbers during traceNext().
        sampler.nextSample();
    }
    return estimate;
}

/// One camera ray's result.
ShadingResult traceOnce(PathWorld& world, ShadingCore& core, const Pos& origin, const Dir& direction,
                        std::uint32_t seed = 1) {
    SimplePixelSampler<Xorshift64StarRng> sampler(seed);
    ShadeContext ctx = world.cameraRay(origin, direction, sampler);
    ShadingResult result;
    // The low byte of the return value says whether the ray was accepted: 1 here, and 0 when an
    // include set refuses it. The other bits are masked off so that they cannot fail the check. A
    // ray that hits nothing also has to return 1.
    EXPECT_EQ(core.traceNext(true, ctx, result, nullptr) & 0xFF, 1u);
    return result;
}

void expectAgree(const Estimate& a, const Estimate& b, const char* what) {
    // The error of a difference of two independent means is the root of the summed squares: errors
    // of 0.003 and 0.004 give 0.005, so the means may differ by 0.02. The extra 1e-4 leaves room
    // for rounding when both estimates have almost no variance.
    const double tolerance = 4.0 * std::sqrt(a.standardError() * a.standardError() + b.standardError() * b.standardError());
    EXPECT_NEAR(a.mean(), b.mean(), tolerance + 1e-4) << what;
}

SharedPtr<Abstract::Material> diffuse(float albedo, float opacity = 1.f) {
    return Testing::nativeMaterial(Testing::diffuseData(albedo, opacity));
}

// A sphere is convex, so light leaving its outer surface cannot strike it again. Every
// continuation reaches the environment of radiance 1, and the visible radiance is the albedo
// itself after one bounce.
TEST(PathStep, FurnaceSphereSeenFromOutsideReflectsItsAlbedo) {
    for (float albedo : {1.f, 0.5f}) {
        PathWorld world;
        world.sphere(Pos(0.f, 0.f, 0.f), 1.f, diffuse(albedo));
        world.environment(Rgb(1.f, 1.f, 1.f));
        ShadingCore& core = world.build();
        // The expected value comes from the colours the built surface reports, not from the albedo
        // passed in, so any conversion on the way into the material affects both sides alike. The
        // probe needs a built world.
        const Testing::SurfaceColours colours = Testing::probeSurface(world, Pos(0.f, 0.f, 5.f), Dir(0.f, 0.f, -1.f));
        const Estimate e = traceCamera(world, core, Pos(0.f, 0.f, 5.f), Dir(0.f, 0.f, -1.f), 2000);
        EXPECT_NEAR(e.mean(), mean3(colours.albedo), 4.0 * e.standardError() + 1e-3) << albedo;
    }
}

TEST(PathStep, FurnaceInsideAHalfOpenSphereSumsTheInterreflections) {
    // The camera inside a closed sphere whose wall lets a fraction t of the light straight
    // through, in an environment of radiance 1: the wall's radiance is L = a ((1 - t) L + t), the
    // geometric series a t / (1 - a (1 - t)), and the camera sees (1 - t) L + t: 1 for a white
    // wall, whatever the depth the series needs.
    struct Case {
        float albedo;
        float opacity;
    };
    for (const Case& c : {Case{1.f, 0.9f}, Case{0.5f, 0.9f}, Case{0.5f, 0.5f}}) {
        PathWorld world;
        // With a white wall of opacity 0.9, each bounce keeps 0.9 of the energy. After 100 bounces
        // 0.9^100, about 0.00003, is left, far below the 2e-3 margin. A low depth limit would cut
        // the series short and darken the mean.
        world.settings.set(Setting::SHADING_MAX_RAY_DEPTH, PropertyValue(100));
        world.sphere(Pos(0.f, 0.f, 0.f), 1.f, diffuse(c.albedo, c.opacity));
        world.environment(Rgb(1.f, 1.f, 1.f));
        ShadingCore& core = world.build();
        // An eye off the centre and a slanted view keep the test from depending on rays that meet
        // the wall head-on.
        const Pos eye(0.f, 0.f, 0.2f);
        const Dir view(0.3f, 0.1f, -1.f);
        // With an albedo of exactly 0.5 and opacity 0.9, t is 0.1: L = 0.05 / 0.55 = 0.091 and the
        // camera sees 0.9 * 0.091 + 0.1 = 0.18. At opacity 0.5, L = 0.25 / 0.75 = 0.333 and the
        // camera sees 0.667.
        const float expected = Testing::insideSphereRadiance(Testing::probeSurface(world, eye, view));
        const Estimate e = traceCamera(world, core, eye, view, 4000);
        EXPECT_NEAR(e.mean(), expected, 4.0 * e.standardError() + 2e-3) << c.albedo << " " << c.opacity;
        if (c.albedo == 1.f) {
            // The white wall is also held against the plain number 1, which does not pass through
            // probeSurface() or insideSphereRadiance(). An error shared by those helpers and the
            // core would show here.
            EXPECT_NEAR(e.mean(), 1.0, 0.05);
        }
    }
}

/// A glossy floor that mirrors a small bright sphere light towards the camera.
struct GlossyScene {
    explicit GlossyScene(int samplingMode) {
        // The mode goes into the settings before build(), which the callers run later, so each
        // mode needs a scene of its own.
        world.settings.set(Setting::LIGHTS_SAMPLING_MODE, PropertyValue(samplingMode));
        NativeMtlData floor = Testing::diffuseData(0.3f);
        floor.reflect.color = ColorOrMap(Rgb(0.6f, 0.6f, 0.6f), nullptr);
        floor.reflect.glossiness = NativeMtlData::scalar(0.7f);
        // At an index of 50 the Fresnel reflectance at normal incidence is (49 / 51)^2, about
        // 0.92, so the reflection stays strong even for steep views.
        floor.reflect.ior = NativeMtlData::scalar(50.f);
        world.floor(-10.f, -10.f, 10.f, 10.f, 0.f, Testing::nativeMaterial(floor));
        // The camera ray of render() meets the floor at the origin and mirrors from (0, 2, -1) to
        // (0, 2, 1), which points straight at the centre of this light. Moving the light or the
        // camera alone loses the highlight.
        world.sphereLight(Pos(0.f, 2.f, 1.f), 0.25f, Rgb(40.f, 40.f, 40.f));
    }
    Estimate render(int count) {
        ShadingCore& core = world.build();
        // The seed is the same for each mode, so the runs differ in the sampling mode alone.
        return traceCamera(world, core, Pos(0.f, -2.f, 1.f), Dir(0.f, 2.f, -1.f), count, 11);
    }
    // The world is held by value, so the core that build() returns by reference can be used while
    // the scene is alive. It stays public because a test below reaches into its session.
    PathWorld world;
};

TEST(PathStep, SamplingModesConvergeToTheSameMean) {
    Estimate modes[3];
    for (int mode = 0; mode < 3; ++mode) {
        GlossyScene scene(mode);
        modes[mode] = scene.render(6000);
        // Three black images would agree with each other, so each mode must first show that it
        // found the light.
        EXPECT_GT(modes[mode].mean(), 0.1) << mode;
    }
    // Modes 0 and 1 are each compared with mode 2, which combines both strategies, so one faulty
    // strategy is named by the message of its own comparison.
    expectAgree(modes[0], modes[2], "lights only against MIS");
    expectAgree(modes[1], modes[2], "BSDF only against MIS");
    // Multiple importance sampling is about as steady as the better single strategy.
    EXPECT_LT(modes[2].standardError(), 1.5 * std::min(modes[0].standardError(), modes[1].standardError()));
}

/// Counts the light-sampling calls of the uniform solver.
class CountingSolver final : public Abstract::DirectLightingSolver {
public:
    bool build(ArrayView<const LightEntry> list) override { return inner.build(list); }
    // Forwarded without being counted: asking how likely a light was to be picked is not a light
    // sample, and mode 1 may do so and still pass the check for zero calls.
    float pickProbability(float t, const Pos& p, const Dir& n, int m, const Abstract::Light& l,
                          LightEstimateCache& c) const override {
        return inner.pickProbability(t, p, n, m, l, c);
    }
    int sampleLights(const LightSampleBatch& batch, int count, LightEstimateCache& cache) const override {
        // The method is const, so the counter has to be mutable, and being atomic it stays correct
        // if calls come from several threads.
        calls.fetch_add(1);
        return inner.sampleLights(batch, count, cache);
    }
    Testing::UniformLightSolver inner;
    mutable std::atomic<int> calls{0};
};

TEST(PathStep, BsdfOnlyModeTakesNoLightSamples) {
    for (int mode : {0, 1, 2}) {
        GlossyScene scene(mode);
        ShadingCore& core = scene.world.build();
        // The plain pointer is kept only to read the counter. The reset() below hands the solver
        // over to the lighting core, so it must not be deleted here.
        auto* solver = new CountingSolver();
        DirectLightingCore& lighting = scene.world.session.directLighting();
        // The new solver needs its own build() over the session's lights before it replaces the
        // old one. This comes after world.build(), since it reads the light list of the built
        // session.
        solver->build(ArrayView<const LightEntry>(lighting.lights.data(), lighting.lights.size()));
        lighting.solver.reset(solver);
        traceOnce(scene.world, core, Pos(0.f, -2.f, 1.f), Dir(0.f, 2.f, -1.f));
        if (mode == 1) {
            EXPECT_EQ(solver->calls.load(), 0);
        } else {
            EXPECT_GT(solver->calls.load(), 0) << mode;
        }
    }
}

TEST(PathStep, ARayThatHitsNothingSeesTheEnvironment) {
    PathWorld world;
    world.environment(Rgb(0.2f, 0.4f, 0.6f));
    ShadingCore& core = world.build();
    const ShadingResult r = traceOnce(world, core, Pos(0.f, 0.f, 0.f), Dir(0.f, 1.f, 0.f));
    EXPECT_FLOAT_EQ(r.lightEmission[0], 0.2f);
    EXPECT_FLOAT_EQ(r.lightEmission[2], 0.6f);
    // Nothing stood in the way, so transparency is full even though the environment gave light.
    // The light is booked as lightEmission only; the zero checks below catch it being counted a
    // second time.
    EXPECT_FLOAT_EQ(r.transparency, 1.f);
    EXPECT_EQ(r.otherEmission.average(), 0.f);
    EXPECT_EQ(r.gathered().average(), 0.f);
}

TEST(PathStep, TheDepthLimitAddsTheExitColour) {
    PathWorld world;
    world.settings.set(Setting::SHADING_MAX_RAY_DEPTH, PropertyValue(1));
    world.settings.set(Setting::SHADING_EXIT_COLOR, PropertyValue(1.f, 1.f, 1.f));
    world.sphere(Pos(0.f, 0.f, 0.f), 1.f, diffuse(0.5f));
    ShadingCore& core = world.build();
    // The comparison uses the colour held by the built core, not the literal 1 from the settings,
    // so the test does not depend on how the setting is converted.
    const Float4 exit = core.exitColor;
    const Pos eye(0.f, 0.f, 0.2f);
    const Dir view(0.f, 0.f, -1.f);
    const Testing::SurfaceColours colours = Testing::probeSurface(world, eye, view);

    // A ray at the limit adds the exit colour and shades nothing.
    SimplePixelSampler<Xorshift64StarRng> sampler(3);
    ShadeContext deep = world.cameraRay(eye, view, sampler);
    // Depth 1 equals the limit of 1, so the limit is inclusive: the ray is stopped although it
    // would hit the wall.
    deep.depth = 1;
    ShadingResult r;
    core.traceNext(true, deep, r, nullptr);
    EXPECT_FLOAT_EQ(r.otherEmission[0], exit[0]);
    EXPECT_FLOAT_EQ(r.otherEmission[2], exit[2]);
    EXPECT_EQ(r.gathered().average(), 0.f);

    // The camera ray is shaded; its continuations stop at the limit with the exit colour.
    Estimate indirect;
    for (int i = 0; i < 200; ++i) {
        ShadeContext ctx = world.cameraRay(eye, view, sampler);
        ShadingResult s;
        core.traceNext(true, ctx, s, nullptr);
        // The wall is opaque and closed and the world has no lights, so each continuation hits the
        // wall at the limit and brings back exactly the exit colour. The diffuse indirect part
        // therefore averages albedo times exit colour.
        indirect.add(s.indirect[ShadingResult::DIFFUSE].average());
        // Exit colour that arrives through a continuation belongs to the indirect part. It must
        // not also appear as emission of the camera ray's own result.
        EXPECT_EQ(s.otherEmission.average(), 0.f);
        sampler.nextSample();
    }
    EXPECT_NEAR(indirect.mean(), mean3(colours.albedo * exit), 4.0 * indirect.standardError() + 1e-3);
}

TEST(PathStep, AFullyTransparentSurfaceIsPassedAndNotShaded) {
    PathWorld world;
    NativeMtlData glow = Testing::diffuseData(1.f, 0.f);
    // The emission serves as a marker: at opacity 0 a shaded surface would leave a trace of the 5
    // in otherEmission, while a passed one leaves nothing and lets the environment through at its
    // full value of 1.
    glow.emission.color = ColorOrMap(Rgb(5.f, 5.f, 5.f), nullptr);
    glow.emission.disableSampling = true;
    world.floor(-1.f, -1.f, 1.f, 1.f, 0.f, Testing::nativeMaterial(glow));
    world.environment(Rgb(1.f, 1.f, 1.f));
    ShadingCore& core = world.build();
    const ShadingResult r = traceOnce(world, core, Pos(0.f, 0.f, 1.f), Dir(0.f, 0.f, -1.f));
    EXPECT_EQ(r.otherEmission.average(), 0.f);
    EXPECT_FLOAT_EQ(r.lightEmission[1], 1.f);
    EXPECT_FLOAT_EQ(r.transparency, 1.f);
}

TEST(PathStep, AlphaModesOverrideTheTransparency) {
    struct Case {
        int alphaMode;
        float opacity;
        float expected;
    };
    // Each opacity would give a different answer without the override: 0.3 alone means a
    // transparency near 0.7, but mode 1 forces 0, and opacity 1 alone means 0, but mode 2 forces
    // 1.
    for (const Case& c : {Case{1, 0.3f, 0.f}, Case{2, 1.f, 1.f}}) {
        PathWorld world;
        NativeMtlData data = Testing::diffuseData(0.5f, c.opacity);
        data.alphaMode = c.alphaMode;
        world.floor(-1.f, -1.f, 1.f, 1.f, 0.f, Testing::nativeMaterial(data));
        world.environment(Rgb(1.f, 1.f, 1.f));
        ShadingCore& core = world.build();
        const ShadingResult r = traceOnce(world, core, Pos(0.1f, -0.3f, 1.f), Dir(0.f, 0.f, -1.f));
        EXPECT_FLOAT_EQ(r.transparency, c.expected) << c.alphaMode;
    }
    PathWorld world;
    world.floor(-1.f, -1.f, 1.f, 1.f, 0.f, diffuse(0.5f, 0.3f));
    ShadingCore& core = world.build();
    const ShadingResult r = traceOnce(world, core, Pos(0.1f, -0.3f, 1.f), Dir(0.f, 0.f, -1.f));
    // Without an alpha mode the opacity of 0.3 counts, giving about 0.7. The bound of 0.6 tells
    // this apart from the forced 0 above.
    EXPECT_GT(r.transparency, 0.6f);
}

TEST(PathStep, PickingOneEventAgreesWithShadingThemAll) {
    // A half-transparent sphere over a floor in a scattering medium: several surface and
    // medium events per ray.
    PathWorld world;
    world.settings.set(Setting::SHADING_GI_TO_AA_RATIO, PropertyValue(4));
    world.sphere(Pos(0.f, 0.f, 1.f), 0.8f, diffuse(0.7f, 0.5f));
    world.floor(-5.f, -5.f, 5.f, 5.f, 0.f, diffuse(0.5f));
    NativeMtlData fog;
    fog.volume.attenuationColor = ColorOrMap(Rgb(0.5f, 0.6f, 0.7f), nullptr);
    fog.volume.attenuationDist = 4.f;
    fog.volume.scatteringAlbedo = ColorOrMap(Rgb(0.8f, 0.8f, 0.8f), nullptr);
    world.scene.setGlobalMedium(fog.createMaterial());
    world.environment(Rgb(1.f, 1.f, 1.f));
    world.sphereLight(Pos(2.f, 0.f, 3.f), 0.3f, Rgb(20.f, 20.f, 20.f));
    ShadingCore& core = world.build();
    // The view ray passes the sphere's axis at height 0.7, so it crosses both walls, and then
    // meets the floor at y = 3.5. The path weight of 1 selects shading all events and 0.05 selects
    // picking one. Different seeds keep the two noise patterns independent, as the tolerance of
    // expectAgree() assumes.
    const Estimate all = traceCamera(world, core, Pos(0.f, -4.f, 1.5f), Dir(0.f, 4.f, -0.8f), 3000, 5, 1.f);
    const Estimate one = traceCamera(world, core, Pos(0.f, -4.f, 1.5f), Dir(0.f, 4.f, -0.8f), 3000, 6, 0.05f);
    EXPECT_GT(all.mean(), 0.01);
    expectAgree(all, one, "pick one against shade all");
}

TEST(PathStep, SpecularContinuationsAreUnbiasedWhenSplitOrRouletted) {
    // A mirror floor reflecting a lit diffuse sphere; a path weight of 0.5 with a GI ratio of 1
    // gives the specular estimator d below 1: one continuation, shaded with probability d.
    PathWorld world;
    world.settings.set(Setting::SHADING_GI_TO_AA_RATIO, PropertyValue(1));
    NativeMtlData mirror;
    mirror.reflect.color = ColorOrMap(Rgb(0.9f, 0.9f, 0.9f), nullptr);
    mirror.reflect.ior = NativeMtlData::scalar(50.f);
    world.floor(-10.f, -10.f, 10.f, 10.f, 0.f, Testing::nativeMaterial(mirror));
    world.sphere(Pos(0.f, 0.f, 1.5f), 0.7f, diffuse(0.8f));
    world.environment(Rgb(1.f, 0.5f, 0.25f));
    ShadingCore& core = world.build();
    const Pos eye(0.f, -3.f, 0.5f);
    const Dir view(0.f, 3.f, -0.5f);
    // Only the weight and the seed differ between the two runs: 0.5 puts d below 1 and 4 puts it
    // at 1 or above. Dropping a continuation must be made up for by weighting the survivors, or
    // this mean falls below the split one.
    const Estimate rouletted = traceCamera(world, core, eye, view, 4000, 8, 0.5f);
    const Estimate split = traceCamera(world, core, eye, view, 4000, 9, 4.f);
    EXPECT_GT(split.mean(), 0.1);
    expectAgree(rouletted, split, "d < 1 against d >= 1");
}

TEST(PathStep, TheIncludeSetDecidesFromTheFirstVisibleSurface) {
    PathWorld world;
    NativeMtlData hidden = Testing::diffuseData(0.5f, 0.f);
    // Node 7 lies above node 1, is fully transparent and is hidden from masks, so it must not be
    // the surface that decides.
    hidden.visibleInMasks = false;
    world.floor(-1.f, -1.f, 1.f, 1.f, 1.f, Testing::nativeMaterial(hidden), 7);
    world.floor(-1.f, -1.f, 1.f, 1.f, 0.f, diffuse(0.5f), 1);
    world.floor(2.f, -1.f, 4.f, 1.f, 0.f, diffuse(0.5f), 2);
    world.environment(Rgb(1.f, 1.f, 1.f));
    ShadingCore& core = world.build();
    const auto listOf = [](std::uint64_t value, bool include) {
        ExcludedList list;
        // The small number stands in for a node address and is only compared, never followed. It
        // matches the node number given as the last argument of floor().
        list.nodes.insert(reinterpret_cast<const void*>(std::uintptr_t(value)));
        list.included = include;
        return list;
    };
    struct Case {
        float x;
        std::uint64_t listed;
        bool include;
        std::uint64_t accepted;
    };
    // At x = 0 the deciding surface is node 1, at x = 3 it is node 2. Listing 7 as included
    // refuses the ray at x = 0, since the hidden floor is skipped and node 1 is not listed;
    // listing 1 accepts the same ray through that floor.
    for (const Case& c : {Case{0.f, 2, true, 0}, Case{3.f, 2, true, 1}, Case{0.f, 1, false, 0},
                          Case{3.f, 1, false, 1}, Case{0.f, 7, true, 0}, Case{0.f, 1, true, 1}}) {
        const ExcludedList list = listOf(c.listed, c.include);
        SimplePixelSampler<Xorshift64StarRng> sampler(2);
        ShadeContext ctx = world.cameraRay(Pos(c.x, 0.f, 2.f), Dir(0.f, 0.f, -1.f), sampler);
        ShadingResult r;
        EXPECT_EQ(core.traceNext(true, ctx, r, &list) & 0xFF, c.accepted) << c.x << " " << c.listed;
        // A refused ray must leave the result empty. Transparency is 0 as well, so the pixel does
        // not pass for a view of the environment.
        if (c.accepted == 0) {
            EXPECT_EQ(r.total().average(), 0.f);
            EXPECT_EQ(r.transparency, 0.f);
        }
    }
}

TEST(PathStep, TheClampLimitsWhatAContinuationBrings) {
    // A floor lit only by a bright emissive ceiling seen through its continuations.
    const auto render = [](float maxIntensity) {
        PathWorld world;
        world.settings.set(Setting::SHADING_MAX_SAMPLE_INTENSITY, PropertyValue(maxIntensity));
        NativeMtlData ceiling = Testing::diffuseData(0.f);
        ceiling.emission.color = ColorOrMap(Rgb(20.f, 20.f, 20.f), nullptr);
        // With sampling disabled the ceiling's light arrives through the floor's continuations,
        // which is the path the clamp acts on.
        ceiling.emission.disableSampling = true;
        world.floor(-50.f, -50.f, 50.f, 50.f, 2.f, Testing::nativeMaterial(ceiling));
        world.floor(-50.f, -50.f, 50.f, 50.f, 0.f, diffuse(0.5f));
        ShadingCore& core = world.build();
        SimplePixelSampler<Xorshift64StarRng> sampler(4);
        Estimate e;
        for (int i = 0; i < 300; ++i) {
            ShadeContext ctx = world.cameraRay(Pos(0.f, 0.f, 1.f), Dir(0.f, 0.1f, -1.f), sampler);
            ShadingResult r;
            core.traceNext(true, ctx, r, nullptr);
            // Only the diffuse indirect part is gathered, so light reaching the result by another
            // route cannot blur the effect of the clamp.
            e.add(r.indirect[ShadingResult::DIFFUSE].average());
            sampler.nextSample();
        }
        return e.mean();
    };
    const double clamped = render(0.5f);
    const double free = render(0.f);
    // A continuation limited to 0.5 and scaled by the floor's albedo of 0.5 brings at most 0.25;
    // the factor 1.05 allows 5 percent on top.
    EXPECT_LE(clamped, 0.5 * 0.5 * 1.05);
    // A maximum of 0 means no limit. The ceiling covers nearly the whole hemisphere, so the free
    // value is near 20 * 0.5 = 10, and 5 is a cautious lower bound.
    EXPECT_GT(free, 5.0);
}

TEST(PathStep, OccludedLightFillsTheShadowsComponent) {
    for (bool occluded : {false, true}) {
        PathWorld world;
        world.floor(-10.f, -10.f, 10.f, 10.f, 0.f, diffuse(0.5f));
        if (occluded) {
            // The blocker lies between the light at height 3 and the shaded origin. Lines from the
            // origin to the light cross height 1 within about 0.07 of the centre, so the light is
            // wholly hidden. The camera looks in from below the blocker's height and still sees
            // the floor.
            world.floor(-1.f, -1.f, 1.f, 1.f, 1.f, diffuse(0.5f));
        }
        world.sphereLight(Pos(0.f, 0.f, 3.f), 0.2f, Rgb(30.f, 30.f, 30.f));
        ShadingCore& core = world.build();
        const ShadingResult r = traceOnce(world, core, Pos(0.2f, -2.f, 0.5f), Dir(-0.2f, 2.f, -0.5f));
        if (occluded) {
            // Blocked light is not simply dropped: what direct would have received is recorded in
            // shadows, so the two components swap roles between the two cases.
            EXPECT_GT(r.shadows.average(), 0.03f);
            EXPECT_NEAR(r.direct[ShadingResult::DIFFUSE].average(), 0.f, 0.05f);
        } else {
            EXPECT_EQ(r.shadows.average(), 0.f);
            EXPECT_GT(r.direct[ShadingResult::DIFFUSE].average(), 0.03f);
        }
    }
}

/// A shadow catcher on the floor under an occluding sphere, in an environment of radiance 1.
TEST(PathStep, ShadowCatcherShowsTheShareOfLightThatReachesIt) {
    for (std::uint8_t mode : {ShadowCatcherMtlData::FINAL, ShadowCatcherMtlData::COMPOSITE}) {
        PathWorld world;
        ShadowCatcherMtlData catcher;
        catcher.shadingMode = mode;
        catcher.projectionMode = ShadowCatcherMtlData::NONE;
        catcher.emission = ColorOrMap(Rgb(0.6f, 0.6f, 0.6f), nullptr);
        world.floor(-20.f, -20.f, 20.f, 20.f, 0.f, catcher.createMaterial().dynamicCast<Abstract::Material>());
        world.sphere(Pos(0.f, 0.f, 0.6f), 0.5f, diffuse(0.5f));
        world.environment(Rgb(1.f, 1.f, 1.f));
        ShadingCore& core = world.build();
        Estimate open;
        Estimate shadowed;
        SimplePixelSampler<Xorshift64StarRng> sampler(21);
        for (int i = 0; i < 200; ++i) {
            for (const Pos& target : {Pos(8.f, 0.f, 0.f), Pos(0.f, 0.f, 0.f)}) {
                // Seen from straight above, past the sphere for the shadowed point.
                const Pos eye = target + Dir(0.01f, 0.6f, 3.f);
                ShadeContext ctx = world.cameraRay(eye, target - eye, sampler);
                ShadingResult r;
                core.traceNext(true, ctx, r, nullptr);
                // The two modes report through different components: COMPOSITE writes its answer
                // into transparency and must leave otherEmission at zero, while FINAL shows the
                // catcher's emission colour.
                const float value = mode == ShadowCatcherMtlData::COMPOSITE ? r.transparency : r.otherEmission.average();
                (target[0] > 1.f ? open : shadowed).add(value);
                if (mode == ShadowCatcherMtlData::COMPOSITE) {
                    EXPECT_EQ(r.otherEmission.average(), 0.f);
                }
            }
            sampler.nextSample();
        }
        const double full = mode == ShadowCatcherMtlData::COMPOSITE ? 1.0 : 0.6 * 1.087;
        // The margin is relative, since full is 1 in one mode and about 0.65 in the other: 8
        // percent is 0.08 and 0.052.
        EXPECT_NEAR(open.mean(), full, 0.08 * full) << int(mode);
        EXPECT_LT(shadowed.mean(), 0.8 * open.mean()) << int(mode);
    }
}

TEST(PathStep, ABlackShadowCatcherGivesFiniteResults) {
    // No diffuse and no reflection colour: the catcher's blend of the two shadow ratios has no
    // weights.
    PathWorld world;
    NativeMtlData data = Testing::diffuseData(0.f);
    // Translucency gives the surface something to scatter while the two colours that weight the
    // blend stay black. Dividing by their sum would be 0 / 0 and give NaN.
    data.translucency.color = ColorOrMap(Rgb(0.5f, 0.5f, 0.5f), nullptr);
    data.translucency.level = NativeMtlData::scalar(1.f);
    const SharedPtr<Abstract::Material> catcher = Testing::nativeMaterial(data);
    // The mode is set on the finished material before it goes into the world, so that build() sees
    // it.
    catcher->properties.shadowCatcherMode = 1;
    world.floor(-5.f, -5.f, 5.f, 5.f, 0.f, catcher);
    world.sphere(Pos(0.f, 0.f, 0.6f), 0.5f, diffuse(0.5f));
    world.environment(Rgb(1.f, 1.f, 1.f));
    ShadingCore& core = world.build();
    for (std::uint32_t seed = 1; seed < 50; ++seed) {
        // The ray passes about 0.54 from the sphere's centre, just clear of its radius of 0.5, and
        // meets the catcher at the origin, in the sphere's shadow.
        const ShadingResult r = traceOnce(world, core, Pos(0.3f, -2.f, 1.f), Dir(-0.3f, 2.f, -1.f), seed);
        // A NaN in one channel carries into the average, so one check is enough. ASSERT stops at
        // the first bad seed and prints it, and 49 seeds are tried because a bad value may need a
        // particular random choice.
        ASSERT_TRUE(std::isfinite(r.total().average())) << seed;
        ASSERT_TRUE(std::isfinite(r.transparency));
    }
}

/// A host light shader with a fixed light and transmission.
class FixedLightShader final : public Abstract::LightShader {
public:
    void illuminate(const IShadeContext&, Rgb (&light)[4], Rgb& transmission) const override {
        // Only slots 0 and 2 are written; the test finds them again as the DIFFUSE and REFLECT
        // parts of the direct light.
        light[0] = Rgb(1.f, 1.f, 1.f);
        light[2] = Rgb(0.5f, 0.5f, 0.5f);
        transmission = Rgb(t, t, t, 1.f);
    }
    float t = 1.f;
};

TEST(PathStep, LightShadersLightTheInstancesTheirListsAllow) {
    struct Case {
        std::uint64_t listed;
        bool include;
        float transmission;
        float direct;
        float shadow;
    };
    // The floor is node 5. Including 5 lights it, while including 6 or excluding 5 leaves it
    // without light and without shadow. Excluding 6 allows the shader, but a transmission of 0
    // moves all its light, 1 + 0.5 = 1.5, into shadows.
    for (const Case& c : {Case{5, true, 1.f, 1.f, 0.f}, Case{6, true, 1.f, 0.f, 0.f}, Case{5, false, 1.f, 0.f, 0.f},
                          Case{6, false, 0.f, 0.f, 1.5f}}) {
        PathWorld world;
        world.floor(-1.f, -1.f, 1.f, 1.f, 0.f, diffuse(0.5f), 5);
        ShadingCore& core = world.build();
        FixedLightShader shader;
        shader.t = c.transmission;
        DirectLightingCore::LightShaderEntry entry;
        entry.shader = &shader;
        entry.links.nodes.insert(reinterpret_cast<const void*>(std::uintptr_t(c.listed)));
        entry.links.included = c.include;
        world.session.directLighting().lightShaders.push(entry);
        SimplePixelSampler<Xorshift64StarRng> sampler(1);
        ShadeContext ctx = world.cameraRay(Pos(0.f, 0.f, 1.f), Dir(0.f, 0.f, -1.f), sampler);
        // The contributions are requested directly and not through traceNext(), so the context
        // must first be given its hit, which tells the core which instance to check against the
        // list.
        world.session.tracer().intersect(ctx);
        ShadingResult r;
        core.addLightShaderContributions(ctx, r);
        // The expected value is 1 although the floor's albedo is 0.5: the shader's light is added
        // as it is, not multiplied by the surface colour.
        EXPECT_FLOAT_EQ(r.direct[ShadingResult::DIFFUSE].average(), c.direct) << c.listed << c.include;
        EXPECT_FLOAT_EQ(r.direct[ShadingResult::REFLECT].average(), 0.5f * c.direct);
        EXPECT_FLOAT_EQ(r.shadows.average(), c.shadow);
        // The entry points to a shader on the stack, which is destroyed before the world declared
        // above it. Clearing the list keeps the session from holding a dangling pointer while the
        // world is torn down.
        world.session.directLighting().lightShaders.clear();
    }
}

} // namespace
} // namespace Velmix
