#include "core/shading/ParticleTracer.h"

#include "core/api/IStats.h"
#include "core/api/SettingIds.h"
#include "core/shading/PathTesting.h"
#include "core/scene/ShadingMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Velmix {
namespace {

using Testing::Estimate;
using Testing::PathWorld;
using ShadingMath::mean3;

/// The path-tracing vertex policy: emission picked up where a path hits an emitter or leaves
/// the scene, weighted by the throughput; and a record of what the kernel did.
struct PathTracingPolicy {
    ShadingCore* core = nullptr;
    Float4 radiance;
    int vertices = 0;
    int continuations = 0;
    int ends = 0;
    bool lastDelta = false;
    std::vector<Dir> directions;
    std::vector<std::uint32_t> rayTypes;
    std::vector<const ShadeContext*> addresses;
    std::vector<Float4> throughputs;

    void onVertex(PathState&, ShadeContext& c, const Float4& throughput) {
        ++vertices;
        directions.push_back(Dir(c.rayDirection.asFloat4() & xyzMask()));
        rayTypes.push_back(c.rayType);
        addresses.push_back(&c);
        throughputs.push_back(throughput);
        const Float4 emitted = c.primitive != nullptr ? core->evalHitLightEmission(c) : core->evalEnvironment(c, 0.f, true);
        radiance += throughput * emitted;
    }
    void onContinuation(PathState&, bool delta) {
        ++continuations;
        lastDelta = delta;
    }
    void onPathEnd(PathState&) { ++ends; }
};

/// Runs paths from one camera ray through the kernel.
struct KernelRun {
    KernelRun(PathWorld& w, const TracerConfig::Parameters& parameters)
        : world(w), core(w.session.shadingCore()), config(parameters, w.session, nullptr), path(config, 0) {
        policy.core = core;
    }

    void trace(Abstract::PixelSampler& sampler, const Pos& origin, const Dir& direction, Float4 throughput,
               std::uint32_t rayType = ShadeContext::RAY_DIRECT) {
        path.stack.resetToRoot();
        ShadeContext& root = path.stack.root();
        root.sampler = &sampler;
        root.rayOrigin = origin;
        root.rayDirection = normalize(direction);
        root.rayStart = 0.f;
        root.rayEnd = std::numeric_limits<float>::infinity();
        root.rayType = rayType;
        root.time = 0.5f;
        ParticleTracer<PathTracingPolicy>::tracePath(config, path, throughput, policy);
    }

    /// Mean over channels of the radiance of count paths.
    Estimate radiance(const Pos& origin, const Dir& direction, int count, std::uint32_t seed = 1) {
        SimplePixelSampler<Xorshift64StarRng> sampler(seed);
        Estimate e;
        for (int i = 0; i < count; ++i) {
            policy.radiance = Float4();
            trace(sampler, origin, direction, Float4(1.f, 1.f, 1.f, 1.f));
            e.add(mean3(policy.radiance));
            sampler.nextSample();
        }
        return e;
    }

