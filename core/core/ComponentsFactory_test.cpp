/*
 * Checks that the factory maps each frame's settings to the right component. The helper
 * settingsWith lays a test's values over a fixed baseline and returns the record the factory
 * reads, while expectStop demands a failure whose message has the expected prefix. Functions
 * ending in Kind are tested on such records or on a scene; the create functions are tested by
 * casting the returned object to the expected concrete type. Components that need a whole session
 * are made from a TraceWorld or EnviroWorld, whose settings are changed between creations, so the
 * order of statements matters in those tests.
 */
#include "core/core/ComponentsFactory.h"

#include "base/common/Exception.h"
#include "core/api/RaySwitcherMap.h"
#include "core/api/SettingIds.h"
#include "core/common/TestingHosts.h"
#include "core/components/adaptivity/UniformError.h"
#include "core/components/denoising/NonLocalMeans.h"
#include "core/components/prefilters/BlackmanHarrisImagePreFilter.h"
#include "core/components/prefilters/NoImagePreFilter.h"
#include "core/components/prefilters/TentImagePreFilter.h"
#include "core/directLighting/CombinedDirectSolver.h"
#include "core/directLighting/GroupDirectSolver.h"
#include "core/directLighting/GroupDirectSolverNew.h"
#include "core/directLighting/HierarchicalDirectSolver.h"
#include "core/scene/Scene.h"
#include "core/scene/bvh/NaiveStructureBuilder.h"
#include "core/scene/bvh/SahBvhBuilder.h"
#include "core/scene/lights/EnviroTesting.h"
#include "core/scene/lights/FastCompensatedSampler.h"
#include "core/scene/lights/FastSampler.h"
#include "core/scene/lights/PreciseSampler.h"
#include "core/scene/lights/UniformSampler.h"
#include "core/shading/TracingTesting.h"
#include "core/structs/FrameSettings.h"

#include <gtest/gtest.h>

#include <functional>

