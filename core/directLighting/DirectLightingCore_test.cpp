/*
 * Runs the light setup on a small scene, frame after frame, and checks the lights, portals,
 * counters and solver it leaves behind, as well as the radiance that escaped rays see. The
 * fixture's frame() drives the session through one setup; a test changes the scene or the settings
 * between two such calls and compares object addresses, powers and map evaluation counts to tell
 * kept objects from rebuilt ones. The core belongs to the session, so a reference taken from the
 * first frame also shows the state of later ones. The last test adds hand-made shading contexts on
 * top, a parent on the floor and child rays leaving it.
 */
#include "core/directLighting/DirectLightingCore.h"

#include "core/api/IStats.h"
#include "core/api/LightShader.h"
#include "core/api/RaySwitcherMap.h"
#include "core/api/SettingIds.h"
#include "core/api/VolumeShader.h"
#include "core/directLighting/CombinedDirectSolver.h"
#include "core/directLighting/GroupDirectSolverNew.h"
#include "core/directLighting/HierarchicalDirectSolver.h"
#include "core/scene/lights/EnviroLights.h"
#include "core/scene/lights/EnviroTesting.h"
#include "core/scene/lights/PreciseSampler.h"
#include "core/scene/lights/SunSampler.h"
#include "core/scene/lights/UniformSampler.h"
#include "core/shading/SceneTracer.h"
#include "core/structs/PortalTriangle.h"

#include <gtest/gtest.h>

#include <set>

namespace Velmix {
namespace {

using Testing::TraceWorld;

SharedPtr<Abstract::Material> emitter(const Rgb& colour = Rgb(1.f, 1.f, 1.f)) {
    auto material = Testing::traceMaterial();
    material->properties.emission.color = ColorOrMap(colour, nullptr);
    return material;
}

// Sets the portal property and no emission of its own; a test that wants both adds the emission
// afterwards.
SharedPtr<Abstract::Material> portalMaterial() {
    auto material = Testing::traceMaterial();
    material->properties.portal = true;
    return material;
}

// Writes the colour straight into the material and raises no change flag. Lights already made keep
// their old power until the test marks the group as changed, for instance through
// materialsChanged.
void setEmission(Abstract::Material& material, const Rgb& colour) {
    material.properties.emission.color = ColorOrMap(colour, nullptr);
}

/// A world whose frames run the light setup the way a frame does: the settings record read, scene
/// preparation, the light setup, then the change flags lowered.
struct LightsWorld {
    // The floor does not emit, so it adds nothing to the light counts. It is the first group of
    // the scene, which EscapeWorld relies on to find its parent surface.
    LightsWorld() {
        GeometryGroup& floor = world.group(1);
        TraceWorld::quad(floor, -4.f, -4.f, 4.f, 4.f, 0.f);
        TraceWorld::instance(floor, AffineTm::IDENTITY, Testing::traceMaterial());
    }

    /// A group with one quad (two triangles) at the height on one instance of the material.
    GeometryGroup& lamp(int id, float height, const SharedPtr<Abstract::Material>& material) {
        GeometryGroup& g = world.group(id);
        TraceWorld::quad(g, -0.5f, -0.5f, 0.5f, 0.5f, 0.f);
        // The quad is modelled at z = 0 and raised by the instance transform alone. The group id
        // doubles as the host value of the instance.
        TraceWorld::instance(g, AffineTm::translation(Dir(0.f, 0.f, height)), material, std::uint64_t(id));
        return g;
    }

    // Keeps a fixed order: the settings are read before the light setup uses them, and the change
    // flags go down only after the setup has looked at them.
    DirectLightingCore& frame() {
        world.session.readSettings();
        world.session.tracer().prepare(world.session);
        world.session.directLighting().createLights(&world.session);
        // If the flags stayed up, the next frame would take each group for changed and rebuild its
        // lights, and the tests for kept objects would fail.
        world.lowerFlags();
        return world.session.directLighting();
    }

