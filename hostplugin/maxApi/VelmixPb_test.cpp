/*
 * Checks the renderer's parameter block from four sides: its table row by row against an included
 * layout list, the flags and defaults of some host descriptors, the delivery of changes, and the
 * conversion of values from older versions. Values written with SetValue reach the renderer's list
 * of delivered changes only when the host processes its events, so the delivery tests drain the
 * events first and look only at what arrives afterwards. The block descriptor is shared by the
 * code under test, so a test that alters it has to put it back.
 */
#include "hostplugin/maxApi/VelmixPb.h"

#include "core/api/SettingIds.h"
#include "host/objects/HostText.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/testing/RendererTesting.h"

namespace Velmix {
namespace {

using Testing::RendererFixture;

class VelmixPbTest : public RendererFixture {};

// The saved layout of the block: ids, internal names and types in their order.
TEST_F(VelmixPbTest, TheBlockKeepsItsSavedLayout) {
    struct Row {
        int id;
        const char16_t* name;
        int type;
    };
    // The loop below reads indices 0 to 244, so the included list has to supply at least 245
    // entries, each in the field order of Row.
    const Row rows[] = {
#include "hostplugin/maxApi/VelmixPbLayout.inc"
    };
    Host::ParamBlockDesc2& desc = velmixPbDesc();
    // 245 saved rows plus the placeholder at index 245. This stops the test on a mismatch because
    // the lookups by index below rely on the count.
    ASSERT_EQ(desc.Count(), 246);
    EXPECT_EQ(desc.version, VELMIX_PB_VERSION);
    EXPECT_EQ(desc.flags, 0x242);
    for (int i = 0; i < 245; ++i) {
        const Host::ParamDef& def = desc.GetParamDefByIndex(i);
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(def.ID, rows[i].id);
        EXPECT_EQ(def.int_name, rows[i].name);
        EXPECT_EQ(def.type, rows[i].type);
        // Removed rows are recognised by their display name alone. The flag and the accessor must
        // then agree with it: a removed row is marked obsolete and has no accessor, a live row is
        // the reverse.
        const bool removed = def.local_name == u"Removed parameter";
        EXPECT_EQ(def.flags & Host::P_OBSOLETE, removed ? Host::P_OBSOLETE : 0);
        EXPECT_EQ(def.accessor != nullptr, !removed);
    }
    const Host::ParamDef& placeholder = desc.GetParamDefByIndex(245);
    EXPECT_EQ(placeholder.ID, 805);
    EXPECT_EQ(placeholder.flags, 0x10);
    // Limits and defaults come from the descriptors.
    const Host::ParamDef& blades = desc.GetParamDef(RendererSetting::DOF_BOKEH_BLADES);
    EXPECT_EQ(blades.range_low.i, 3);
    EXPECT_EQ(blades.range_high.i, 128);
    EXPECT_EQ(blades.def.i, 6);
}

TEST_F(VelmixPbTest, HostDescriptorsAreRegisteredWithTheUsersDefaults) {
    ASSERT_EQ(hostDescriptorCount(), 80);
    struct Case {
        int id;
        std::uint32_t flags;
        PropertyValue defaultValue;
    };
    const Case cases[] = {
        {RendererSetting::RENDER_STAMP, 0x8008, PropertyValue(u"Velmix Renderer | %c | Time: %pt | Passes: %pp | Primitives: %si | Rays/s: %pr")},
        {RendererSetting::RENDERSTAMP_USE, 0x8408, PropertyValue(false)},
        {RendererSetting::DR_SLAVE_ADDRESSES, 0x0, PropertyValue(String())},
        {RendererSetting::MTL_EDITOR_CUSTOM, 0x8, PropertyValue(true)},
        {RendererSetting::BG_SOURCE, 0x8, PropertyValue(0)},
        {RendererSetting::VFB_AUTOSAVE_FILENAME, 0x8, PropertyValue(u"C:/autosave.exr")},
    };
    // The lookup goes through the general registry by id, so it succeeds only for registered
    // descriptors; the count of 80 above holds even without registration.
    for (const Case& c : cases) {
        const PropertyDescriptor* descriptor = PropertyDescriptor::get(c.id);
        ASSERT_NE(descriptor, nullptr) << c.id;
        EXPECT_EQ(descriptor->flags, c.flags) << c.id;
        EXPECT_EQ(descriptor->defaultValue, c.defaultValue) << c.id;
    }
}

TEST_F(VelmixPbTest, ABurstOfChangesReachesTheRendererOncePerParameterInIdOrder) {
    VelmixMax* renderer = makeRenderer();
    // Delivers whatever creating the renderer left pending, so that it falls before the starting
    // count.
    host->ProcessEvents();
    const std::size_t before = renderer->deliveredChanges().size();
    Host::IParamBlock2* block = renderer->GetParamBlock(0);
    // Three writes to one parameter must collapse into a single delivery, because pending changes
    // are kept in a map keyed by parameter id.
    block->SetValue(RendererSetting::LOCK_MAX, 0, 1);
    block->SetValue(RendererSetting::LOCK_MAX, 0, 0);
    block->SetValue(RendererSetting::LOCK_MAX, 0, 1);
    block->SetValue(RendererSetting::MTL_EDITOR_CUSTOM, 0, 0);
    EXPECT_EQ(renderer->deliveredChanges().size(), before);
    host->ProcessEvents();
    const std::vector<int> delivered(renderer->deliveredChanges().begin() + std::ptrdiff_t(before),
                                     renderer->deliveredChanges().end());
    // LOCK_MAX was written first but arrives second: the order follows the ids, not the writes.
    EXPECT_EQ(delivered, (std::vector<int>{RendererSetting::MTL_EDITOR_CUSTOM, RendererSetting::LOCK_MAX}));
}

// A change whose delivery was still waiting when the plug-in stopped (the delivery goes with the
// environment's window) does not keep the changes of the next start from being delivered.
TEST_F(VelmixPbTest, AChangeLeftWaitingAtAStopDoesNotHoldBackTheNextStartsChanges) {
    // No events are processed before the stop, so this delivery is still pending. If the pending
    // mark outlived the stop, later changes would post no delivery and the list below would stay
    // empty.
    makeRenderer()->GetParamBlock(0)->SetValue(RendererSetting::LOCK_MAX, 0, 1);
    Testing::stopRendererPlugin();
    ASSERT_TRUE(Testing::startRendererPlugin());
    VelmixMax* renderer = makeRenderer();
    host->ProcessEvents();
    const std::size_t before = renderer->deliveredChanges().size();
    renderer->GetParamBlock(0)->SetValue(RendererSetting::MTL_EDITOR_CUSTOM, 0, 0);
    host->ProcessEvents();
    const std::vector<int> delivered(renderer->deliveredChanges().begin() + std::ptrdiff_t(before),
                                     renderer->deliveredChanges().end());
    EXPECT_EQ(delivered, (std::vector<int>{RendererSetting::MTL_EDITOR_CUSTOM}));
}

// The conversion of blocks saved by older versions: which steps run for which version.
TEST_F(VelmixPbTest, OldBlocksAreConvertedFromTheirVersionOn) {
    struct Case {
        int version;
        float interval;
        int secondarySolver;
        int engine;
        float iso;
    };
    // Old values: ISO 400 in 1038, autosave 600 s in 179, solver 3 and engine 0.
    const Case cases[] = {
        {938478, 10.f, 3, 0, 100.f},       {938486, 10.f, 3, 0, 100.f}, {938586, 10.f, 3, 0, 100.f},
        {938483, 10.f, 4, 2, 100.f},       {938485, 10.f, 3, 2, 100.f}, {938482, 10.000001f, 4, 2, 100.f},
        {938479, 10.000001f, 4, 2, 400.f}, {1, 10.000001f, 4, 2, 400.f}, {938587, 10.000001f, 4, 2, 400.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // Each case asks for its own renderer because the interval is never reset here; a block
        // already converted would carry 10.000001 into the next case.
        VelmixMax* renderer = makeRenderer();
        Host::IParamBlock2* block = renderer->GetParamBlock(0);
        block->SetValue(RemovedParam::EXPOSURE_ISO, 0, 400.f);
        block->SetValue(RemovedParam::AUTOSAVE_SECONDS, 0, 600);
        block->SetValue(Setting::SHADING_SECONDARY_SOLVER, 0, 3);
        block->SetValue(Setting::SHADING_RENDER_ENGINE, 0, 0);
        block->SetValue(Setting::COLOR_MAP_ISO, 0, 100.f);
        convertRendererBlock(block, c.version);
        EXPECT_EQ(block->GetFloat(RendererSetting::VFB_AUTOSAVE_INTERVAL), c.interval);
        EXPECT_EQ(block->GetInt(Setting::SHADING_SECONDARY_SOLVER), c.secondarySolver);
        EXPECT_EQ(block->GetInt(Setting::SHADING_RENDER_ENGINE), c.engine);
        EXPECT_EQ(block->GetFloat(Setting::COLOR_MAP_ISO), c.iso);
    }
}

TEST_F(VelmixPbTest, ARendererSavedWithAnOldBlockIsConvertedWhenTheSceneLoads) {
    VelmixMax* renderer = makeRenderer();
    Host::IParamBlock2* block = renderer->GetParamBlock(0);
    block->SetValue(RemovedParam::AUTOSAVE_SECONDS, 0, 600);
    block->SetValue(Setting::SHADING_RENDER_ENGINE, 0, 0);
    block->SetValue(Setting::PROGRESSIVE_PASS_LIMIT, 0, 77);
    const Host::MSTR path = Host::toHost((folder / "old.vxs").genericStr());
    // The version is lowered just for the save, so that the file claims to be 938482 while holding
    // today's layout.
    velmixPbDesc().version = 938482;
    const bool saved = host->SaveToFile(path.c_str());
    // Restored before the result is asserted, since a failing assertion leaves the test at once
    // and the old version would remain in the shared descriptor.
    velmixPbDesc().version = VELMIX_PB_VERSION;
    ASSERT_TRUE(saved);
    host->resetScene();
    ASSERT_TRUE(host->LoadFromFile(path.c_str())) << Host::fromHost(host->GetLastFileError()).toUtf8();
    auto* loaded = static_cast<VelmixMax*>(host->GetCurrentRenderer(false));
    ASSERT_NE(loaded, nullptr);
    Host::IParamBlock2* loadedBlock = loaded->GetParamBlock(0);
    EXPECT_EQ(loadedBlock->GetFloat(RendererSetting::VFB_AUTOSAVE_INTERVAL), 10.000001f);
    EXPECT_EQ(loadedBlock->GetInt(Setting::SHADING_RENDER_ENGINE), 2);
    // A parameter no conversion step is expected to touch must come through the load and reach the
    // renderer's settings too.
    EXPECT_EQ(loaded->settings().get(Setting::PROGRESSIVE_PASS_LIMIT).getInt(), 77);
    // Saved with the current version, the same scene loads unchanged.
    ASSERT_TRUE(host->SaveToFile(path.c_str()));
    // Zero is the value the engine step would turn into 2, so finding 0 after the load shows that
    // no conversion ran.
    loadedBlock->SetValue(Setting::SHADING_RENDER_ENGINE, 0, 0);
    ASSERT_TRUE(host->SaveToFile(path.c_str()));
    ASSERT_TRUE(host->LoadFromFile(path.c_str()));
    // Asks the host for the current renderer again, as loadedBlock was obtained before this second
    // load.
    EXPECT_EQ(static_cast<VelmixMax*>(host->GetCurrentRenderer(false))->GetParamBlock(0)->GetInt(
                  Setting::SHADING_RENDER_ENGINE),
              0);
}

} // namespace
} // namespace Velmix
