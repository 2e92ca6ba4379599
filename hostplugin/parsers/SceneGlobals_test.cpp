// What the translation gives the core scene beyond its nodes: the environment with its
// per-ray-type overrides, the global medium, the default lights of material-editor renders, and
// the atmospherics as volume shaders.

#include "core/api/ICore.h"
#include "core/api/IScene.h"
#include "core/api/RaySwitcherMap.h"
#include "host/materials/Atmospherics.h"
#include "host/objects/Lights.h"
#include "hostplugin/parsers/CameraParser.h"
#include "hostplugin/parsers/ReferenceManager.h"
#include "hostplugin/parsers/SceneParser.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/testing/TestScenes.h"
#include "hostplugin/velmixApi/RenderParams.h"

#include <functional>

namespace Velmix {
namespace {

using namespace Testing;

class SceneGlobalsTest : public RendererFixture {
public:
    void SetUp() override {
        RendererFixture::SetUp();
        renderer = makeRenderer();
        camera = addCamera(*host, u"Cam", Host::Point3(0, -60, 0), Host::Point3(0, 0, 0));
        addBox(*host, u"Box", 10.f, Host::Point3(0, 0, 0));
        host->SetBackGround(0, Host::Point3(0.1f, 0.2f, 0.3f));
    }
    /// Translates the scene (a material-editor render with the default lights when given) and
    /// hands the core scene to inspect.
    void translate(const std::function<void(IScene&)>& inspect, bool materialEditor = false,
                   std::vector<Host::DefaultLight> defaultLights = {}, ReferenceManager* references = nullptr,
                   bool update = false) {
        MaxSettings& settings = renderer->settings();
        ICore* core = MaxEnvironment::get()->mainCore();
        IScene* scene = core->createScene();
        {
            RenderParams params;
            Host::RendParams rp;
            rp.width = 32;
            rp.height = 24;
            rp.inMtlEdit = materialEditor ? 1 : 0;
            params.setupFromOpen(renderer, host->GetRootNode(), camera, rp, int(defaultLights.size()),
                                 defaultLights.data(), settings);
            setupViewAndShutter(params, 0, Host::FrameRendParams(), Host::ViewParams(), settings);
            params.interactive = references != nullptr;
            // What an earlier translation left.
            scene->setEnvironment(ColorOrMap(Rgb(0.7f, 0.7f, 0.7f), nullptr));
            const TranslationContext context{core, scene, &settings};
            SceneParser parser(context, params, references);
            setupCamera(params, *scene, settings);
            if (update) {
                parser.translateChanges();
            } else {
                parser.translateAll();
            }
            inspect(*scene);
        }
        core->destroyScene(scene);
    }

