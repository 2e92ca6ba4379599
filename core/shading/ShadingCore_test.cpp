#include "core/shading/ShadingCore.h"

#include "base/common/Exception.h"
#include "base/geometry/ColorSpaces.h"
#include "core/api/RaySwitcherMap.h"
#include "core/api/SettingIds.h"
#include "core/gi/GiSolvers.h"
#include "core/gi/irradianceCache/IcGiSolver.h"
#include "core/gi/photonMap/PhotonMapGiSolver.h"
#include "core/gi/vpl/VplGiSolver.h"
#include "core/gi/NoGiSolver.h"
#include "core/gi/uhdCache/UhdCacheGiSolver.h"
#include "core/shading/PathTesting.h"
#include "core/shading/SceneTracer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace Velmix {
namespace {

using Testing::PathWorld;

void expectStop(const std::function<void()>& call, const char* what) {
    try {
        call();
        ADD_FAILURE() << what << ": no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage().substr(0, 5), String(u"STOP@")) << what;
    }
}

// The path step reuses one result per loop; what a pass left behind (every byte, the colours'
// fourth lanes and the scalars included) must not leak into the next pass.
TEST(ShadingCore, ScratchResultsComeBackAsFreshResults) {
    // A fresh result is all zero bits (every member is a zero float); a cleared one must be too.
    const unsigned char zeros[sizeof(ShadingResult)] = {};
    ScratchResult scratch;
    for (const unsigned char pattern : {0xFFu, 0x3Fu}) {
        ShadingResult& used = scratch.cleared();
        EXPECT_EQ(std::memcmp(&used, zeros, sizeof(ShadingResult)), 0);
        std::memset(static_cast<void*>(&used), pattern, sizeof(ShadingResult));
        ShadingResult& again = scratch.cleared();
        EXPECT_EQ(&again, &used);
        EXPECT_EQ(std::memcmp(&again, zeros, sizeof(ShadingResult)), 0) << int(pattern);
        EXPECT_EQ(again.specularNormals[3], 0.f);
        EXPECT_EQ(again.volumetricIndirect[2], 0.f);
    }
}

TEST(ShadingCore, PathSettingsFromTheSettings) {
    struct Case {
        float maxIntensity;
        float meanScale;
        float clampLimit;
    };
    for (const Case& c : {Case{0.f, 1.f, std::numeric_limits<float>::infinity()}, Case{2.f, 1.f, 2.f}, Case{2.f, 4.f, 0.5f},
                          Case{5e-7f, 2.f, std::numeric_limits<float>::infinity()}}) {
        PathWorld world;
        world.settings.set(Setting::SHADING_MAX_SAMPLE_INTENSITY, PropertyValue(c.maxIntensity));
        ColorMapping mapping;
        mapping.meanScale = c.meanScale;
        world.session.setColorMapping(mapping);
        ShadingCore& core = world.build();
        EXPECT_EQ(core.pathSettings.clampLimit, c.clampLimit) << c.maxIntensity;
    }
    struct Mode {
        int mode;
        int bsdf;
        int lights;
    };
    for (const Mode& m : {Mode{0, 0, 1}, Mode{1, 1, 0}, Mode{2, 1, 1}}) {
        PathWorld world;
        world.settings.set(Setting::LIGHTS_SAMPLING_MODE, PropertyValue(m.mode));
        ShadingCore& core = world.build();
        EXPECT_EQ(core.pathSettings.bsdfSamplesOn, m.bsdf) << m.mode;
        EXPECT_EQ(core.pathSettings.lightSamplesOn, m.lights) << m.mode;
    }
    struct Ratio {
        int ratio;
        float threshold;
    };
    for (const Ratio& r : {Ratio{1, 0.5f}, Ratio{2, 0.5f}, Ratio{8, 0.25f}, Ratio{16, 0.125f}}) {
        PathWorld world;
        world.settings.set(Setting::SHADING_GI_TO_AA_RATIO, PropertyValue(r.ratio));
        ShadingCore& core = world.build();
        EXPECT_FLOAT_EQ(core.secondaryThreshold, r.threshold) << r.ratio;
        EXPECT_FLOAT_EQ(core.pathSettings.giToAaRatio, float(r.ratio));
    }
    PathWorld world;
    world.settings.set(Setting::SHADING_EXIT_COLOR, PropertyValue(1.f, 0.f, 0.f));
    world.settings.set(Setting::SHADING_MAX_RAY_DEPTH, PropertyValue(7));
    world.settings.set(Setting::LIGHTS_ENVIRO_DISTANCE, PropertyValue(123.f));
    ShadingCore& core = world.build();
    const Rgb red = linRGB2linWideRGBMatrix * Rgb(1.f, 0.f, 0.f);
    EXPECT_FLOAT_EQ(core.exitColor[0], red[0]);
    EXPECT_FLOAT_EQ(core.exitColor[2], red[2]);
    EXPECT_EQ(core.maxRayDepth, 7);
    EXPECT_EQ(core.pathSettings.maxRayDepth, 7);
    EXPECT_FLOAT_EQ(core.enviroDistance, 123.f);
}

TEST(ShadingCore, SolverFactories) {
    enum Kind { NONE, NO_GI, UHD, IC_OCTREE, IC_KD_TREE, IC_BVH, PHOTONS, VPLS };
    struct Case {
        int primary;
        int secondary;
        int structure;
        Kind primaryKind;
        Kind secondaryKind;
        bool shared;
    };
    // The UHD cache (1 and 4) serves both roles; the secondary factory runs only without a
    // primary solver or for the irradiance cache, which needs a secondary of its own.
    const Case cases[] = {
        {0, 1, 0, NO_GI, NO_GI, true},      {0, 0, 0, NO_GI, NO_GI, true},   {1, 1, 0, UHD, UHD, true},
        {1, 0, 0, UHD, UHD, true},          {4, 0, 0, UHD, UHD, true},       {5, 1, 0, IC_OCTREE, NONE, false},
        {5, 0, 1, IC_KD_TREE, NO_GI, false}, {5, 4, 2, IC_BVH, UHD, false},  {2, 0, 0, PHOTONS, PHOTONS, true},
        {3, 1, 0, VPLS, VPLS, true},         {5, 2, 0, IC_OCTREE, PHOTONS, false}, {5, 3, 0, IC_OCTREE, VPLS, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.primary << " " << c.secondary);
        PathWorld world;
        world.settings.set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(c.primary));
        world.settings.set(Setting::SHADING_SECONDARY_SOLVER, PropertyValue(c.secondary));
        world.settings.set(Setting::GI_IC_SEARCH_STRUCTURE, PropertyValue(c.structure));
        ShadingCore& core = world.build();
        EXPECT_EQ(bool(core.primary), c.primaryKind != NONE);
        EXPECT_EQ(bool(core.secondary), c.secondaryKind != NONE);
        if (c.shared) {
            EXPECT_EQ(dynamic_cast<void*>(core.primary.get()), dynamic_cast<void*>(core.secondary.get()));
        }
        const auto kindOf = [](const auto* solver) {
            if (dynamic_cast<const NoGiSolver*>(solver)) {
                return NO_GI;
            }
            if (dynamic_cast<const IcGiSolver<IcMultirefOctree>*>(solver)) {
                return IC_OCTREE;
            }
            if (dynamic_cast<const IcGiSolver<IcMultirefKdTree>*>(solver)) {
                return IC_KD_TREE;
            }
            if (dynamic_cast<const IcGiSolver<IcBvh>*>(solver)) {
                return IC_BVH;
            }
            if (dynamic_cast<const PhotonMapGiSolver*>(solver)) {
                return PHOTONS;
            }
            if (dynamic_cast<const VplGiSolver*>(solver)) {
                return VPLS;
            }
            return dynamic_cast<const UhdCacheGiSolver*>(solver) ? UHD : NONE;
        };
        EXPECT_EQ(kindOf(core.primary.get()), c.primaryKind);
        EXPECT_EQ(kindOf(core.secondary.get()), c.secondaryKind);
        if (core.primary) {
            EXPECT_EQ(core.primary->needsSecondarySolver(), c.primary == 5);
        }
    }
    struct Bad {
        int primary;
        int secondary;
        int structure;
    };
    for (const Bad& b : {Bad{6, 1, 0}, Bad{-1, 1, 0}, Bad{5, 5, 0}, Bad{5, 1, 3}}) {
        PathWorld world;
        world.settings.set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(b.primary));
        world.settings.set(Setting::SHADING_SECONDARY_SOLVER, PropertyValue(b.secondary));
        world.settings.set(Setting::GI_IC_SEARCH_STRUCTURE, PropertyValue(b.structure));
        world.prepare();
        expectStop([&] { world.session.createShadingCore(); }, "bad solver setting");
    }
}