    PathWorld& world;
    ShadingCore* core;
    TracerConfig config;
    PathState path;
    PathTracingPolicy policy;
};

/// Camera paths of at most `vertices` vertices: a path continues below depth vertices - 1.
TracerConfig::Parameters pathTracing(int vertices, bool surfaceOnly = true) {
    TracerConfig::Parameters p;
    p.maxDepth = vertices - 1;
    p.actOnMisses = true;
    p.surfaceOnly = surfaceOnly;
    return p;
}

SharedPtr<Abstract::Material> diffuse(float albedo, float opacity = 1.f) {
    return Testing::nativeMaterial(Testing::diffuseData(albedo, opacity));
}

/// A volume material: a boundary that light passes, enclosing a medium of the given extinction
/// and single-scattering albedo (set exactly, as the working space does not keep white white).
SharedPtr<Abstract::Material> volume(const Rgb& extinction, const Rgb& albedo, float meanCosine = 0.f,
                                     bool randomWalk = false, bool singleScatter = false) {
    NativeMtlData data = Testing::diffuseData(0.f, 0.f);
    data.volume.attenuationColor = ColorOrMap(Rgb(0.5f, 0.5f, 0.5f), nullptr);
    data.volume.attenuationDist = 1.f;
    data.volume.scatteringAlbedo = ColorOrMap(albedo, nullptr);
    data.volume.meanCosine = meanCosine;
    data.volume.sssMode = randomWalk;
    data.volume.singleScatteringOnly = singleScatter;
    const SharedPtr<Abstract::Material> material = Testing::nativeMaterial(data);
    material->properties.attenuationCoefficient = extinction;
    material->properties.scatteringAlbedoWide = albedo;
    return material;
}

TEST(ParticleTracer, FurnaceInsideAHalfOpenSphereSumsTheInterreflections) {
    for (float albedo : {1.f, 0.5f}) {
        PathWorld world;
        world.settings.set(Setting::SHADING_MAX_RAY_DEPTH, PropertyValue(100));
        world.sphere(Pos(0.f, 0.f, 0.f), 1.f, diffuse(albedo, 0.9f));
        world.environment(Rgb(1.f, 1.f, 1.f));
        world.build();
        const Pos eye(0.f, 0.f, 0.2f);
        const Dir view(0.3f, 0.1f, -1.f);
        const float expected = Testing::insideSphereRadiance(Testing::probeSurface(world, eye, view));
        KernelRun run(world, pathTracing(101));
        const Estimate e = run.radiance(eye, view, 100000);
        // Sphere hits of rays that start on the sphere carry a small error of their own.
        EXPECT_NEAR(e.mean(), expected, 4.0 * e.standardError() + 3e-3) << albedo;
    }
}

TEST(ParticleTracer, AZeroThroughputTracesNothingButEndsThePath) {
    PathWorld world;
    world.floor(-1.f, -1.f, 1.f, 1.f, 0.f, diffuse(0.5f));
    world.build();
    KernelRun run(world, pathTracing(10));
    Testing::ScriptedSampler sampler;
    const std::uint64_t rays = world.stats.getCounter(IStats::RAYS);
    run.trace(sampler, Pos(0.f, 0.f, 1.f), Dir(0.f, 0.f, -1.f), Float4(0.f, 0.f, 0.f, 1.f));
    EXPECT_EQ(world.stats.getCounter(IStats::RAYS), rays);
    EXPECT_EQ(run.policy.vertices, 0);
    EXPECT_EQ(run.policy.ends, 1);
    EXPECT_TRUE(sampler.requests.empty());
}

TEST(ParticleTracer, DepthOneDrawsTheContinuationPairAndNothingElse) {
    PathWorld world;
    world.floor(-1.f, -1.f, 1.f, 1.f, 0.f, diffuse(0.5f));
    world.build();
    TracerConfig::Parameters p = pathTracing(1);
    KernelRun run(world, p);
    Testing::ScriptedSampler sampler;
    run.trace(sampler, Pos(0.1f, 0.3f, 1.f), Dir(0.f, 0.f, -1.f), Float4(1.f, 1.f, 1.f, 1.f));
    EXPECT_EQ(run.policy.vertices, 1);
    EXPECT_EQ(run.policy.continuations, 0);
    EXPECT_EQ(sampler.requests, std::vector<int>({51}));
}

TEST(ParticleTracer, PassThroughIsDrawnOnlyBetweenItsThresholds) {
    struct Case {
        float opacity;
        bool seen;
        bool draws;
    };
    for (const Case& c : {Case{1.f, true, false}, Case{0.00002f, false, false}, Case{0.5f, true, true}}) {
        PathWorld world;
        world.floor(-1.f, -1.f, 1.f, 1.f, 0.f, diffuse(0.5f, c.opacity));
        world.build();
        KernelRun run(world, pathTracing(1));
        Testing::ScriptedSampler sampler;
        sampler.numbers = {0.99f};
        run.trace(sampler, Pos(0.1f, 0.3f, 1.f), Dir(0.f, 0.f, -1.f), Float4(1.f, 1.f, 1.f, 1.f));
        ASSERT_EQ(run.policy.vertices, 1);
        EXPECT_EQ(run.path.stack.top().primitive != nullptr, c.seen) << c.opacity;
        const bool drew = !sampler.requests.empty() && sampler.requests.front() == 45;
        EXPECT_EQ(drew, c.draws) << c.opacity;
        if (!c.seen) {
            // Skipping moves the interval start past the hit, never the origin.
            EXPECT_FLOAT_EQ(run.path.stack.top().rayOrigin[2], 1.f);
        }
    }
}

TEST(ParticleTracer, TheDeltaSamplerGetsTheSecondNumberAndRouletteAlwaysDraws) {
    // Clear glass: a mirror and a refraction lobe, both specular.
    PathWorld world;
    NativeMtlData glass = Testing::diffuseData(0.f);
    glass.reflect.color = ColorOrMap(Rgb(1.f, 1.f, 1.f), nullptr);
    glass.reflect.ior = NativeMtlData::scalar(1.5f);
    glass.refract.color = ColorOrMap(Rgb(1.f, 1.f, 1.f), nullptr);
    glass.refract.ior = NativeMtlData::scalar(1.5f);
    glass.refract.glassMode = int(GlassMode::Caustics);
    world.floor(-1.f, -1.f, 1.f, 1.f, 0.f, Testing::nativeMaterial(glass));
    world.build();
    std::vector<Dir> second;
    for (float u1 : {0.05f, 0.6f}) {
        KernelRun run(world, pathTracing(3));
        Testing::ScriptedSampler sampler;
        sampler.numbers = {u1, 0.8f, 0.2f};
        run.trace(sampler, Pos(0.1f, 0.3f, 1.f), Dir(0.f, 0.3f, -1.f), Float4(1.f, 1.f, 1.f, 1.f));
        ASSERT_GE(run.policy.directions.size(), 2u);
        second.push_back(run.policy.directions[1]);
        EXPECT_TRUE(run.policy.lastDelta);
        // Continuation pair at depth 0, then the roulette number at 45.
        ASSERT_GE(sampler.requests.size(), 2u);
        EXPECT_EQ(sampler.requests[0], 51);
        EXPECT_EQ(sampler.requests[1], 45);
        // A camera ray keeps a reflect or refract type across a delta choice.
        EXPECT_NE(run.policy.rayTypes[1], ShadeContext::RAY_BASE);
    }
    EXPECT_FLOAT_EQ(second[0][2], second[1][2]);
}

TEST(ParticleTracer, DiffuseContinuationsOfCameraRaysBecomeBaseRays) {
    PathWorld world;
    world.sphere(Pos(0.f, 0.f, 0.f), 1.f, diffuse(1.f));
    world.build();
    KernelRun run(world, pathTracing(4));
    SimplePixelSampler<Xorshift64StarRng> sampler(5);
    run.trace(sampler, Pos(0.f, 0.f, 0.3f), Dir(0.f, 0.f, -1.f), Float4(1.f, 1.f, 1.f, 1.f));
    ASSERT_GE(run.policy.rayTypes.size(), 3u);
    EXPECT_EQ(run.policy.rayTypes[0], ShadeContext::RAY_DIRECT);
    for (std::size_t i = 1; i < run.policy.rayTypes.size(); ++i) {
        EXPECT_EQ(run.policy.rayTypes[i], ShadeContext::RAY_BASE) << i;
    }
}

TEST(ParticleTracer, TheStackHoldsTheLongestPathWithoutMovingContexts) {
    // Inside a closed white sphere every path runs to the depth limit; the limit is above
    // shading.maxRayDepth + 1 as a light path's own depth may be.
    PathWorld world;
    world.settings.set(Setting::SHADING_MAX_RAY_DEPTH, PropertyValue(20));
    world.sphere(Pos(0.f, 0.f, 0.f), 1.f, diffuse(1.f));
    world.build();
    KernelRun run(world, pathTracing(40));
    const int capacity = run.path.stack.capacity();
    EXPECT_GE(capacity, 40);
    SimplePixelSampler<Xorshift64StarRng> sampler(9);
    run.trace(sampler, Pos(0.f, 0.f, 0.3f), Dir(0.f, 0.f, -1.f), Float4(1.f, 1.f, 1.f, 1.f));
    EXPECT_EQ(run.policy.vertices, 40);
    EXPECT_EQ(run.path.stack.size(), 40);
    EXPECT_EQ(run.path.stack.capacity(), capacity);
    for (int i = 0; i < run.path.stack.size(); ++i) {
        EXPECT_EQ(run.policy.addresses[std::size_t(i)], &run.path.stack[i]) << i;
        EXPECT_EQ(run.path.stack[i].parent, i == 0 ? nullptr : &run.path.stack[i - 1]) << i;
        EXPECT_EQ(run.path.stack[i].depth, std::uint32_t(i));
    }
}

/// Ends the path at the vertex of depth stopAt (returns false there).
struct EndingPolicy {
    int stopAt = 0;
    std::vector<std::uint32_t> depths;
    int continuations = 0;
    int ends = 0;