    /// The lights made for a group.
    std::vector<Abstract::Light*> lightsOf(const GeometryGroup& g) {
        // Keeps the order of the core's list, so element i of a group with one emitting instance
        // matches slot i of that instance's lights. The pointers are borrowed: once the group is
        // rebuilt or removed they must not be dereferenced.
        std::vector<Abstract::Light*> result;
        for (const LightEntry& entry : world.session.directLighting().lights) {
            if (entry.group == &g) {
                result.push_back(entry.light);
            }
        }
        return result;
    }

    TraceWorld world;
};

TEST(DirectLightingCoreTest, ASceneWithoutEmittersHasOnlyItsEnvironmentLight) {
    LightsWorld w;
    DirectLightingCore& core = w.frame();
    ASSERT_EQ(core.lights.size(), 1);
    EXPECT_EQ(core.lights[0].light, core.environmentLight);
    EXPECT_EQ(core.lights[0].group, nullptr);
    // Without an environment map the sampler is uniform, whatever the environment solver setting
    // says.
    EXPECT_NE(dynamic_cast<EnviroLight<UniformSampler>*>(core.environmentLight), nullptr);
    EXPECT_EQ(core.sunLight, nullptr);
    // The counter includes the environment light, hence 1 and not 0 in a scene without emitters.
    EXPECT_EQ(w.world.stats.getCounter(IStats::LIGHTS), 1u);
    EXPECT_EQ(w.world.stats.getCounter(IStats::PORTALS), 0u);
    EXPECT_FALSE(w.world.scene.environmentChanged);
    EXPECT_NE(dynamic_cast<const GroupDirectSolverNew*>(core.solver.get()), nullptr);
    // A black environment has no power: the distribution's total stays at its floor.
    EXPECT_FLOAT_EQ(core.totalPower, 1e-6f);
    ASSERT_EQ(core.lightPowers.size(), 1);
    // The share is 0 / 1e-6 = 0; the floor of the total keeps this division defined when no light
    // has power.
    EXPECT_EQ(core.lightPowers[0].share, 0.f);
    EXPECT_EQ(core.environmentLight->coreIndex, 0);
}

TEST(DirectLightingCoreTest, OnlyTheLightsOfAChangedGroupAreRebuilt) {
    LightsWorld w;
    const auto materialA = emitter();
    const auto materialB = emitter();
    GeometryGroup& a = w.lamp(10, 2.f, materialA);
    GeometryGroup& b = w.lamp(11, 3.f, materialB);
    DirectLightingCore& core = w.frame();
    const std::vector<Abstract::Light*> firstA = w.lightsOf(a);
    const std::vector<Abstract::Light*> firstB = w.lightsOf(b);
    ASSERT_EQ(firstA.size(), 2u);
    ASSERT_EQ(firstB.size(), 2u);
    const float powerA = firstA[0]->power();
    const float powerB = firstB[0]->power();
    // Two triangles for each of the two lamps plus the environment light: 2 + 2 + 1 = 5.
    EXPECT_EQ(core.lights.size(), 5);
    // The index counts within the group and selects the slot in the light list of each of its
    // instances, so primitive 1 leads to lights[1] of the instance.
    EXPECT_EQ(a.primitive(1)->lightIndex, 1);
    EXPECT_EQ(a.instance(0)->lights[1], firstA[1]);

    // Both materials get brighter, but only b is flagged as changed: only b's lights see it.
    setEmission(*materialA, Rgb(4.f, 4.f, 4.f));
    setEmission(*materialB, Rgb(4.f, 4.f, 4.f));
    b.materialsChanged = 1;
    w.frame();
    EXPECT_EQ(w.lightsOf(a), firstA);
    // The material already emits 4, yet the kept light still reports the power it had at 1, since
    // its power does not follow the material without a rebuild.
    EXPECT_FLOAT_EQ(firstA[0]->power(), powerA);
    const std::vector<Abstract::Light*> secondB = w.lightsOf(b);
    ASSERT_EQ(secondB.size(), 2u);
    // Power is linear in the emission, so going from 1 to 4 gives four times the old value; the
    // tolerance scales with that value.
    EXPECT_NEAR(secondB[0]->power(), 4.f * powerB, 1e-3f * powerB);
    EXPECT_EQ(b.instance(0)->lights[0], secondB[0]);
    EXPECT_EQ(core.lights.size(), 5);

    // A group still waiting for displacement counts as changed as well; a removed group's lights go.
    a.displacementQueue.push(DisplacedTriangleData());
    // Calls the setup directly, without the scene preparation that frame() would run after the
    // push. No flag of group a is up, so the waiting triangle alone makes it count as changed, and
    // its lights now pick up the emission of 4 set earlier.
    w.world.session.directLighting().createLights(&w.world.session);
    EXPECT_NEAR(w.lightsOf(a)[0]->power(), 4.f * powerA, 1e-3f * powerA);
    a.displacementQueue.clear();
    w.world.lowerFlags();
    // Only the address is kept, for comparison. The group is destroyed on the next line, after
    // which neither b nor this pointer may be dereferenced.
    const GeometryGroup* removed = &b;
    w.world.scene.destroyGeometryGroup(&b);
    w.frame();
    // The two lights of group a and the environment light remain.
    EXPECT_EQ(core.lights.size(), 3);
    for (const LightEntry& entry : core.lights) {
        EXPECT_NE(entry.group, removed);
    }
}

TEST(DirectLightingCoreTest, TheSunAndTheSolverAreMadeEveryFrameTheEnvironmentOnlyWhenItChanged) {
    LightsWorld w;
    w.world.settings.set(Setting::LIGHTS_ENV_RESOLUTION, PropertyValue(16));
    w.world.settings.set(Setting::LIGHTS_ENVIRO_SOLVER, PropertyValue(1));
    auto* map = new Testing::TravelMap([](const Dir& d) { return Rgb(0.5f + 0.5f * d.z(), 0.5f, 0.2f); });
    // Takes ownership of the map; the raw pointer stays valid beside it and is used to read the
    // evaluation counter.
    const SharedPtr<Abstract::Map> shared(map);
    w.world.scene.setEnvironment(ColorOrMap(Rgb(0.f, 0.f, 0.f), shared));
    Sun& sun = w.world.scene.sun;
    sun.active = true;
    sun.color = Rgb(100.f, 100.f, 100.f);
    DirectLightingCore& core = w.frame();
    Abstract::EnviroLight* environment = core.environmentLight;
    // Value 1 of the environment solver setting selects this sampler, which applies only because
    // the environment has a map.
    ASSERT_NE(dynamic_cast<EnviroLight<PreciseSampler>*>(environment), nullptr);
    ASSERT_NE(core.sunLight, nullptr);
    EXPECT_TRUE(core.sunLight->isSun);
    const float sunPower = core.sunLight->power();
    // Building the environment light evaluates the map, so this count reveals a rebuild. It is
    // stronger evidence than the address, as a new light could be placed where the old one was.
    const int evaluations = map->evaluations.load();
    EXPECT_GT(evaluations, 0);

    // Nothing changed but the sun's colour and the solver setting: both follow.
    sun.color = Rgb(200.f, 200.f, 200.f);
    w.world.settings.set(Setting::LIGHTS_SOLVER, PropertyValue(0));
    w.frame();
    EXPECT_EQ(core.environmentLight, environment);
    EXPECT_EQ(map->evaluations.load(), evaluations);
    EXPECT_NEAR(core.sunLight->power(), 2.f * sunPower, 1e-3f * sunPower);
    EXPECT_NE(dynamic_cast<const CombinedDirectSolver*>(core.solver.get()), nullptr);
    EXPECT_EQ(core.lights.size(), 2);

    // Switching the sun off removes it.
    sun.enabled = false;
    w.frame();
    EXPECT_EQ(core.sunLight, nullptr);
    EXPECT_EQ(core.lights.size(), 1);

    // A new environment, a new resolution and new portals each rebuild the environment light.
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"environment", [&] { w.world.scene.setEnvironment(ColorOrMap(Rgb(0.f, 0.f, 0.f), shared)); }},
        {"resolution", [&] { w.world.settings.set(Setting::LIGHTS_ENV_RESOLUTION, PropertyValue(17)); }},
        {"portals", [&] { w.lamp(20, 5.f, portalMaterial()); }},
    };
    // setEnvironment with the same map and colour is no change: reset the map pointer first.
    w.world.scene.setEnvironment(ColorOrMap(Rgb(0.f, 0.f, 0.f), nullptr));
    // Settles the state without a map, so that the first step is a real change from no map to the
    // shared one.
    w.frame();
    for (const Step& step : steps) {
        // Each step is followed by two frames. The count has to rise in the first, which shows the
        // rebuild, and stand still in the second, which shows that the new inputs were remembered.
        const int before = map->evaluations.load();
        step.change();
        w.frame();
        EXPECT_GT(map->evaluations.load(), before) << step.name;
        const int after = map->evaluations.load();
        w.frame();
        EXPECT_EQ(map->evaluations.load(), after) << step.name;
    }
    // The last step added one quad with a portal material, which makes two triangles.
    EXPECT_EQ(core.portals.size(), 2);
}