/// Records the calls of a solver that serves both roles.
class RecordingSolver final : public Abstract::PrimaryGiSolver, public Abstract::SecondaryGiSolver {
public:
    explicit RecordingSolver(std::vector<std::string>& log, std::string name, bool answers = true)
        : m_log(log), m_name(std::move(name)), m_answers(answers) {}
    bool evalGi(ShadeContext&, ShadingResult&) const override {
        m_log.push_back(m_name + ".evalGi");
        return m_answers;
    }
    void precompute() override { m_log.push_back(m_name + ".precompute"); }
    std::uint64_t memoryUsage() const override { return 0; }
    void afterRender() override { m_log.push_back(m_name + ".afterRender"); }
    bool needsSecondarySolver() const override { return false; }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
    bool m_answers;
};

TEST(ShadingCore, PrecomputeAndFinishCallEachSolverOnceWhileRunning) {
    struct Case {
        bool separate;
        std::uint32_t stateBefore;
        std::vector<std::string> expected;
        std::vector<int> stages;
    };
    const Case cases[] = {
        {false, RenderSession::RUNNING, {"p.precompute", "p.afterRender"}, {6}},
        {true, RenderSession::RUNNING, {"s.precompute", "p.precompute", "s.afterRender", "p.afterRender"}, {5, 6}},
        {true, RenderSession::STOP_REQUESTED, {"s.afterRender", "p.afterRender"}, {}},
        {true, RenderSession::CANCELLED, {}, {}},
    };
    for (const Case& c : cases) {
        PathWorld world;
        ShadingCore& core = world.build();
        std::vector<std::string> log;
        core.primary = SharedPtr<Abstract::PrimaryGiSolver>(new RecordingSolver(log, "p"));
        if (c.separate) {
            core.secondary = SharedPtr<Abstract::SecondaryGiSolver>(new RecordingSolver(log, "s"));
        } else {
            core.secondary = core.primary.dynamicCast<Abstract::SecondaryGiSolver>();
        }
        if (c.stateBefore == RenderSession::CANCELLED) {
            world.session.cancel();
        } else if (c.stateBefore == RenderSession::STOP_REQUESTED) {
            world.session.requestStop();
        }
        world.logger.stages.clear();
        core.precomputeGi();
        core.finishGi();
        EXPECT_EQ(log, c.expected) << c.separate << " " << c.stateBefore;
        EXPECT_EQ(world.logger.stages, c.stages);
    }
}