    bool onVertex(PathState&, ShadeContext& c, const Float4&) {
        depths.push_back(c.depth);
        return int(c.depth) != stopAt;
    }
    void onContinuation(PathState&, bool) { ++continuations; }
    void onPathEnd(PathState&) { ++ends; }
};

TEST(ParticleTracer, APolicyEndsThePathAtTheVertexItRefuses) {
    PathWorld world;
    world.settings.set(Setting::SHADING_MAX_RAY_DEPTH, PropertyValue(20));
    world.sphere(Pos(0.f, 0.f, 0.f), 1.f, diffuse(1.f));
    world.build();
    for (int stopAt : {0, 3}) {
        TracerConfig config(pathTracing(40), world.session, nullptr);
        PathState path(config, 0);
        SimplePixelSampler<Xorshift64StarRng> sampler(9);
        ShadeContext& root = path.stack.root();
        root.sampler = &sampler;
        root.rayOrigin = Pos(0.f, 0.f, 0.3f);
        root.rayDirection = Dir(0.f, 0.f, -1.f);
        EndingPolicy policy;
        policy.stopAt = stopAt;
        Float4 throughput(1.f, 1.f, 1.f, 1.f);
        ParticleTracer<EndingPolicy>::tracePath(config, path, throughput, policy);
        // Inside the closed white sphere nothing else ends a path this early.
        EXPECT_EQ(policy.depths.size(), std::size_t(stopAt + 1));
        EXPECT_EQ(policy.continuations, stopAt);
        EXPECT_EQ(path.stack.size(), stopAt + 1);
        EXPECT_EQ(policy.ends, 1);
    }
}

TEST(ParticleTracer, AbsorbingMediaAttenuateWithoutDrawing) {
    // A ray through the middle of an absorbing sphere of radius 1: the miss sees the
    // environment through exp(-2 sigma); with volume scattering switched off a scattering medium
    // only absorbs too.
    struct Case {
        Rgb albedo;
        bool volumeScattering;
    };
    for (const Case& c : {Case{Rgb(0.f, 0.f, 0.f), true}, Case{Rgb(0.9f, 0.9f, 0.9f), false}}) {
        PathWorld world;
        const SharedPtr<Abstract::Material> medium = volume(Rgb(0.7f, 0.5f, 0.3f), c.albedo);
        world.sphere(Pos(0.f, 0.f, 0.f), 1.f, medium);
        world.environment(Rgb(1.f, 1.f, 1.f));
        world.build();
        TracerConfig::Parameters p = pathTracing(5, false);
        p.volumeScattering = c.volumeScattering;
        KernelRun run(world, p);
        Testing::ScriptedSampler sampler;
        run.trace(sampler, Pos(0.f, 0.f, 3.f), Dir(0.f, 0.f, -1.f), Float4(1.f, 1.f, 1.f, 1.f));
        ASSERT_EQ(run.policy.vertices, 1);
        const Rgb extinction = medium->properties.attenuationCoefficient;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(run.policy.throughputs[0][k], std::exp(-2.f * extinction[k]), 1e-3f) << k;
        }
        EXPECT_TRUE(sampler.requests.empty());
    }
}

