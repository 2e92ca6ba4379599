// What a change of a renderer parameter pushes straight to its target: the material editor's
// samples render again, the colour mapping reaches the frame-buffer window; a renderer that is
// not the production renderer does nothing.

#include "hostplugin/maxApi/ParamChangeReactions.h"

#include "core/api/ColorMappingParams.h"
#include "core/api/IFrameBuffer.h"
#include "core/api/SettingIds.h"
#include "host/objects/Node.h"
#include "host/ui/MaterialEditor.h"
#include "hostplugin/maxApi/VelmixMax.h"
#include "hostplugin/maxApi/VelmixPb.h"
#include "hostplugin/parsers/ReferenceManager.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/velmixApi/FbWindow.h"
#include "hostplugin/velmixApi/MaxEnvironment.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

namespace Velmix {
namespace {

using Testing::RendererFixture;

// Changes renderer settings one at a time and compares counters and the window's colour mapping
// from before and after each change. The fixture gives a test one sphere with a standard material
// and one renderer, and change() both sets a value and runs the host's events, so a check can
// follow it directly. The long test walks a table on a single renderer and then repeats two
// changes on a second one. The sweep over the ids needs no host, as it only calls the two
// functions that classify an id.
class ParamChangeReactionsTest : public RendererFixture {
public:
    // The base class has to run first, since the host used here comes from it. The closing
    // ProcessEvents handles what the set-up itself queued, so that it is not counted as part of a
    // test's first change.
    void SetUp() override {
        RendererFixture::SetUp();
        renderer = makeRenderer();
        call("createSphere(\"Ball\", 20)");
        call("createStandardMaterial(\"Ball\", [0.9, 0.05, 0.05], \"\")");
        host->ProcessEvents();
    }
    /// Sets the renderer's parameter and lets the block deliver the change.
    void change(VelmixMax* target, int id, const PropertyValue& value) {
        target->settings().set(id, value);
        host->ProcessEvents();
    }
    // Returns a copy, so a mapping fetched before a change stays as it was and can be compared
    // with one fetched afterwards.
    ColorMappingParams windowMapping() const {
        return MaxEnvironment::get()->mainFrameBuffer()->getColorMapping();
    }
    VelmixMax* renderer = nullptr;
};

// The rows run in order on the same renderer and nothing is reset between them, so each row starts
// from the values the earlier ones left. A new row must not rely on defaults that a row above it
// has changed.
TEST_F(ParamChangeReactionsTest, EachChangePushesItsReactionToItsTarget) {
    Host::Mtl* red = host->GetINodeByName(u"Ball")->GetMtl();
    ASSERT_NE(red, nullptr);
    Host::HostMtlEditor& editor = host->materialEditor();
    ASSERT_TRUE(editor.SetSampleSize(8));
    // Two shown samples, slot 2 the active one; slot 4 holds the material without a sample.
    ASSERT_TRUE(editor.SetSlotMaterial(0, red));
    // All three slots share one material, so what sets slot 4 apart is only that no sample was
    // rendered for it.
    ASSERT_TRUE(editor.SetSlotMaterial(2, red));
    ASSERT_TRUE(editor.SetSlotMaterial(4, red));
    Host::MSTR error;
    // Rendering a sample here is what makes slots 0 and 2 count as shown; without these two calls
    // there would be no sample to render again.
    ASSERT_NE(editor.RenderSample(0, error), nullptr) << Host::fromHost(error).toUtf8();
    ASSERT_NE(editor.RenderSample(2, error), nullptr);
    // Every row checks that slot 2 is still the active one, so a reaction that visits the other
    // slots has to leave the selection as it found it.
    ASSERT_TRUE(editor.SetActiveSlot(2));
    ASSERT_EQ(MaxEnvironment::get()->fbWindow()->kind(), 1);

    using Check = std::function<void(const ColorMappingParams&)>;
    const struct Row {
        int id;
        const char* name;
        // The row for the custom switch negates the current value, which makes it a real change
        // whichever way the renderer starts.
        PropertyValue value;
        /// Sample renders the change starts: each shown slot, then the active one again.
        int sampleRenders;
        // Null in the material editor's rows; an empty std::function tests as false, which sends
        // the loop to its check that the mapping stayed the same.
        Check mapping;
    } rows[] = {
        {RendererSetting::MTL_EDITOR_CUSTOM, "mtlEditor.custom",
         PropertyValue(!renderer->settings().get(RendererSetting::MTL_EDITOR_CUSTOM).getBool()), 3, nullptr},
        {RendererSetting::MTL_EDITOR_QUALITY, "mtlEditor.quality", PropertyValue(2.f), 3, nullptr},
        {RendererSetting::MTL_EDITOR_LIGHTS_INTENSITY, "mtlEditor.lightsIntensity", PropertyValue(2.f), 3, nullptr},
        {RendererSetting::MTL_EDITOR_LIGHTS_SIZE, "mtlEditor.lightsSize", PropertyValue(1.2f), 3, nullptr},
        {Setting::COLOR_MAP_HIGHLIGHT_COMPRESSION, "colorMap.highlightCompression", PropertyValue(0.5f), 0,
         [](const ColorMappingParams& m) { EXPECT_FLOAT_EQ(m.highlightCompression, 0.5f); }},
        {Setting::COLOR_MAP_COLOR_TEMP, "colorMap.colorTemp", PropertyValue(5000.f), 0,
         [](const ColorMappingParams& m) { EXPECT_FLOAT_EQ(m.colorTemp, 5000.f); }},
        {Setting::COLOR_MAP_CONTRAST, "colorMap.contrast", PropertyValue(1.3f), 0,
         [](const ColorMappingParams& m) { EXPECT_FLOAT_EQ(m.contrast, 1.3f); }},
        {Setting::COLOR_MAP_SIMPLE_EXPOSURE, "colorMap.simpleExposure", PropertyValue(1.5f), 0,
         [](const ColorMappingParams& m) { EXPECT_FLOAT_EQ(m.simpleExposure, 1.5f); }},
        {Setting::COLOR_MAP_ISO, "colorMap.iso", PropertyValue(400.f), 0,
         [](const ColorMappingParams& m) { EXPECT_FLOAT_EQ(m.iso, 400.f); }},
        {Setting::COLOR_MAP_F_STOP, "colorMap.fStop", PropertyValue(4.f), 0,
         [](const ColorMappingParams& m) { EXPECT_FLOAT_EQ(m.fStop, 4.f); }},
        {Setting::COLOR_MAP_SHUTTER_SPEED, "colorMap.shutterSpeed (the exposure time is its inverse)",
         PropertyValue(250.f), 0, [](const ColorMappingParams& m) { EXPECT_FLOAT_EQ(m.exposureTime, 1.f / 250.f); }},
        {Setting::COLOR_MAP_TINT, "colorMap.tint (a lane of 0 is floored)", PropertyValue(0.5f, 0.25f, 0.f), 0,
         [](const ColorMappingParams& m) {
             EXPECT_FLOAT_EQ(m.tint[0], 0.5f);
             EXPECT_FLOAT_EQ(m.tint[1], 0.25f);
             // The blue lane is set to 0 but arrives as 1e-6, while 0.5 and 0.25 pass through
             // unaltered.
             EXPECT_FLOAT_EQ(m.tint[2], 1e-6f);
         }},
        {Setting::DENOISE_BLEND_AMOUNT, "denoise.blendAmount", PropertyValue(0.3f), 0,
         [](const ColorMappingParams& m) { EXPECT_FLOAT_EQ(m.blendAmount, 0.3f); }},
        {RendererSetting::COLORMAP_ADDITIONAL_GAMMA, "colormap.additionalGamma", PropertyValue(0.5f), 0,
         [this](const ColorMappingParams& m) {
             // The 0.5 of the row is not what the window gets: the expected gamma is read back
             // from the renderer's COLOR_MAP_GAMMA setting.
             EXPECT_FLOAT_EQ(m.gamma, renderer->settings().get(Setting::COLOR_MAP_GAMMA).getFloat());
             // Guards the line above, which would also hold if both sides had simply stayed at the
             // default gamma.
             EXPECT_NE(m.gamma, ColorMappingParams().gamma);
         }},
        {RendererSetting::COLORMAP_EXPOSURE_TYPE, "colormap.exposureType", PropertyValue(1), 0,
         [](const ColorMappingParams& m) { EXPECT_TRUE(m.usePhotographic); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The render and delivery counters keep growing over the whole test, so only their
        // differences say anything about one row.
        const int rendersBefore = editor.SampleRenders();
        const std::size_t deliveredBefore = renderer->deliveredChanges().size();
        const ColorMappingParams before = windowMapping();
        change(renderer, row.id, row.value);
        // Exactly one delivery per change: none would mean the reaction was never asked for, two
        // would make the render count below ambiguous.
        ASSERT_EQ(renderer->deliveredChanges().size(), deliveredBefore + 1);
        EXPECT_EQ(editor.SampleRenders() - rendersBefore, row.sampleRenders);
        EXPECT_EQ(editor.ActiveSlot(), 2);
        if (row.sampleRenders) {
            EXPECT_NE(editor.SampleImage(0), nullptr);
            EXPECT_NE(editor.SampleImage(2), nullptr);
            // A reaction renders only slots that already had a sample; slot 4 must not gain one
            // just because it holds a material.
            EXPECT_EQ(editor.SampleImage(4), nullptr);
        }
        if (row.mapping) {
            row.mapping(windowMapping());
        } else {
            // The exposure stands for the mapping here, showing that a preview setting does not
            // reach the window.
            EXPECT_EQ(windowMapping().simpleExposure, before.simpleExposure);
        }
    }

    // A renderer that is not the production renderer changes neither target.
    auto* other = static_cast<VelmixMax*>(velmixClassDesc().Create(0));
    ASSERT_NE(other, nullptr);
    // Handles whatever creating the second renderer queued before its deliveries are counted.
    host->ProcessEvents();
    const int rendersBefore = editor.SampleRenders();
    const float exposureBefore = windowMapping().simpleExposure;
    const std::size_t deliveredBefore = other->deliveredChanges().size();
    // An exposure of -2 is far from the 1.5 set by the table, so a push to the window would show.
    change(other, Setting::COLOR_MAP_SIMPLE_EXPOSURE, PropertyValue(-2.f));
    change(other, RendererSetting::MTL_EDITOR_QUALITY, PropertyValue(3.f));
    // Both changes are delivered, so the unchanged targets below come from the reaction holding
    // back and not from a lost change.
    EXPECT_EQ(other->deliveredChanges().size(), deliveredBefore + 2);
    EXPECT_EQ(windowMapping().simpleExposure, exposureBefore);
    EXPECT_EQ(editor.SampleRenders(), rendersBefore);
    // The test created this renderer itself through the class descriptor, so it also releases it.
    other->DeleteThis();
}

// What each parameter's change tells the change tracking and whether it lays the dialog out anew,
// for every id a setting can have.
TEST(ParamChangeKinds, EveryIdHasTheKindOfItsSet) {
    // The scene and silent sets share no id, whereas the layout set is independent of both: 101 is
    // in scene and layout, and 185 is silent yet still lays the dialog out anew.
    const std::set<int> scene = {14,  101, 143, 162,  165,  169,  343,  632,  634,  636,  808,  809,
                                 810, 811, 1000, 1011, 1028, 1029, 1048, 1082, 1083, 1084, 1085};
    const std::set<int> silent = {118, 136, 144, 149, 160,  177,  178,  180,  181,  185,  186,  313, 330,
                                  332, 333, 339, 340, 341,  344,  803,  993,  995,  996,  997,  998, 1030,
                                  1033, 1034, 1035, 1041, 1042, 1053, 1054, 1055, 1067, 1076, 1077};
    const std::set<int> layout = {101, 102, 103, 120, 139, 151, 153,  170,  172,  185,  186,  313,
                                  314, 725, 811, 820, 994, 996, 1011, 1013, 1014, 1015, 1016, 1024,
                                  1028, 1029, 1043, 1046, 1047, 1048, 1053, 1057, 1077, 1082, 1084, 1085};
    // A std::set drops a repeated id without a word, so the sizes catch a duplicate or a lost
    // entry. Whoever adds an id must raise the count too.
    ASSERT_EQ(scene.size(), 23u);
    ASSERT_EQ(silent.size(), 37u);
    ASSERT_EQ(layout.size(), 36u);
    // The range includes numbers in none of the sets, such as 0, which must give the default
    // answer: REFMSG_VELMIX_OTHER and no new layout.
    for (int id = 0; id <= 1200; ++id) {
        std::vector<Host::RefMessage> expected;
        if (scene.count(id)) {
            expected.push_back(REFMSG_VELMIX_SETTINGS);
        } else if (!silent.count(id)) {
            expected.push_back(REFMSG_VELMIX_OTHER);
        }
        // The vectors are compared in order, so 994 must give REFMSG_VELMIX_OTHER first and
        // REFMSG_VELMIX_ELEMENTS second.
        if (id == 994) {
            expected.push_back(REFMSG_VELMIX_ELEMENTS);
        }
        EXPECT_EQ(paramChangeMessages(id), expected) << id;
        EXPECT_EQ(paramChangeUpdatesDialogLayout(id), layout.count(id) != 0) << id;
    }
}

// Without a material editor there are no samples to render again.
TEST_F(ParamChangeReactionsTest, APreviewChangeWithoutAMaterialEditorRendersNothing) {
    // Confirms the precondition: this test never calls host->materialEditor(), and the lookup has
    // to find no editor.
    ASSERT_EQ(Host::GetCOREInterface(Host::IMtlEditInterface::ID), nullptr);
    change(renderer, RendererSetting::MTL_EDITOR_QUALITY, PropertyValue(2.f));
    // The change itself still arrives; only the reaction has nothing to work on.
    EXPECT_EQ(renderer->deliveredChanges().back(), RendererSetting::MTL_EDITOR_QUALITY);
    // A missing editor is a normal state and must not leave a message in the log.
    EXPECT_EQ(logged("material-editor"), 0);
}

} // namespace
} // namespace Velmix