TEST(ShadingCore, SurfacesAskTheSolverOfTheirPathWeight) {
    struct Case {
        float pathWeight;
        std::uint32_t flags;
        bool answers;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {1.f, 0, true, {"p.evalGi"}},
        {0.01f, 0, true, {"s.evalGi"}},
        {1.f, ShadeContext::FLAG_NO_GI, true, {}},
        {1.f, 0, false, {"p.evalGi"}},
    };
    for (const Case& c : cases) {
        PathWorld world;
        world.floor(-1.f, -1.f, 1.f, 1.f, 0.f, Testing::nativeMaterial(Testing::diffuseData(0.5f)));
        world.environment(Rgb(1.f, 1.f, 1.f));
        ShadingCore& core = world.build();
        std::vector<std::string> log;
        core.primary = SharedPtr<Abstract::PrimaryGiSolver>(new RecordingSolver(log, "p", c.answers));
        core.secondary = SharedPtr<Abstract::SecondaryGiSolver>(new RecordingSolver(log, "s", c.answers));
        SimplePixelSampler<Xorshift64StarRng> sampler(1);
        ShadeContext ctx = world.cameraRay(Pos(0.1f, -0.3f, 1.f), Dir(0.f, 0.f, -1.f), sampler);
        ASSERT_TRUE(world.session.tracer().intersect(ctx));
        ctx.pathWeight = c.pathWeight;
        ctx.flags = c.flags;
        ShadingResult r;
        core.shadeSurface(ctx, r);
        EXPECT_EQ(log, c.expected) << c.pathWeight << " " << c.flags;
        // Without an answer from a solver the step traces the light itself.
        const bool traced = c.expected.empty() || !c.answers;
        EXPECT_EQ(r.direct[ShadingResult::DIFFUSE].average() > 0.f, traced);
    }
}