TEST(ParticleTracer, ALeavingRayIsAttenuatedOverTheInfiniteSegment) {
    PathWorld world;
    world.settings.set(Setting::LIGHTS_ENVIRO_DISTANCE, PropertyValue(3.f));
    NativeMtlData fog;
    fog.volume.attenuationColor = ColorOrMap(Rgb(0.5f, 0.5f, 0.5f), nullptr);
    fog.volume.attenuationDist = 1.f;
    world.scene.setGlobalMedium(fog.createMaterial());
    world.environment(Rgb(1.f, 1.f, 1.f));
    world.build();
    KernelRun run(world, pathTracing(5, false));
    Testing::ScriptedSampler sampler;
    run.trace(sampler, Pos(0.f, 0.f, 0.f), Dir(0.f, 0.f, 1.f), Float4(1.f, 1.f, 1.f, 1.f));
    const Rgb extinction = world.scene.getGlobalMedium()->properties.attenuationCoefficient;
    ASSERT_EQ(run.policy.vertices, 1);
    EXPECT_NEAR(run.policy.throughputs[0][1], std::exp(-3.f * extinction[1]), 1e-4f);
}

TEST(ParticleTracer, ScatteringFurnaceStaysAtOne) {
    // A white scattering sphere in an environment of radiance 1 looks like the environment,
    // whether paths scatter by the phase function or walk below the surface.
    struct Case {
        float meanCosine;
        bool randomWalk;
    };
    for (const Case& c : {Case{0.f, false}, Case{0.7f, false}, Case{-0.5f, false}, Case{0.f, true}}) {
        PathWorld world;
        world.settings.set(Setting::SHADING_MAX_RAY_DEPTH, PropertyValue(100));
        world.sphere(Pos(0.f, 0.f, 0.f), 1.f,
                     volume(Rgb(3.f, 3.f, 3.f), Rgb(1.f, 1.f, 1.f), c.meanCosine, c.randomWalk));
        world.environment(Rgb(1.f, 1.f, 1.f));
        world.build();
        KernelRun run(world, pathTracing(101, false));
        const Estimate e = run.radiance(Pos(0.f, 0.f, 3.f), Dir(0.1f, 0.f, -1.f), 40000);
        EXPECT_NEAR(e.mean(), 1.0, 4.0 * e.standardError() + 0.01) << c.meanCosine << " " << c.randomWalk;
    }
}