TEST(DirectLightingCoreTest, PortalsAreMadeInWorldSpaceAndLinkedFromTheirInstances) {
    LightsWorld w;
    GeometryGroup& g = w.world.group(30);
    TraceWorld::quad(g, 0.f, 0.f, 1.f, 2.f, 0.f);
    auto* moved = &TraceWorld::instance(g, AffineTm::translation(Dir(0.f, 0.f, 3.f)), portalMaterial());
    // A portal material with sampling disabled still makes portals but no lights.
    auto quiet = portalMaterial();
    quiet->properties.emission.color = ColorOrMap(Rgb(1.f, 1.f, 1.f), nullptr);
    quiet->properties.emission.disableSampling = true;
    TraceWorld::instance(g, AffineTm::translation(Dir(0.f, 0.f, 5.f)), quiet);
    DirectLightingCore& core = w.frame();
    // Two triangles on each of two instances make four portals, since a portal is made per
    // instance and not per primitive.
    ASSERT_EQ(core.portals.size(), 4);
    // The second material emits, but with sampling disabled it yields no lights, so only the
    // environment light is left.
    EXPECT_EQ(core.lights.size(), 1);
    EXPECT_EQ(w.world.stats.getCounter(IStats::PORTALS), 4u);
    const PortalTriangle& first = *moved->portals[0];
    // The quad lies at z = 0 in its group; the 3 comes from the instance's translation.
    EXPECT_FLOAT_EQ(first.p0.z(), 3.f);
    EXPECT_FLOAT_EQ(first.edge1.x(), 1.f);
    EXPECT_NEAR(first.normal.z(), 1.f, 1e-6f);
    // The quad measures 1 by 2, so each triangle has an area of 0.5 * 1 * 2 = 1 and an inverse
    // area of 1.
    EXPECT_FLOAT_EQ(first.invArea, 1.f);
    EXPECT_EQ(g.primitive(1)->portalIndex, 1);
    // The environment light has taken the portals: equal areas, equal shares.
    for (const auto& entry : core.portals) {
        // The translations preserve area, so all four triangles weigh the same: 1 / 4 = 0.25.
        EXPECT_FLOAT_EQ(entry.triangle->selectionProbability, 0.25f);
    }
}