    VelmixMax* renderer = nullptr;
    Host::INode* camera = nullptr;
};

// Each override takes its ray type when its switch is on, with its map when its map switch is on
// and its colour otherwise; one that names the main background map is no override; without any
// the main environment is set directly.
TEST_F(SceneGlobalsTest, RayTypeOverridesOfTheEnvironment) {
    auto* main = new Host::CheckerTex();
    auto* other = new Host::CheckerTex();
    struct Override {
        bool on;
        bool useMap;
        Host::Texmap* map;
    };
    const struct {
        const char* name;
        bool mainMap;
        Override direct, reflect, refract;
        bool switcher;
        bool overridden[3];
        bool mapped[3];
    } cases[] = {
        {"all off", true, {false, true, other}, {false, true, other}, {false, true, other}, false, {}, {}},
        {"switches on, maps off, colour background", false, {true, false, other}, {true, false, other},
         {true, false, other}, true, {true, true, true}, {false, false, false}},
        {"reflect map", true, {false, true, other}, {true, true, other}, {false, true, other}, true,
         {false, true, false}, {false, true, false}},
        {"the main map again", true, {true, true, main}, {false, true, other}, {false, true, other}, false, {}, {}},
        {"the main map and a colour", true, {true, true, main}, {false, true, other}, {true, false, main}, true,
         {false, false, true}, {false, false, false}},
        {"all three maps", true, {true, true, other}, {true, true, other}, {true, true, other}, true,
         {true, true, true}, {true, true, true}},
    };
    MaxSettings& settings = renderer->settings();
    settings.set(RendererSetting::BG_SOURCE, PropertyValue(0));
    settings.set(RendererSetting::BG_COLOR_DIRECT, PropertyValue(Float4(0.9f, 0.f, 0.f, 1.f)));
    settings.set(RendererSetting::BG_COLOR_REFLECT, PropertyValue(Float4(0.f, 0.9f, 0.f, 1.f)));
    settings.set(RendererSetting::BG_COLOR_REFRACT, PropertyValue(Float4(0.f, 0.f, 0.9f, 1.f)));
    const int on[3] = {RendererSetting::BG_OVERRIDE_DIRECT, RendererSetting::BG_OVERRIDE_REFLECT,
                       RendererSetting::BG_OVERRIDE_REFRACT};
    const int use[3] = {RendererSetting::BG_TEXMAP_USE_DIRECT, RendererSetting::BG_TEXMAP_USE_REFLECT,
                        RendererSetting::BG_TEXMAP_USE_REFRACT};
    const int map[3] = {RendererSetting::BG_TEXMAP_DIRECT, RendererSetting::BG_TEXMAP_REFLECT,
                        RendererSetting::BG_TEXMAP_REFRACT};
    const RayType types[3] = {RayType::Direct, RayType::Reflect, RayType::Refract};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The host keeps the map (a map nothing refers to is deleted) and is told not to use it.
        host->SetEnvironmentMap(main);
        host->SetUseEnvironmentMap(c.mainMap ? 1 : 0);
        const Override overrides[3] = {c.direct, c.reflect, c.refract};
        for (int i = 0; i < 3; ++i) {
            settings.set(on[i], PropertyValue(overrides[i].on));
            settings.set(use[i], PropertyValue(overrides[i].useMap));
            settings.setTexmapParam(map[i], overrides[i].map);
        }
        translate([&](IScene& scene) {
            const ColorOrMap environment = scene.getEnvironment();
            const auto* switcher =
                environment.hasMap() ? dynamic_cast<const RaySwitcherMap*>(environment.getMap().get()) : nullptr;
            ASSERT_EQ(switcher != nullptr, c.switcher);
            if (!switcher) {
                EXPECT_EQ(environment.hasMap(), c.mainMap);
                EXPECT_NEAR(environment.getColor().g(), 0.2f, 1e-6f);
                return;
            }
            // The base answer is the main environment.
            EXPECT_EQ(switcher->getSlot(RayType::Base).hasMap(), c.mainMap);
            for (int i = 0; i < 3; ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(switcher->isOverridden(types[i]), c.overridden[i]);
                if (c.overridden[i]) {
                    const ColorOrMap& slot = switcher->getSlot(types[i]);
                    EXPECT_EQ(slot.hasMap(), c.mapped[i]);
                    EXPECT_NEAR(slot.getColor().asFloat4()[i == 0 ? 0 : i == 1 ? 1 : 2], 0.9f, 1e-6f);
                }
            }
        });
    }
}

// The first run of an interactive session builds the environment whatever the tracker says; an
// update rebuilds it when the background, an override or the sun (one flag: environmentChanged)
// or the settings changed, and leaves it alone otherwise.
TEST_F(SceneGlobalsTest, AnInteractiveRestartRebuildsTheEnvironmentOnlyWhenItChanged) {
    const struct {
        const char* name;
        bool update;
        bool environment, settings;
        bool rebuilt;
    } cases[] = {
        {"first run, nothing flagged", false, false, false, true},
        {"nothing changed", true, false, false, false},
        {"background, an override or the sun edited", true, true, false, true},
        {"settings edited", true, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReferenceManager references;
        references.environmentChanged = c.environment;
        references.settingsChanged = c.settings;
        translate(
            [&c](IScene& scene) {
                EXPECT_NEAR(scene.getEnvironment().getColor().g(), c.rebuilt ? 0.2f : 0.7f, 1e-6f);
            },
            false, {}, &references, c.update);
    }
}

// The global medium follows its material and switch; atmospherics become volume shaders, active
// ones only; the default lights of a material-editor render become light shaders unless the
// editor uses the custom scene.
TEST_F(SceneGlobalsTest, GlobalMediumAtmosphericsAndDefaultLights) {
    MaxSettings& settings = renderer->settings();
    auto* medium = standardMaterial(u"Haze", Host::Color(0.5f, 0.5f, 0.5f));
    const struct {
        const char* name;
        Host::Mtl* material;
        bool use;
        bool present;
    } media[] = {{"set and on", medium, true, true}, {"set and off", medium, false, false}, {"none", nullptr, true, false}};
    for (const auto& c : media) {
        SCOPED_TRACE(c.name);
        settings.setMtlParam(RendererSetting::GLOBAL_VOLUME_MTL, c.material);
        settings.set(RendererSetting::GLOBAL_VOLUME_MTL_USE, PropertyValue(c.use));
        translate([&](IScene& scene) { EXPECT_EQ(scene.getGlobalMedium() != nullptr, c.present); });
    }

    host->addAtmospheric(new Host::FogAtmospheric(Host::Color(0.5f, 0.5f, 0.5f), 0.01f));
    host->addAtmospheric(new Host::FogAtmospheric(Host::Color(0.5f, 0.5f, 0.5f), 0.02f));
    translate([](IScene& scene) { EXPECT_EQ(scene.volumeShaderCount(), 2); });
    // A material-editor render has none.
    translate([](IScene& scene) { EXPECT_EQ(scene.volumeShaderCount(), 0); }, true);

    std::vector<Host::DefaultLight> lights(2);
    lights[0].tm = Host::Matrix3::Translation(Host::Point3(0, -50, 50));
    lights[1].tm = Host::Matrix3::Translation(Host::Point3(0, 50, -50));
    for (const bool custom : {false, true}) {
        SCOPED_TRACE(custom ? "custom scene" : "default lights");
        settings.set(RendererSetting::MTL_EDITOR_CUSTOM, PropertyValue(custom));
        translate([custom](IScene& scene) { EXPECT_EQ(scene.lightShaderCount(), custom ? 0 : 2); }, true, lights);
        // A production render never takes them.
        translate([](IScene& scene) { EXPECT_EQ(scene.lightShaderCount(), 0); }, false, lights);
    }
}

} // namespace
} // namespace Velmix