TEST(ParticleTracer, ExtremeMediaGiveNoNaN) {
    // Henyey-Greenstein anisotropy of +1 and -1 (no spread), a channel without extinction, single
    // scattering and random walks.
    struct Case {
        Rgb extinction;
        Rgb albedo;
        float meanCosine;
        bool randomWalk;
        bool single;
    };
    const Case cases[] = {
        {Rgb(2.f, 2.f, 2.f), Rgb(0.9f, 0.9f, 0.9f), 1.f, false, false},
        {Rgb(2.f, 2.f, 2.f), Rgb(0.9f, 0.9f, 0.9f), -1.f, false, false},
        {Rgb(2.f, 0.f, 2.f), Rgb(0.9f, 0.9f, 0.9f), 0.3f, false, false},
        {Rgb(2.f, 0.f, 2.f), Rgb(0.9f, 0.f, 0.9f), 0.f, true, false},
        {Rgb(9.f, 0.5f, 0.f), Rgb(1.f, 0.2f, 0.f), 1.f, true, false},
        {Rgb(2.f, 2.f, 2.f), Rgb(0.9f, 0.9f, 0.9f), 0.2f, false, true},
        {Rgb(1e-14f, 1e-14f, 1e-14f), Rgb(0.9f, 0.f, 0.9f), 0.f, false, false},
        {Rgb(1e-30f, 2.f, 1e-30f), Rgb(0.9f, 0.f, 0.9f), 0.5f, true, false},
    };
    for (const Case& c : cases) {
        PathWorld world;
        world.sphere(Pos(0.f, 0.f, 0.f), 1.f, volume(c.extinction, c.albedo, c.meanCosine, c.randomWalk, c.single));
        world.environment(Rgb(1.f, 1.f, 1.f));
        world.build();
        KernelRun run(world, pathTracing(30, false));
        const Estimate e = run.radiance(Pos(0.f, 0.f, 3.f), Dir(0.1f, 0.f, -1.f), 5000);
        EXPECT_TRUE(std::isfinite(e.mean())) << c.meanCosine;
        for (const Float4& t : run.policy.throughputs) {
            ASSERT_TRUE(std::isfinite(t[0]) && std::isfinite(t[1]) && std::isfinite(t[2])) << c.meanCosine;
        }
    }
}