TEST(ShadingCore, TheSolverWithoutCacheTracesLikeTheStepItself) {
    // A diffuse floor under a light, with the solver without cache and with no solver at all.
    Testing::Estimate means[2];
    for (int primary : {0, 1}) {
        PathWorld world;
        world.settings.set(Setting::SHADING_PRIMARY_SOLVER, PropertyValue(0));
        world.floor(-5.f, -5.f, 5.f, 5.f, 0.f, Testing::nativeMaterial(Testing::diffuseData(0.6f)));
        world.floor(-5.f, -5.f, 5.f, 5.f, 3.f, Testing::nativeMaterial(Testing::diffuseData(0.6f)));
        world.sphereLight(Pos(0.f, 0.f, 1.5f), 0.3f, Rgb(10.f, 10.f, 10.f));
        ShadingCore& core = world.build();
        ASSERT_NE(dynamic_cast<NoGiSolver*>(core.primary.get()), nullptr);
        if (primary != 0) {
            core.primary = nullptr;
            core.secondary = nullptr;
        }
        SimplePixelSampler<Xorshift64StarRng> sampler(primary + 1);
        for (int i = 0; i < 1500; ++i) {
            ShadeContext ctx = world.cameraRay(Pos(0.3f, -2.f, 1.f), Dir(0.f, 2.f, -1.f), sampler);
            ShadingResult r;
            core.traceNext(true, ctx, r, nullptr);
            means[primary].add(r.total().average());
            sampler.nextSample();
        }
    }
    EXPECT_GT(means[0].mean(), 0.05);
    EXPECT_NEAR(means[0].mean(), means[1].mean(),
                4.0 * std::hypot(means[0].standardError(), means[1].standardError()) + 1e-4);
}

TEST(ShadingCore, VolumetricGiReportsTheLastPartThatRan) {
    PathWorld world;
    world.floor(-1.f, -1.f, 1.f, 1.f, 0.f, Testing::nativeMaterial(Testing::diffuseData(0.5f)));
    ShadingCore& core = world.build();
    SimplePixelSampler<Xorshift64StarRng> sampler(1);
    ShadeContext ctx = world.cameraRay(Pos(0.1f, -0.3f, 1.f), Dir(0.f, 0.f, -1.f), sampler);
    ASSERT_TRUE(world.session.tracer().intersect(ctx));
    ctx.material->getBsdf()->setup(ctx, nullptr);
    ctx.bsdfState.isSetUp = true;
    ctx.flags = 0x40u;
    ShadingResult r;
    EXPECT_EQ(core.evalVolumetricGi(3, true, ctx, r), 2);
    EXPECT_EQ(core.evalVolumetricGi(1, true, ctx, r), 0x40); // a diffuse floor has no specular part
}

/// A sun double: a constant environment flagged as the sun.
std::unique_ptr<Testing::ConstantEnvironment> sunOf(const Rgb& radiance) {
    auto sun = std::make_unique<Testing::ConstantEnvironment>(radiance);
    sun->isSun = true;
    return sun;
}

/// parent: a camera ray straight down from (0.1, -0.3, 1) onto the floor; child: the context of
/// a ray leaving its hit. False when the camera ray misses.
bool childOnFloor(PathWorld& world, Abstract::PixelSampler& sampler, ShadeContext& parent, ShadeContext& child) {
    parent = world.cameraRay(Pos(0.1f, -0.3f, 1.f), Dir(0.f, 0.f, -1.f), sampler);
    if (!world.session.tracer().intersect(parent)) {
        return false;
    }
    child.initChild(parent);
    return true;
}

