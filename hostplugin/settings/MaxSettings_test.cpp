/*
 * Tests the settings through a renderer that the host itself creates, so reads and writes pass
 * through a real parameter block. The tests store values with set, then compare get, which applies
 * the substitutions, with getValueRaw or the block, which show what is really stored. Each test
 * gets a new renderer, so stored values do not carry over, while host-wide state such as the gamma
 * manager has to be put back by hand.
 */
#include "hostplugin/settings/MaxSettings.h"

#include "base/common/Exception.h"
#include "core/api/SettingIds.h"
#include "host/app/Interface.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/testing/RendererTesting.h"

namespace Velmix {
namespace {

using Testing::RendererFixture;
using namespace RendererSetting;

class MaxSettingsTest : public RendererFixture {
public:
    void SetUp() override {
        // The base set-up must come first: it starts the plug-in, and the host can make the
        // renderer by name only once its class is listed.
        RendererFixture::SetUp();
        renderer = makeRenderer();
    }
    MaxSettings& settings() { return renderer->settings(); }
    // Returns the message of a refused write, or an empty text when the value was accepted and
    // therefore stored. Only Exception is caught; anything else fails the test.
    std::string errorOf(int id, const PropertyValue& value) {
        try {
            settings().set(id, value);
        } catch (const Exception& e) {
            return e.what();
        }
        return "";
    }
    // Made by the host and current in its scene, so it is not deleted here.
    VelmixMax* renderer = nullptr;
};

TEST_F(MaxSettingsTest, InteractiveModeForcesItsValuesAndRawReadsSeeTheStoredOnes) {
    MaxSettings& s = settings();
    s.set(Setting::PROGRESSIVE_TIME_LIMIT, PropertyValue(60000));
    // With the multiplier 0.25 the interactive ratio is 16 * 0.25 = 4. With 0.01 it would be 0.16,
    // and the read gives 1 instead, so the ratio never drops to zero.
    s.set(Setting::SHADING_GI_TO_AA_RATIO, PropertyValue(16));
    s.set(INTERACTIVE_GI_SAMPLES_MULT, PropertyValue(0.25f));
    s.set(IS_INTERACTIVE, PropertyValue(true));
    EXPECT_EQ(s.get(Setting::PROGRESSIVE_TIME_LIMIT).getInt(), 0);
    EXPECT_EQ(s.getValueRaw(Setting::PROGRESSIVE_TIME_LIMIT).getInt(), 60000);
    EXPECT_EQ(s.get(Setting::SYSTEM_NUM_THREADS).getInt(), -1);
    EXPECT_EQ(s.get(Setting::SHADING_GI_TO_AA_RATIO).getInt(), 4);
    s.set(INTERACTIVE_GI_SAMPLES_MULT, PropertyValue(0.01f));
    EXPECT_EQ(s.get(Setting::SHADING_GI_TO_AA_RATIO).getInt(), 1);
    EXPECT_TRUE(s.get(Setting::SYSTEM_MINIMIZE_PRECOMP).getBool());
    EXPECT_TRUE(s.get(Setting::SYSTEM_SCENE_EXPORT_PATH).getString().isEmpty());
    // Substitution happens on reading, so leaving interactive mode brings back the stored 60000;
    // baking mode does not touch that property.
    s.set(IS_INTERACTIVE, PropertyValue(false));
    s.set(IS_BAKING, PropertyValue(true));
    EXPECT_FALSE(s.get(MB_USE_CAMERA).getBool());
    EXPECT_EQ(s.get(Setting::PROGRESSIVE_TIME_LIMIT).getInt(), 60000);
}

TEST_F(MaxSettingsTest, PresetsDerivedValuesAndOverrides) {
    MaxSettings& s = settings();
    s.set(Setting::GI_UHDCACHE_PRECISION, PropertyValue(1.0f));
    s.set(Setting::GI_UHDCACHE_RECORD_QUALITY, PropertyValue(512));
    // Preset 0 hides both stored values behind 0.4 and 256; preset 1 lets the stored 1.0 through
    // again.
    s.set(GI_UHDCACHE_PRESET, PropertyValue(0));
    EXPECT_FLOAT_EQ(s.get(Setting::GI_UHDCACHE_PRECISION).getFloat(), 0.4f);
    EXPECT_EQ(s.get(Setting::GI_UHDCACHE_RECORD_QUALITY).getInt(), 256);
    s.set(GI_UHDCACHE_PRESET, PropertyValue(1));
    EXPECT_EQ(s.get(Setting::GI_UHDCACHE_PRECISION).getFloat(), 1.0f);

    // Nothing has been written to the lock yet, so 1234 is the seed under its default; unlocking
    // gives 0.
    EXPECT_EQ(s.get(Setting::SYSTEM_RANDOM_SEED).getInt(), 1234);
    s.set(LOCK_SAMPLING_PATTERN, PropertyValue(false));
    EXPECT_EQ(s.get(Setting::SYSTEM_RANDOM_SEED).getInt(), 0);

    s.set(COLORMAP_ADDITIONAL_GAMMA, PropertyValue(0.2f));
    // The expected gamma is a base plus the additional 0.2: 2.2 + 0.2 with the gamma manager
    // enabled, 1.0 + 0.2 with it disabled.
    Host::gammaMgr.Enable(1);
    EXPECT_FLOAT_EQ(s.get(Setting::COLOR_MAP_GAMMA).getFloat(), 2.4f);
    Host::gammaMgr.Enable(0);
    EXPECT_FLOAT_EQ(s.get(Setting::COLOR_MAP_GAMMA).getFloat(), 1.2f);
    // The manager is shared by the whole program, so it is enabled again for the tests that
    // follow.
    Host::gammaMgr.Enable(1);

    s.set(Setting::COLOR_MAP_ISO, PropertyValue(100.f));
    s.setSceneOverride(Setting::COLOR_MAP_ISO, PropertyValue(800.f));
    EXPECT_EQ(s.get(Setting::COLOR_MAP_ISO).getFloat(), 800.f);
    EXPECT_EQ(s.getValueRaw(Setting::COLOR_MAP_ISO).getFloat(), 100.f);
    s.clearSceneOverrides();
    EXPECT_EQ(s.get(Setting::COLOR_MAP_ISO).getFloat(), 100.f);

    // The working directory is the host's configuration folder joined with "velmix/".
    EXPECT_TRUE(s.get(Setting::SYSTEM_WORKING_DIRECTORY).getString().endsWith("plugcfg/velmix/"));
    // 1053 has no descriptor: it reads and writes gi.hdCache.save as 0 or 1.
    s.set(RendererSetting::HD_CACHE_SAVE_AS_INT, PropertyValue(5));
    // Any non-zero number counts as true, so the 5 written reads back as 1.
    EXPECT_TRUE(s.get(Setting::GI_HD_CACHE_SAVE).getBool());
    EXPECT_EQ(s.get(RendererSetting::HD_CACHE_SAVE_AS_INT).getInt(), 1);
}

TEST_F(MaxSettingsTest, WritesCheckTypeAndRangeAndKeepTheStoredValue) {
    EXPECT_EQ(errorOf(DOF_BOKEH_BLADES, PropertyValue(2)),
              "Illegal value of property dof.bokehBlades: '2'; required: Between 3 and 128");
    EXPECT_EQ(errorOf(MTL_EDITOR_LIGHTS_SIZE, PropertyValue(2.0f)),
              "Illegal value of property mtlEditor.lightsSize: '2'; required: Between 0.01 and 1.5");
    // NaN fails every ordered comparison, so a check that only looks for values below or above the
    // limits would accept it. Just the start of the message is compared.
    EXPECT_EQ(errorOf(MTL_EDITOR_LIGHTS_SIZE, PropertyValue(std::nanf(""))).find("Illegal value"), 0u);
    // The message names the type that was passed first, then the declared one; an int is not
    // converted.
    EXPECT_EQ(errorOf(LOCK_MAX, PropertyValue(1)), "Property lockMax is int, not bool");
    EXPECT_EQ(errorOf(99999, PropertyValue(1)), "Property not found: 99999");
    // The refused 2 left the default in place.
    EXPECT_EQ(settings().get(DOF_BOKEH_BLADES).getInt(), 6);
    // An old scene may store a value outside the range: reads clamp it, the block keeps it.
    renderer->GetParamBlock(0)->SetValue(DOF_BOKEH_BLADES, 0, 500);
    EXPECT_EQ(settings().get(DOF_BOKEH_BLADES).getInt(), 128);
    EXPECT_EQ(renderer->GetParamBlock(0)->GetInt(DOF_BOKEH_BLADES), 500);
}

TEST_F(MaxSettingsTest, StorageFollowsTheLiveParameters) {
    MaxSettings& s = settings();
    // A removed parameter's id is not live: the setting lives in the local values.
    EXPECT_FALSE(s.hasLiveParameter(Setting::COLOR_MAP_GAMMA));
    EXPECT_TRUE(s.hasLiveParameter(LOCK_MAX));
    EXPECT_TRUE(s.hasLocalValue(IS_INTERACTIVE));
    s.set(VFB_IMMEDIATE_REDRAW, PropertyValue(true));
    EXPECT_TRUE(s.hasLocalValue(VFB_IMMEDIATE_REDRAW));
    // A list parameter reads its first entry.
    const Host::MCHAR* addresses[] = {u"10.0.0.1", u"10.0.0.2"};
    renderer->GetParamBlock(0)->Append(DR_SLAVE_ADDRESSES, 2, addresses);
    EXPECT_EQ(s.get(DR_SLAVE_ADDRESSES).getString(), String("10.0.0.1"));
    EXPECT_EQ(s.getValueAt(DR_SLAVE_ADDRESSES, 0, nullptr, 1).getString(), String("10.0.0.2"));
    // Maps of the block and the background.
    EXPECT_EQ(s.collectReferencedMapsAndMtls(), (std::set<Host::ReferenceTarget*>{nullptr}));
    EXPECT_THROW(s.setMtlParam(BG_SOURCE + 100000, nullptr), Exception);
    Host::Color colour;
    host->SetBackGround(0, Host::Point3(0.5f, 0.25f, 0.f));
    EXPECT_EQ(s.getBackground(0, colour), nullptr);
    EXPECT_EQ(colour, Host::Color(0.5f, 0.25f, 0.f));
    // Source 1 no longer follows the host's background colour, so the result is white although the
    // host still holds the other colour.
    s.set(BG_SOURCE, PropertyValue(1));
    s.getBackground(0, colour);
    EXPECT_EQ(colour, Host::Color(1.f, 1.f, 1.f));
}

} // namespace
} // namespace Velmix