TEST(ParticleTracer, MediumRouletteSparesTheFirstScatteringAndActsBelowNineTenths) {
    // A dense, isotropic medium: every number 0.5 scatters within a few hundredths, and each
    // scattering multiplies the throughput by the albedo. Numbers per event: the distance, the
    // phase pair and, from depth 1 on with the throughput below 0.9, the roulette number.
    struct Case {
        float albedo;
        std::vector<int> requests;
        int continuations;
    };
    const Case cases[] = {
        // 0.5 at depth 0 (spared), 0.25 at depth 1: 0.25 / 0.9 < 0.5 ends the path.
        {0.5f, {45, 45, 45, 45, 45}, 1},
        // 0.95, 0.9025, then 0.857 at depth 2 draws and survives; depth 3 is the last vertex.
        {0.95f, {45, 45, 45, 45, 45, 45, 45, 45}, 3},
    };
    for (const Case& c : cases) {
        PathWorld world;
        world.sphere(Pos(0.f, 0.f, 0.f), 1.f, volume(Rgb(20.f, 20.f, 20.f), Rgb(c.albedo, c.albedo, c.albedo)));
        world.build();
        KernelRun run(world, pathTracing(4, false));
        Testing::ScriptedSampler sampler;
        run.trace(sampler, Pos(0.f, 0.f, 3.f), Dir(0.f, 0.f, -1.f), Float4(1.f, 1.f, 1.f, 1.f));
        EXPECT_EQ(sampler.requests, c.requests) << c.albedo;
        EXPECT_EQ(run.policy.continuations, c.continuations) << c.albedo;
        EXPECT_EQ(run.policy.ends, 1) << c.albedo;
    }
}

TEST(ParticleTracer, ASingleScatterMediumEndsOneVertexAfterScattering) {
    PathWorld world;
    world.sphere(Pos(0.f, 0.f, 0.f), 1.f, volume(Rgb(20.f, 20.f, 20.f), Rgb(1.f, 1.f, 1.f), 0.f, false, true));
    world.environment(Rgb(1.f, 1.f, 1.f));
    world.build();
    KernelRun run(world, pathTracing(50, false));
    SimplePixelSampler<Xorshift64StarRng> sampler(3);
    for (int i = 0; i < 50; ++i) {
        run.policy.continuations = 0;
        run.policy.vertices = 0;
        run.trace(sampler, Pos(0.f, 0.f, 3.f), Dir(0.f, 0.f, -1.f), Float4(1.f, 1.f, 1.f, 1.f));
        // The dense medium scatters at once: one medium continuation, then the next vertex ends
        // the path (a medium point there is no vertex of the policy).
        EXPECT_LE(run.policy.continuations, 1);
        sampler.nextSample();
    }
}