TEST(DirectLightingCoreTest, InstanceListsKeepOneEntryPerLightIndex) {
    LightsWorld w;
    GeometryGroup& g = w.world.group(40);
    TraceWorld::quad(g, -0.5f, -0.5f, 0.5f, 0.5f, 0.f);
    SceneInstance& lit = TraceWorld::instance(g, AffineTm::translation(Dir(0.f, 0.f, 2.f)), emitter(), 1u);
    SceneInstance& plain =
        TraceWorld::instance(g, AffineTm::translation(Dir(2.f, 0.f, 2.f)), Testing::traceMaterial(), 2u);
    // An instance without any material, the extreme case for the light lists: it must be handled
    // without reading material properties.
    auto* bare =
        static_cast<SceneInstance*>(g.addInstance(AnimatedType<AffineTm>(AffineTm::IDENTITY), 3u, nullptr));
    DirectLightingCore& core = w.frame();
    EXPECT_EQ(core.lights.size(), 3);
    EXPECT_EQ(w.world.stats.getCounter(IStats::LIGHTS), 3u);
    // All three instances get a list of two slots, the number of light indices in the group, with
    // null where the instance does not emit. A primitive's light index can therefore be used on
    // any of them, provided the entry is checked for null.
    ASSERT_EQ(lit.lights.size(), 2u);
    ASSERT_EQ(plain.lights.size(), 2u);
    ASSERT_EQ(bare->lights.size(), 2u);
    EXPECT_NE(lit.lights[0], nullptr);
    EXPECT_EQ(plain.lights[0], nullptr);
    EXPECT_EQ(bare->lights[1], nullptr);
    EXPECT_EQ(lit.lights[0]->instance, &lit);

    // While a scene export is pending no lights or portals are made, but the environment is.
    w.world.settings.set(Setting::SYSTEM_SCENE_EXPORT_PATH, PropertyValue(u"/tmp/export.scn"));
    // Marks the group as changed so that this frame visits it again and drops the lights made
    // before.
    g.materialsChanged = 1;
    w.frame();
    EXPECT_EQ(core.lights.size(), 1);
    // The list is emptied, not filled with nulls, and the primitive's index returns to -1; code
    // that looks up a light has to test the index first.
    EXPECT_TRUE(lit.lights.empty());
    EXPECT_EQ(g.primitive(0)->lightIndex, -1);
    // Its statistics still count the lights a render of the scene has.
    EXPECT_EQ(w.world.stats.getCounter(IStats::LIGHTS), 3u);
    EXPECT_EQ(w.world.stats.getCounter(IStats::PORTALS), 0u);
}