TEST(ShadingCore, EnvironmentOfAnEscapingRay) {
    PathWorld world;
    world.floor(-1.f, -1.f, 1.f, 1.f, 0.f, Testing::nativeMaterial(Testing::diffuseData(0.5f)), 3);
    world.environment(Rgb(0.2f, 0.4f, 0.6f));
    Testing::ConstantEnvironment* sun = sunOf(Rgb(1.f, 1.f, 1.f)).release();
    world.addLight(sun);
    world.session.directLighting().sunLight = sun;
    ShadingCore& core = world.build();
    Testing::ConstantEnvironment* environment =
        static_cast<Testing::ConstantEnvironment*>(world.session.directLighting().environmentLight);

    SimplePixelSampler<Xorshift64StarRng> sampler(1);
    ShadeContext parent, child;
    ASSERT_TRUE(childOnFloor(world, sampler, parent, child));
    child.rayDirection = Dir(0.f, 0.f, 1.f);
    child.rayType = ShadeContext::RAY_BASE;

    // Two lights picked uniformly: each density carries the pick probability 1/2.
    const float pdf = 1.f / (4.f * Testing::PI);
    Float4 e = core.evalEnvironment(child, 0.f, true);
    EXPECT_FLOAT_EQ(e[0], 1.2f);
    EXPECT_FLOAT_EQ(e[3], 2.f * pdf * 0.5f);
    EXPECT_EQ(child.flags & ShadeContext::FLAG_ENVIRONMENT, 0u);
    e = core.evalEnvironment(child, 0.f, false);
    EXPECT_FLOAT_EQ(e[3], 2.f * pdf);

    // The sun is hidden from reflect rays when the scene says so; base rays always see it.
    world.scene.sun.visibleReflect = false;
    child.rayType = ShadeContext::RAY_REFLECT;
    EXPECT_FLOAT_EQ(core.evalEnvironment(child, 0.f, false)[0], 0.2f);
    child.rayType = ShadeContext::RAY_BASE;
    EXPECT_FLOAT_EQ(core.evalEnvironment(child, 0.f, false)[0], 1.2f);

    // An environment light that excludes the parent's instance leaves the sun.
    environment->linkedInstances.insert(3);
    environment->linksAreInclude = false;
    EXPECT_FLOAT_EQ(core.evalEnvironment(child, 0.f, false)[0], 1.f);
    environment->linkedInstances.clear();

    // The scene environment overrides the environment for a ray type.
    world.scene.setEnvironment(ColorOrMap(Rgb(0.f, 1.f, 0.f), nullptr));
    world.session.directLighting().environmentOverride[ShadeContext::RAY_REFRACT] = true;
    child.rayType = ShadeContext::RAY_REFRACT;
    world.scene.sun.visibleRefract = false;
    e = core.evalEnvironment(child, 0.f, false);
    EXPECT_FLOAT_EQ(e[1], world.scene.getEnvironment().getWideColor()[1]);
    EXPECT_FLOAT_EQ(e[3], pdf);

    // A medium point parent asks for hemisphere mode 0; a parent that is neither is an error.
    parent.primitive = nullptr;
    parent.material = nullptr;
    expectStop([&] { core.evalEnvironment(child, 0.f, true); }, "parent without surface or medium");

    world.session.directLighting().environmentLight = nullptr;
    world.session.directLighting().sunLight = nullptr;
    EXPECT_EQ(core.evalEnvironment(child, 0.f, false)[0], 0.f);
}

TEST(ShadingCore, BackgroundOverrideOfTheParentsMaterial) {
    PathWorld world;
    NativeMtlData data = Testing::diffuseData(0.5f);
    auto switcher = makeShared<RaySwitcherMap>(ColorOrMap(Rgb(0.f, 0.f, 0.f), nullptr));
    switcher->addOverride(ColorOrMap(Rgb(1.f, 0.f, 0.f), nullptr), RayType::Reflect);
    data.bgOverride = switcher;
    world.floor(-1.f, -1.f, 1.f, 1.f, 0.f, Testing::nativeMaterial(data));
    world.environment(Rgb(0.2f, 0.4f, 0.6f));
    ShadingCore& core = world.build();
    SimplePixelSampler<Xorshift64StarRng> sampler(1);
    ShadeContext parent, child;
    ASSERT_TRUE(childOnFloor(world, sampler, parent, child));
    child.rayDirection = Dir(0.f, 0.f, 1.f);
    child.rayType = ShadeContext::RAY_REFLECT;
    const Rgb red = linRGB2linWideRGBMatrix * Rgb(1.f, 0.f, 0.f);
    EXPECT_FLOAT_EQ(core.evalEnvironment(child, 0.f, false)[0], red[0]);
    child.rayType = ShadeContext::RAY_REFRACT;
    EXPECT_FLOAT_EQ(core.evalEnvironment(child, 0.f, false)[0], 0.2f);
}

TEST(ShadingCore, EmissionOfAHitLight) {
    PathWorld world;
    world.floor(-5.f, -5.f, 5.f, 5.f, 0.f, Testing::nativeMaterial(Testing::diffuseData(0.5f)), 9);
    Testing::SphereLight& light = world.sphereLight(Pos(0.f, 0.f, 2.f), 0.5f, Rgb(3.f, 3.f, 3.f));
    world.environment(Rgb(0.f, 0.f, 0.f));
    ShadingCore& core = world.build();
    SimplePixelSampler<Xorshift64StarRng> sampler(1);
    ShadeContext parent, child;
    ASSERT_TRUE(childOnFloor(world, sampler, parent, child));
    child.rayDirection = normalize(Pos(0.f, 0.f, 2.f) - child.rayOrigin);
    ASSERT_TRUE(world.session.tracer().intersect(child));
    Float4 e = core.evalHitLightEmission(child);
    EXPECT_FLOAT_EQ(e[0], 3.f);
    EXPECT_FLOAT_EQ(e[3], light.conePdf(child.rayOrigin) * 0.5f);

    // A light that does not light the parent's instance gives nothing.
    light.linkedInstances.insert(9);
    light.linksAreInclude = false;
    e = core.evalHitLightEmission(child);
    EXPECT_EQ(e[0], 0.f);
    EXPECT_EQ(e[3], 0.f);
}

} // namespace
} // namespace Velmix