TEST(ParticleTracer, SkippedVolumeSurfacesChangeTheMediumOfTheNextSegment) {
    // A ray through fog, into an outer absorbing sphere, through an inner absorbing sphere and
    // out again to the environment, on its way crossing see-through surfaces that enclose no
    // medium, in the fog and in the outer sphere. Every surface is skipped within one segment
    // step: each stretch is attenuated by the medium the crossings of volume surfaces left it
    // in, the last one over the infinite segment.
    PathWorld world;
    world.settings.set(Setting::LIGHTS_ENVIRO_DISTANCE, PropertyValue(3.f));
    const SharedPtr<Abstract::Material> fog = volume(Rgb(0.05f, 0.1f, 0.02f), Rgb(0.f, 0.f, 0.f));
    const SharedPtr<Abstract::Material> outer = volume(Rgb(0.3f, 0.f, 0.1f), Rgb(0.f, 0.f, 0.f));
    const SharedPtr<Abstract::Material> inner = volume(Rgb(0.f, 0.4f, 0.7f), Rgb(0.f, 0.f, 0.f));
    world.scene.setGlobalMedium(fog);
    world.sphere(Pos(0.f, 0.f, 0.f), 2.f, outer);
    world.sphere(Pos(0.f, 0.f, 0.f), 1.f, inner);
    world.floor(-0.5f, -0.5f, 0.5f, 0.5f, 2.5f, diffuse(0.5f, 0.f));
    world.floor(-0.5f, -0.5f, 0.5f, 0.5f, 1.5f, diffuse(0.5f, 0.f));
    world.environment(Rgb(1.f, 1.f, 1.f));
    world.build();
    KernelRun run(world, pathTracing(5, false));
    Testing::ScriptedSampler sampler;
    run.trace(sampler, Pos(0.f, 0.f, 3.f), Dir(0.f, 0.f, -1.f), Float4(1.f, 1.f, 1.f, 1.f));
    ASSERT_EQ(run.policy.vertices, 1);
    EXPECT_EQ(run.path.stack.top().primitive, nullptr);
    EXPECT_TRUE(sampler.requests.empty());
    // Fog over 1 before and 3 after the spheres, the outer medium over 2, the inner over 2.
    for (int k = 0; k < 3; ++k) {
        const float expected = std::exp(-4.f * fog->properties.attenuationCoefficient[k] -
                                        2.f * outer->properties.attenuationCoefficient[k] -
                                        2.f * inner->properties.attenuationCoefficient[k]);
        EXPECT_NEAR(run.policy.throughputs[0][k], expected, 1e-4f) << k;
    }
}

TEST(ParticleTracer, RandomWalkDistancesStretchWithTheCosineToTheDownAxis) {
    // A random-walk sphere of radius 1 entered from distance 3: the skipped entry gives the
    // entry normal, so the first number places the scattering point at 2 + ln 2 / S inside,
    // with S = extinction x (1 - kappa x mu) and mu the cosine between the ray and (0, -1, 0),
    // whatever the entry normal.
    const float extinction = 2.f;
    const float albedo = 0.8f;
    Float4 kappa, nu0, ratio, normalizer;
    Detail::randomWalkConstants(Float4(albedo, albedo, albedo, albedo), kappa, nu0, ratio, normalizer);
    struct Case {
        Dir direction;
        float mu;
    };
    const Case cases[] = {
        {Dir(0.f, -1.f, 0.f), 0.999999f},
        {Dir(0.f, 1.f, 0.f), -1.f},
        {Dir(0.f, 0.f, -1.f), 0.f},
        {Dir(0.f, -0.6f, -0.8f), 0.6f},
        {Dir(0.8f, 0.6f, 0.f), -0.6f},
    };
    for (const Case& c : cases) {
        PathWorld world;
        world.sphere(Pos(0.f, 0.f, 0.f), 1.f,
                     volume(Rgb(extinction, extinction, extinction), Rgb(albedo, albedo, albedo), 0.f, true));
        world.build();
        KernelRun run(world, pathTracing(1, false));
        Testing::ScriptedSampler sampler;
        sampler.numbers = {0.5f};
        const Pos origin(-3.f * c.direction[0], -3.f * c.direction[1], -3.f * c.direction[2]);
        run.trace(sampler, origin, c.direction, Float4(1.f, 1.f, 1.f, 1.f));
        EXPECT_EQ(run.policy.vertices, 0) << c.mu;
        EXPECT_EQ(sampler.requests, std::vector<int>({45})) << c.mu;
        const ShadeContext& top = run.path.stack.top();
        ASSERT_EQ(top.primitive, nullptr) << c.mu;
        // Grey weights: 0.5 picks the middle channel and stays 0.5 inside its third.
        const float expected = 2.f + std::log(2.f) / (extinction * (1.f - kappa[1] * c.mu));
        EXPECT_NEAR(top.distance(), expected, 1e-4f) << c.mu;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(top.position[k], origin[k] + expected * c.direction[k], 1e-4f) << c.mu;
        }
    }
}