namespace Velmix {
namespace {

using Kind = ComponentsFactory::StructureKind;

/// The frame's record of the default settings with these values in place.
FrameSettings settingsWith(std::initializer_list<std::pair<int, PropertyValue>> values) {
    // The registry outlives a single test, so the descriptors are registered on the first call
    // that finds it empty. This keeps the tests independent of the order they run in and of how
    // many of them call this helper.
    if (PropertyDescriptor::descriptorsCount() == 0) {
        PropertyDescriptor::registerCoreDescriptors();
    }
    Testing::MapSettings settings = Testing::MapSettings::withDefaults();
    // The baseline fixes the settings these tests depend on, so that a changed default cannot
    // alter a result. It has to come before the loop: a later set replaces an earlier one, which
    // is how a test asking for structure 0 gets 0 and not the 1 given here.
    settings.set(Setting::GEOMETRY_ACCELERATION_STRUCTURE, PropertyValue(1));
    settings.set(Setting::SYSTEM_SCENE_EXPORT_PATH, PropertyValue(u""));
    settings.set(Setting::LIGHTS_SOLVER, PropertyValue(1));
    settings.set(Setting::LIGHTS_ENVIRO_SOLVER, PropertyValue(0));
    settings.set(Setting::DENOISE_FILTER_TYPE, PropertyValue(0));
    settings.set(Setting::IMAGE_PREFILTER_TYPE, PropertyValue(2));
    for (const auto& [id, value] : values) {
        settings.set(id, value);
    }
    return FrameSettings::read(settings);
}

// Passes when the call throws an Exception whose message starts with the five characters STOP@. A
// call that returns is recorded as a failure, and an exception of another type leaves the helper
// and fails the test in gtest. The text in what labels a failure and is not compared with the
// message.
void expectStop(const std::function<void()>& call, const char* what) {
    try {
        call();
        ADD_FAILURE() << what << ": no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage().substr(0, 5), String(u"STOP@")) << what << ": " << e.what();
    }
}

// Covers both the choice and the object made from it, since a right kind could still be turned
// into the wrong builder.
TEST(ComponentsFactory, StructureBuilders) {
    struct Case {
        const char* name;
        int acceleration;
        const char16_t* exportPath;
        int primitives;
        Kind kind;
    };
    // The first two rows stand on either side of the limit: 15 primitives stay naive, 16 get the
    // hierarchy. The next two use 5000 primitives, so the count cannot be what makes them naive;
    // the structure setting and the export path are. In the last row the small count wins over
    // structure 2.
    const Case cases[] = {
        {"15 primitives", 1, u"", 15, Kind::NAIVE},
        {"16 primitives", 1, u"", 16, Kind::SAH_BVH},
        {"no hierarchy asked for", 0, u"", 5000, Kind::NAIVE},
        {"scene export pending", 1, u"/tmp/export", 5000, Kind::NAIVE},
        {"small group with Embree chosen", 2, u"", 15, Kind::NAIVE},
    };
    for (const Case& c : cases) {
        const FrameSettings settings =
            settingsWith({{Setting::GEOMETRY_ACCELERATION_STRUCTURE, PropertyValue(c.acceleration)},
                          {Setting::SYSTEM_SCENE_EXPORT_PATH, PropertyValue(c.exportPath)}});
        EXPECT_EQ(ComponentsFactory::structureKind(settings, c.primitives), c.kind) << c.name;
        AutoPtr<Abstract::StructureBuilder> builder = ComponentsFactory::createStructureBuilder(settings, c.primitives);
        if (c.kind == Kind::NAIVE) {
            EXPECT_NE(dynamic_cast<NaiveStructureBuilder*>(builder.get()), nullptr) << c.name;
        } else {
            EXPECT_NE(dynamic_cast<SahBvhBuilder*>(builder.get()), nullptr) << c.name;
        }
    }
    // With the same structure setting, 15 primitives passed in the table above because the naive
    // builder was taken first. At 16 the setting counts, and creating the builder must stop.
    const FrameSettings embree = settingsWith({{Setting::GEOMETRY_ACCELERATION_STRUCTURE, PropertyValue(2)}});
    expectStop([&] { ComponentsFactory::createStructureBuilder(embree, 16); }, "Embree at 16 primitives");
}

TEST(ComponentsFactory, DirectSolvers) {
    using Solver = ComponentsFactory::DirectSolverKind;
    // 3 (photon) has no solver of its own and takes the hierarchical one.
    const std::pair<int, Solver> known[] = {{0, Solver::COMBINED},
                                            {1, Solver::GROUP_NEW},
                                            {2, Solver::GROUP},
                                            {3, Solver::HIERARCHICAL},
                                            {4, Solver::HIERARCHICAL}};
    for (const auto& [value, kind] : known) {
        EXPECT_EQ(ComponentsFactory::directSolverKind(
                      settingsWith({{Setting::LIGHTS_SOLVER, PropertyValue(value)}})),
                  kind)
            << value;
    }
    // The two values lie directly outside the known range of 0 to 4, one at each end.
    for (const int unknown : {5, -1}) {
        // The record is built outside the checked call, so the STOP@ message must come from
        // choosing the solver and not from reading the settings.
        const FrameSettings settings = settingsWith({{Setting::LIGHTS_SOLVER, PropertyValue(unknown)}});
        expectStop([&] { ComponentsFactory::directSolverKind(settings); }, "lights.solver");
    }
    // A value of the wrong type fails the type check.
    EXPECT_THROW(
        ComponentsFactory::directSolverKind(settingsWith({{Setting::LIGHTS_SOLVER, PropertyValue(1.f)}})),
        Exception);
}

// Repeats the mapping on real objects. Each solver is a temporary that lives until the end of its
// EXPECT statement, so the cast pointer is compared while the object still exists, and the solver
// is gone before the next setting is made.
TEST(ComponentsFactory, DirectSolverObjects) {
    Testing::TraceWorld world;
    world.set(Setting::LIGHTS_SOLVER, PropertyValue(0));
    EXPECT_NE(dynamic_cast<CombinedDirectSolver*>(ComponentsFactory::createDirectSolver(world.session).get()), nullptr);
    world.set(Setting::LIGHTS_SOLVER, PropertyValue(1));
    EXPECT_NE(dynamic_cast<GroupDirectSolverNew*>(ComponentsFactory::createDirectSolver(world.session).get()), nullptr);
    world.set(Setting::LIGHTS_SOLVER, PropertyValue(2));
    EXPECT_NE(dynamic_cast<GroupDirectSolver*>(ComponentsFactory::createDirectSolver(world.session).get()), nullptr);
    world.set(Setting::LIGHTS_SOLVER, PropertyValue(4));
    EXPECT_NE(dynamic_cast<HierarchicalDirectSolver*>(ComponentsFactory::createDirectSolver(world.session).get()),
              nullptr);
    // Solvers 0, 1, 2 and 4 must be made silently. Checking this before value 3 is tried also
    // ensures that the single message counted below comes from value 3.
    EXPECT_TRUE(world.logger.messages.empty());
    // 3 (photon) renders with the hierarchical solver and says so, naming the values that work.
    world.set(Setting::LIGHTS_SOLVER, PropertyValue(3));
    EXPECT_NE(dynamic_cast<HierarchicalDirectSolver*>(ComponentsFactory::createDirectSolver(world.session).get()),
              nullptr);
    // An ASSERT, because the next lines index the first message and must not run on an empty list.
    ASSERT_EQ(world.logger.messages.size(), 1u);
    EXPECT_EQ(world.logger.messages[0].type, LogMessage::WARNING);
    EXPECT_EQ(world.logger.messages[0].text,
              u"lights.solver 3 (Photon) has no solver of its own: the frame renders with lights.solver 4 "
              u"(Hierarchical). The values with a solver are 0 (Combined), 1 (GroupNew), 2 (Group) and 4 (Hierarchical).");
}

// The uniform sampler has to be checked first, while the world has no environment map. Once the
// map is in place the solver setting decides, and the same world serves for values 0, 1 and 2 in
// turn.
TEST(ComponentsFactory, EnvironmentLightObjects) {
    Testing::EnviroWorld w;
    w.world.set(Setting::LIGHTS_ENV_RESOLUTION, PropertyValue(8));
    EXPECT_NE(dynamic_cast<EnviroLight<UniformSampler>*>(ComponentsFactory::createEnviroLight(w.world.session).get()),
              nullptr);
    // The map's red channel grows with x, so its cells differ: cell 0 is (0, 1, 1) and cell 7 is
    // (7, 1, 1). The 8 matches the resolution set above.
    w.environment(Rgb(0.f, 0.f, 0.f), Testing::cellMap(8, [](int x, int) { return Rgb(float(x), 1.f, 1.f); }));
    w.world.set(Setting::LIGHTS_ENVIRO_SOLVER, PropertyValue(0));
    EXPECT_NE(dynamic_cast<EnviroLight<FastSampler>*>(ComponentsFactory::createEnviroLight(w.world.session).get()),
              nullptr);
    w.world.set(Setting::LIGHTS_ENVIRO_SOLVER, PropertyValue(1));
    EXPECT_NE(dynamic_cast<EnviroLight<PreciseSampler>*>(ComponentsFactory::createEnviroLight(w.world.session).get()),
              nullptr);
    w.world.set(Setting::LIGHTS_ENVIRO_SOLVER, PropertyValue(2));
    EXPECT_NE(dynamic_cast<EnviroLight<FastCompensatedSampler>*>(
                  ComponentsFactory::createEnviroLight(w.world.session).get()),
              nullptr);
    // The first value past the known solvers. The map is still set, so the value is looked at and
    // must stop.
    w.world.set(Setting::LIGHTS_ENVIRO_SOLVER, PropertyValue(3));
    expectStop([&] { ComponentsFactory::createEnviroLight(w.world.session); }, "lights.enviroSolver");
}

TEST(ComponentsFactory, EnvironmentSamplers) {
    using Sampler = ComponentsFactory::EnviroSamplerKind;
    // The smallest map that can be instantiated: black, opaque and not a ray switcher. In both
    // eval methods the comma operator first sets alpha to 1 and then yields the value returned.
    struct PlainMap : Abstract::Map {
        Rgb evalColor(const IShadeContext&, void*, float& alpha) const override { return alpha = 1.f, Rgb(); }
        float evalMono(const IShadeContext&, void*, float& alpha) const override { return alpha = 1.f, 0.f; }
        Dir evalBump(const IShadeContext&, void*) const override { return Dir(); }
        bool exportXml(IResourceManager&, XmlWriterNode&) const override { return false; }
        String getName() const override { return String(u"PlainMap"); }
    };
    const SharedPtr<Abstract::Map> map = makeShared<PlainMap>();
    // The three switchers separate the base entry from the overrides. The first has a colour and
    // no map, the second a map as its base with a plain colour for direct rays, and the third the
    // reverse. The base entry is expected to decide, so the second counts as a map and the third
    // as a colour.
    const SharedPtr<Abstract::Map> colourSwitch = makeShared<RaySwitcherMap>(ColorOrMap(Rgb(1.f, 1.f, 1.f), nullptr));
    auto mapSwitcher = makeShared<RaySwitcherMap>(ColorOrMap(Rgb(0.f, 0.f, 0.f), map));
    mapSwitcher->addOverride(ColorOrMap(Rgb(1.f, 0.f, 0.f), nullptr), RayType::Direct);
    auto overriddenColour = makeShared<RaySwitcherMap>(ColorOrMap(Rgb(1.f, 1.f, 1.f), nullptr));
    overriddenColour->addOverride(ColorOrMap(Rgb(0.f, 0.f, 0.f), map), RayType::Direct);
    struct Case {
        const char* name;
        SharedPtr<Abstract::Map> environment;
        int solver;
        Sampler kind;
    };
    // Without a map the solver value is not examined: 9 is no known solver, yet the result is
    // UNIFORM. The two rows with solver 1 over a colour show the same, as that value gives PRECISE
    // once there is a map.
    const Case cases[] = {
        {"no map, any solver", nullptr, 9, Sampler::UNIFORM},
        {"switcher over a colour", colourSwitch, 1, Sampler::UNIFORM},
        {"switcher whose map is only an override", overriddenColour, 1, Sampler::UNIFORM},
        {"switcher over a map", mapSwitcher, 0, Sampler::FAST},
        {"map, precise", map, 1, Sampler::PRECISE},
        {"map, compensated", map, 2, Sampler::FAST_COMPENSATED},
    };
    for (const Case& c : cases) {
        // A new scene for each row keeps one row's environment from reaching the next.
        Scene scene;
        scene.setEnvironment(ColorOrMap(Rgb(0.5f, 0.5f, 0.5f), c.environment));
        EXPECT_EQ(ComponentsFactory::enviroSamplerKind(
                      scene, settingsWith({{Setting::LIGHTS_ENVIRO_SOLVER, PropertyValue(c.solver)}})),
                  c.kind)
            << c.name;
    }
    // The counterpart of the row with solver 9: as soon as a map is present, an unknown solver is
    // an error.
    Scene scene;
    scene.setEnvironment(ColorOrMap(Rgb(0.5f, 0.5f, 0.5f), map));
    const FrameSettings unknown = settingsWith({{Setting::LIGHTS_ENVIRO_SOLVER, PropertyValue(3)}});
    expectStop([&] { ComponentsFactory::enviroSamplerKind(scene, unknown); }, "lights.enviroSolver");
}

TEST(ComponentsFactory, AdaptivityAndPrefilters) {
    using Adaptivity = ComponentsFactory::AdaptivityKind;
    // Filter type 2 is the one that selects the non-local means; 0 and 1 both lead to the uniform
    // error estimate.
    EXPECT_EQ(
        ComponentsFactory::adaptivityKind(settingsWith({{Setting::DENOISE_FILTER_TYPE, PropertyValue(2)}})),
        Adaptivity::NON_LOCAL_MEANS);
    EXPECT_EQ(
        ComponentsFactory::adaptivityKind(settingsWith({{Setting::DENOISE_FILTER_TYPE, PropertyValue(1)}})),
        Adaptivity::UNIFORM_ERROR);
    EXPECT_EQ(
        ComponentsFactory::adaptivityKind(settingsWith({{Setting::DENOISE_FILTER_TYPE, PropertyValue(0)}})),
        Adaptivity::UNIFORM_ERROR);
    // The kind is compared directly with the setting's number, so the values of the enumeration
    // must stay equal to 0 to 6. Renumbering them would break this loop.
    for (int type = 0; type <= 6; ++type) {
        EXPECT_EQ(ComponentsFactory::imagePreFilterKind(
                      settingsWith({{Setting::IMAGE_PREFILTER_TYPE, PropertyValue(type)}})),
                  type);
    }
    const FrameSettings unknown = settingsWith({{Setting::IMAGE_PREFILTER_TYPE, PropertyValue(7)}});
    // Both entry points must refuse 7, the first value past the range, so neither falls back to a
    // default filter.
    expectStop([&] { ComponentsFactory::imagePreFilterKind(unknown); }, "image.prefilter.type");
    expectStop([&] { ComponentsFactory::createImagePreFilter(unknown); }, "image.prefilter.type 7");

    // Not const, because the filter type is changed in the record further down. The width of 3 is
    // the full width, and the filter reports half of it: 3 / 2 = 1.5.
    FrameSettings tent = settingsWith({{Setting::IMAGE_PREFILTER_TYPE, PropertyValue(2)},
                                       {Setting::IMAGE_PREFILTER_WIDTH, PropertyValue(3.f)}});
    AutoPtr<Abstract::ImagePreFilter> filter = ComponentsFactory::createImagePreFilter(tent);
    EXPECT_NE(dynamic_cast<TentImagePreFilter*>(filter.get()), nullptr);
    EXPECT_FLOAT_EQ(filter->halfWidth(), 1.5f);
    // The record is edited directly, which skips the settings map and shows that creation looks at
    // the record alone.
    tent.image.prefilterType = 0;
    EXPECT_NE(dynamic_cast<NoImagePreFilter*>(ComponentsFactory::createImagePreFilter(tent).get()), nullptr);
    tent.image.prefilterType = 6;
    EXPECT_NE(dynamic_cast<BlackmanHarrisImagePreFilter*>(ComponentsFactory::createImagePreFilter(tent).get()),
              nullptr);
}

// The image is 40 by 30, but the region starts at x = 10 and ends at y = 20. With the other two
// edges at the image border it spans (10, 0) to (40, 20), so the importance map must measure 40 -
// 10 = 30 by 20 - 0 = 20 pixels and not the image size.
TEST(ComponentsFactory, AdaptivityObjects) {
    Testing::TraceWorld world;
    world.set(Setting::IMAGE_WIDTH, PropertyValue(40));
    world.set(Setting::IMAGE_HEIGHT, PropertyValue(30));
    world.set(Setting::IMAGE_REGION_START_X, PropertyValue(10));
    world.set(Setting::IMAGE_REGION_END_Y, PropertyValue(20));
    world.set(Setting::ADAPTIVITY_INTERVAL, PropertyValue(7));
    struct Case {
        int filterType;
        bool adaptivity;
        bool denoise;
    };
    world.set(Setting::DENOISE_TEXTURE_BLUR, PropertyValue(2.5f));
    // The rows vary the adaptivity switch independently of the filter. Denoising is expected
    // exactly where the filter type is not 0, so type 1 with adaptivity off still has denoising
    // on.
    for (const Case c : {Case{0, true, false}, Case{1, false, true}, Case{2, true, true}}) {
        world.set(Setting::DENOISE_FILTER_TYPE, PropertyValue(c.filterType));
        world.set(Setting::ADAPTIVITY_ENABLE, PropertyValue(c.adaptivity));
        AutoPtr<Abstract::Adaptivity> a = ComponentsFactory::createAdaptivity(world.session);
        if (c.filterType == 2) {
            // The full denoiser loads every feature pair.
            const auto* full = dynamic_cast<NonLocalMeans*>(a.get());
            ASSERT_NE(full, nullptr);
            EXPECT_EQ(a->name, String(u"full"));
            // The mask looks at the lowest three bits, which must all be set; higher flags are
            // free to differ.
            EXPECT_EQ(a->buffers.flags & 7, 7);
            EXPECT_EQ(full->textureBlur, 2.5f);
        } else {
            ASSERT_NE(dynamic_cast<UniformError*>(a.get()), nullptr) << c.filterType;
            EXPECT_EQ(a->name, String(u"uniform error"));
        }
        // These checks hold for both concrete types, so the common values must be filled in
        // whichever one is made.
        EXPECT_EQ(a->interval, 7);
        EXPECT_EQ(a->adaptivityEnabled, c.adaptivity);
        EXPECT_EQ(a->denoiseEnabled, c.denoise);
        EXPECT_EQ(a->buffers.region, PixelRect(10, 0, 40, 20));
        // The size is asserted before the map is indexed: (29, 19) is the last pixel of a 30 by 20
        // map and would lie outside a smaller one. Its value of 1 is the importance before
        // anything has been rendered.
        ASSERT_EQ(a->importance.getWidth(), 30);
        ASSERT_EQ(a->importance.getHeight(), 20);
        EXPECT_EQ(a->importance(29, 19), 1.f);
    }
}

} // namespace
} // namespace Velmix