TEST(DirectLightingCoreTest, ShadersOverridesAndThePowerDistribution) {
    LightsWorld w;
    struct Shader : Abstract::LightShader {};
    auto* shader = new Shader;
    // The list holds host values stored as pointers, the same conversion that
    // LightShaderEntry::lights applies to the value it is given. With included set, 7 passes and 8
    // does not.
    shader->includeExclude.nodes = Array<const void*>({reinterpret_cast<const void*>(std::uintptr_t(7))});
    shader->includeExclude.included = true;
    w.world.scene.addLightShader(shader);
    auto* volume = new Abstract::VolumeShader;
    w.world.scene.addVolumeShader(volume);
    auto switcher = makeShared<RaySwitcherMap>(ColorOrMap(Rgb(0.2f, 0.2f, 0.2f), nullptr));
    switcher->addOverride(ColorOrMap(Rgb(1.f, 0.f, 0.f), nullptr), RayType::Reflect);
    w.world.scene.setEnvironment(ColorOrMap(Rgb(0.2f, 0.2f, 0.2f), switcher));
    w.lamp(50, 2.f, emitter(Rgb(1.f, 1.f, 1.f)));
    w.lamp(51, 2.f, emitter(Rgb(3.f, 3.f, 3.f)));
    DirectLightingCore& core = w.frame();
    ASSERT_EQ(core.lightShaders.size(), 1);
    EXPECT_EQ(core.lightShaders[0].shader, shader);
    EXPECT_TRUE(core.lightShaders[0].lights(7u));
    EXPECT_FALSE(core.lightShaders[0].lights(8u));
    ASSERT_EQ(core.volumeShaders.size(), 1);
    EXPECT_EQ(core.volumeShaders[0], volume);
    EXPECT_FALSE(core.environmentOverride[0]);
    // The array is indexed by ray type, and only the reflect override was added, so entry 1 alone
    // is set.
    EXPECT_TRUE(core.environmentOverride[1]);
    EXPECT_FALSE(core.environmentOverride[2]);
    EXPECT_FALSE(core.environmentOverride[3]);

    // Lights of the groups in id order, then the environment; shares follow the powers.
    ASSERT_EQ(core.lights.size(), 5);
    double total = 0.0;
    for (std::int64_t i = 0; i < core.lights.size(); ++i) {
        // A light's coreIndex is its position in the list, and the power entries use the same
        // order, so one index serves both.
        EXPECT_EQ(core.lights[i].light->coreIndex, i);
        EXPECT_EQ(core.lightPowers[i].light, core.lights[i].light);
        total += core.lights[i].light->power();
    }
    EXPECT_EQ(core.lights[0].group->getId(), 50);
    EXPECT_EQ(core.lights[2].group->getId(), 51);
    EXPECT_EQ(core.lights[4].light, core.environmentLight);
    EXPECT_NEAR(core.totalPower, total, 1e-4 * total);
    // Emission 3 against 1 on equal quads gives three times the share. The environment has power
    // too, which lowers both shares but leaves their ratio alone.
    EXPECT_NEAR(core.lightPowers[2].share, 3.f * core.lightPowers[0].share, 1e-5f);
    // The running sum ends at 1 in the last entry, up to rounding, because the shares are powers
    // divided by their total.
    EXPECT_NEAR(core.lightPowers[4].cumulative, 1.f, 1e-5f);
}