TEST(ParticleTracer, ASampledDistanceAtOrPastTheSegmentEndPassesThrough) {
    // Below a see-through volume floor the ray leaves the scene: its segment is exactly the
    // infinite segment length, set to the distance that the number x gives, to the float below
    // and to the float above it. Only a segment longer than the distance scatters. A throughput
    // in the first channel alone leaves x as it is.
    const float extinction = 0.5f;
    volatile float number = 0.4f;
    const float x = number;
    const float distance = -std::log(1.f - x) / extinction;
    struct Case {
        float length;
        bool scatters;
    };
    const Case lengths[] = {
        {distance, false},
        {std::nextafter(distance, 0.f), false},
        {std::nextafter(distance, 10.f), true},
    };
    // The plain sampler, and the random walk (the skipped floor gives the entry normal); along -z
    // the walk's cosine to (0, -1, 0) is 0, so its stretched extinction is the extinction.
    for (bool randomWalk : {false, true}) {
        for (const Case& c : lengths) {
            PathWorld world;
            world.settings.set(Setting::LIGHTS_ENVIRO_DISTANCE, PropertyValue(c.length));
            world.floor(-1.f, -1.f, 1.f, 1.f, 0.f,
                        volume(Rgb(extinction, extinction, extinction), Rgb(0.5f, 0.5f, 0.5f), 0.f, randomWalk));
            world.environment(Rgb(1.f, 1.f, 1.f));
            world.build();
            KernelRun run(world, pathTracing(1, false));
            ASSERT_EQ(run.config.infiniteSegmentLength, c.length);
            Testing::ScriptedSampler sampler;
            sampler.numbers = {x};
            run.trace(sampler, Pos(0.1f, 0.2f, 1.f), Dir(0.f, 0.f, -1.f), Float4(1.f, 0.f, 0.f, 1.f));
            EXPECT_EQ(sampler.requests, std::vector<int>({45})) << randomWalk << " " << c.length;
            // A pass-through ends at the miss, seen by the policy; a scattering point is not.
            ASSERT_EQ(run.policy.vertices, c.scatters ? 0 : 1) << randomWalk << " " << c.length;
            const ShadeContext& top = run.path.stack.top();
            EXPECT_EQ(top.material != nullptr, c.scatters) << randomWalk << " " << c.length;
            if (!c.scatters) {
                EXPECT_FLOAT_EQ(run.policy.throughputs[0][0], 1.f) << randomWalk << " " << c.length;
            }
        }
    }
}

TEST(ParticleTracer, RandomWalkConstantsSolveTheDiffusionEquation) {
    for (float a : {0.2f, 0.4f, 0.6f, 0.8f, 0.95f, 0.99f}) {
        Float4 kappa, nu0, ratio, normalizer;
        Detail::randomWalkConstants(Float4(a, a, a, 0.f), kappa, nu0, ratio, normalizer);
        const float nu = nu0[0];
        EXPECT_GT(nu, 1.f);
        EXPECT_NEAR(0.5f * a * nu * std::log((nu + 1.f) / (nu - 1.f)), 1.f, 0.01f) << a;
        EXPECT_FLOAT_EQ(kappa[3], kappa[2]);
    }
    Float4 kappa, nu0, ratio, normalizer;
    Detail::randomWalkConstants(Float4(1.f, 0.05f, 0.5599999f, 0.f), kappa, nu0, ratio, normalizer);
    EXPECT_FLOAT_EQ(kappa[0], 0.0005980199f);
    EXPECT_FLOAT_EQ(kappa[1], 0.999999f);
    Float4 above;
    Detail::randomWalkConstants(Float4(0.5600001f, 0.f, 0.f, 0.f), above, nu0, ratio, normalizer);
    // The two expansions meet at 0.56 closely (within 0.001).
    EXPECT_NEAR(kappa[2], above[0], 0.001f);
}

} // namespace
} // namespace Velmix