TEST(DirectLightingCoreTest, AFrameTheDefaultSolverCannotTakeFallsBackToTheHierarchicalSolver) {
    LightsWorld w;
    GeometryGroup& g = w.world.group(60);
    TraceWorld::quad(g, -0.1f, -0.1f, 0.1f, 0.1f, 0.f);
    const auto material = emitter();
    // Lays the instances on a 16 by 16 grid, for example i = 17 at (1, 1). With two triangles each
    // this makes 512 lights, more than the default solver accepts.
    for (int i = 0; i < 256; ++i) {
        TraceWorld::instance(g, AffineTm::translation(Dir(float(i % 16), float(i / 16), 2.f)), material,
                             std::uint64_t(i));
    }
    DirectLightingCore& core = w.frame();
    const auto* hierarchical = dynamic_cast<const HierarchicalDirectSolver*>(core.solver.get());
    ASSERT_NE(hierarchical, nullptr);
    // Every emitting triangle is a leaf; the environment has no power.
    EXPECT_EQ(hierarchical->tree().width, 512);
    EXPECT_EQ(w.world.stats.getCounter(IStats::LIGHT_GROUPS), 256u);
    for (const LightEntry& entry : core.lights) {
        if (entry.light != core.environmentLight) {
            // The links to the tree exist for the emitting triangles only; the environment light
            // is skipped as it has no leaf here.
            EXPECT_NE(entry.light->treeNode, nullptr);
        }
    }
    // The flat solver takes any number of lights.
    w.world.settings.set(Setting::LIGHTS_SOLVER, PropertyValue(0));
    g.materialsChanged = 1;
    EXPECT_EQ(w.frame().lights.size(), 512 + 1);
    EXPECT_NE(dynamic_cast<const CombinedDirectSolver*>(w.world.session.directLighting().solver.get()),
              nullptr);
}

/// A parent vertex on the floor and an escaped child ray from it.
struct EscapeWorld : LightsWorld {
    EscapeWorld() {
        // The floor is the only group at this point. Lamps added later do not matter, because the
        // pointer is kept.
        floor = *world.scene.geometryGroups.begin();
        parent.session = &world.session;
        parent.primitive = floor->primitive(0);
        parent.instance = floor->instance(0);
        parent.group = floor;
        parent.material = floor->instance(0)->getMaterial(-1, 0);
        parent.geometricNormal = Dir(0.f, 0.f, 1.f);
        parent.shadingNormal = Dir(0.f, 0.f, 1.f);
    }

    ShadeContext child(const Dir& direction, int rayType) {
        ShadeContext c;
        c.session = &world.session;
        // The child points at the member of this fixture, so later changes to the parent show in
        // children made before, and the fixture must outlive them.
        c.parent = &parent;
        c.rayOrigin = Pos(0.f, 0.f, 0.f);
        c.rayDirection = direction;
        c.rayType = std::uint32_t(rayType);
        return c;
    }

    GeometryGroup* floor = nullptr;
    ShadeContext parent;
};

TEST(DirectLightingCoreTest, EscapedRaysSeeTheEnvironmentItsOverridesAndTheSun) {
    EscapeWorld w;
    w.world.scene.setEnvironment(ColorOrMap(Rgb(0.4f, 0.4f, 0.4f), nullptr));
    Sun& sun = w.world.scene.sun;
    sun.active = true;
    sun.dirTo = Dir(0.f, 0.f, 1.f);
    sun.color = Rgb(50.f, 50.f, 50.f);
    sun.visibleReflect = false;
    DirectLightingCore& core = w.frame();
    // The wide-gamut colour is the one to compare with, since evalEnvironment returns radiance in
    // that space.
    const Rgb background = w.world.scene.environment.getWideColor();

    // Base rays: environment and sun, their densities times the solver's pick probabilities.
    ShadeContext up = w.child(Dir(0.f, 0.f, 1.f), 0);
    const Rgb seen = core.evalEnvironment(up, 0.f, true);
    EXPECT_EQ(up.flags & ShadeContext::FLAG_ENVIRONMENT, 0u);
    // The light takes the direction in which the light travels, down to the surface, so the ray is
    // the reverse of the upward child ray. Lane 3 of the result holds the sun's sampling density.
    const Rgb sunSeen = core.sunLight->radianceForRay(0.5f, Ray(Pos(), Dir(0.f, 0.f, -1.f)), 0.f);
    EXPECT_NEAR(seen.r(), background.r() + sunSeen.r(), 1e-3f * sunSeen.r());
    LightEstimateCache cache;
    const float pickEnvironment =
        core.solver->pickProbability(0.5f, Pos(), Dir(0.f, 0.f, 1.f), 1, *core.environmentLight, cache);
    const float pickSun =
        core.solver->pickProbability(0.5f, Pos(), Dir(0.f, 0.f, 1.f), 1, *core.sunLight, cache);
    EXPECT_GT(pickSun, 0.f);
    // Each density is weighted by its own pick probability before the two are added. The
    // environment has no map and is sampled uniformly over the sphere, which gives 1 / (4 pi) =
    // 0.0796.
    EXPECT_NEAR(seen[3], 0.07957747f * pickEnvironment + sunSeen[3] * pickSun, 1e-3f * sunSeen[3]);
    // Without weighting, the plain densities.
    const Rgb plain = core.evalEnvironment(up, 0.f, false);
    EXPECT_NEAR(plain[3], 0.07957747f + sunSeen[3], 1e-3f * sunSeen[3]);

    // Reflect rays do not see the hidden sun.
    ShadeContext reflected = w.child(Dir(0.f, 0.f, 1.f), 1);
    EXPECT_NEAR(core.evalEnvironment(reflected, 0.f, false).r(), background.r(), 1e-6f);

    // The parent's background override answers its ray type with density 1 / (4 pi).
    auto overrideMap = makeShared<RaySwitcherMap>(ColorOrMap(Rgb(0.f, 0.f, 0.f), nullptr));
    overrideMap->addOverride(ColorOrMap(Rgb(0.f, 1.f, 0.f), nullptr), RayType::Refract);
    auto material = Testing::traceMaterial();
    material->properties.backgroundOverride = overrideMap;
    // The context stores a raw pointer; the local shared pointer has to stay alive while the
    // parent is used.
    w.parent.material = material.get();
    ShadeContext refracted = w.child(Dir(0.f, 1.f, 0.f), 2);
    const Rgb overridden = core.evalEnvironment(refracted, 0.f, false);
    // The override is given in linear RGB and comes back in the wide-gamut space, so the expected
    // value goes through the same matrix.
    const Rgb green = linRGB2linWideRGBMatrix * Rgb(0.f, 1.f, 0.f);
    EXPECT_NEAR(overridden.g(), green.g(), 1e-5f);
    EXPECT_FLOAT_EQ(overridden[3], 0.07957747f);

    // An environment light that excludes the parent's instance leaves only the sun.
    core.environmentLight->linkedInstances = {w.floor->instance(0)->getValue()};
    // The parent still carries the override material, but that answers refract rays only, so this
    // base ray looks at the scene's lights.
    ShadeContext again = w.child(Dir(0.f, 0.f, 1.f), 0);
    EXPECT_NEAR(core.evalEnvironment(again, 0.f, false).r(), sunSeen.r(), 1e-3f * sunSeen.r());

    // Weighting needs a parent with a surface or a medium.
    w.parent.primitive = nullptr;
    w.parent.material = nullptr;
    ShadeContext lost = w.child(Dir(0.f, 0.f, 1.f), 0);
    try {
        core.evalEnvironment(lost, 0.f, true);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        // Only the prefix of the message is compared, so the text after it may change freely.
        EXPECT_EQ(e.getMessage().substr(0, 5), String(u"STOP@"));
    }
}

} // namespace
} // namespace Velmix
