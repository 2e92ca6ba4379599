// The converters of the product's light, volume and shadow-catcher materials and of the host's
// Standard material: one table per converter of parameter to the field of the core's record it
// fills (each row changes one parameter of a default material and reads the field before and
// after), and the warnings of light materials that cannot light anything. The product's
// materials come from the utilities plug-in itself, loaded as the host loads it.

#include "base/io/TestDirectory.h"
#include "core/api/ColorOrMap.h"
#include "core/scene/materials/NativeMtl.h"
#include "host/materials/StdMaterials.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/HostText.h"
#include "hostplugin/parsers/AuxiliaryMaps.h"
#include "hostplugin/parsers/MaterialFactory.h"
#include "hostplugin/parsers/SpecialMtlConverters.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/testing/TestScenes.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/contract/PluginContract.h"

#include <functional>

namespace Velmix {
namespace {

using namespace Testing;
using Host::Color;
using Host::IParamBlock2;

// Three significant digits hide float rounding, so a table can say 0.1 for 0.1f. Alpha is not
// printed.
std::string text(const Rgb& c) {
    char buffer[64];
    // Three numbers of this format, two spaces and the terminator fit in the buffer for any finite
    // value, exponent and sign included.
    std::snprintf(buffer, sizeof(buffer), "%.3g %.3g %.3g", c.r(), c.g(), c.b());
    return buffer;
}
// Chosen for plain float fields such as distances. Flags and integers go through std::to_string
// instead, where a bool prints as 0 or 1.
std::string text(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.4g", v);
    return buffer;
}
// The colour is printed even when a map is attached, so a row sees both that the map arrived and
// that the plain colour beside it stayed: "1 1 1 +map".
std::string text(const ColorOrMap& c) { return text(c.getColor()) + (c.hasMap() ? " +map" : ""); }

// Gives every test a scene of two boxes and the loaded utilities plug-in. The members are public
// because the table rows are lambdas that receive the fixture by reference and use its bitmap,
// node and other.
class SpecialMtlConvertersTest : public RendererFixture {
public:
    void SetUp() override {
        // The base fixture supplies host, so its set-up comes before the lines that use it.
        RendererFixture::SetUp();
        Host::MSTR error;
        // The plug-in has to be loaded before product can find its classes. If loading fails, the
        // fatal assertion ends the set-up and GoogleTest does not run the test body.
        ASSERT_TRUE(host->loadPlugin(FilePath(String::fromUtf8(VELMIX_UTILS_PLUGIN)), error))
            << Host::fromHost(error).toUtf8();
        // Two geometry objects are the least that can tell a list excluding everything from one
        // that leaves something to light.
        node = addBox(*host, u"Crate", 2.f, Host::Point3(0, 0, 0));
        other = addBox(*host, u"Other", 2.f, Host::Point3(5, 0, 0));
    }
    /// A new material of the utilities plug-in's class, assigned to the node.
    Host::Mtl* product(const char16_t* internalName) {
        // The class is found by an id computed from its internal name, so the test needs no header
        // of the plug-in.
        Host::ClassDesc* desc =
            Host::GetClassDirectory().FindClass(Host::MATERIAL_CLASS_ID, Contract::utilityClassId(internalName));
        EXPECT_NE(desc, nullptr);
        // Going through Animatable first lets the compiler apply any pointer offset between the
        // base class and Mtl.
        auto* material = static_cast<Host::Mtl*>(static_cast<Host::Animatable*>(desc->Create(0)));
        // The warning test counts log lines with this name, and the table tests expect it in the
        // record.
        material->SetName(u"Probe");
        node->SetMtl(material);
        return material;
    }
    // The path is only a name: the rows ask whether a map is attached and do not look at its
    // pixels.
    Host::Texmap* bitmap() {
        auto* map = new Host::BitmapTex();
        map->SetMapName(u"/nowhere/probe.png");
        return map;
    }
    // Goes through createMaterialSet and not through a converter directly, so the choice of
    // converter by material class is tested along with the fields. The default state stands for a
    // fully visible node.
    IMaterialSet convert(Host::Mtl* material, ObjState state = {}) {
        RenderParams params;
        return createMaterialSet(material, state, params, nullptr, node, nullptr);
    }
    // The reference points into a material owned by the set, so the set has to outlive it. The
    // table loops therefore keep their sets in named variables, while the one-line checks use the
    // field before the temporary set is destroyed at the end of the expression.
    static const NativeMtlData& record(const IMaterialSet& set, int rayType = 0) {
        const auto* native = dynamic_cast<const NativeMtl*>(set.materials[rayType].get());
        EXPECT_NE(native, nullptr);
        // Static because a reference to it is returned. A material of another type, or an empty
        // slot, is reported as a failure and the test goes on with a default record.
        static const NativeMtlData none;
        return native ? native->data : none;
    }

    // Tests that reset or reload the scene assign this anew, since convert and product both use
    // it.
    Host::INode* node = nullptr;
    Host::INode* other = nullptr;
};

/// One parameter and the field it fills: the field's text on a default material and after set.
template <typename Read>
struct Row {
    // Names the failing row through SCOPED_TRACE; the number in it is the parameter id that the
    // row sets.
    const char* parameter;
    // Receives the fixture too, for rows that need a bitmap or a second node.
    std::function<void(IParamBlock2*, SpecialMtlConvertersTest&)> set;
    // The type differs by table: rows for native materials read the set and its record, catcher
    // rows the catcher's record alone.
    Read read;
    // The expected default is checked as well, so a row cannot pass merely because the field held
    // the final value from the start.
    const char* before;
    const char* after;
};

using NativeRow = Row<std::function<std::string(const IMaterialSet&, const NativeMtlData&)>>;

// Rows with the same text before and after show that something has no effect: a texture assigned
// with its switch off leaves the emission at "1 1 1", and parameter 170 without 169 adds no
// reflection material.
TEST_F(SpecialMtlConvertersTest, EveryLightMaterialParameterFillsItsField) {
    const NativeRow rows[] = {
        {"110 intensity", [](IParamBlock2* b, auto&) { b->SetValue(110, 0, 3.f); },
         [](auto&, const NativeMtlData& d) { return text(d.emission.color); }, "1 1 1", "3 3 3"},
        {"113 color", [](IParamBlock2* b, auto&) { b->SetValue(113, 0, Color(0.2f, 0.4f, 0.6f)); },
         [](auto&, const NativeMtlData& d) { return text(d.emission.color); }, "1 1 1", "0.2 0.4 0.6"},
        {"111 texmap", [](IParamBlock2* b, auto& f) { b->SetValue(111, 0, f.bitmap()); },
         [](auto&, const NativeMtlData& d) { return text(d.emission.color); }, "1 1 1", "1 1 1 +map"},
        {"112 texmapOn", [](IParamBlock2* b, auto& f) { b->SetValue(111, 0, f.bitmap()); b->SetValue(112, 0, 0); },
         [](auto&, const NativeMtlData& d) { return text(d.emission.color); }, "1 1 1", "1 1 1"},
        {"100 affectAlpha", [](IParamBlock2* b, auto&) { b->SetValue(100, 0, 0); },
         [](auto&, const NativeMtlData& d) { return std::to_string(d.alphaMode); }, "0", "2"},
        {"161 occludeOther", [](IParamBlock2* b, auto&) { b->SetValue(161, 0, 0); },
         [](auto&, const NativeMtlData& d) { return text(d.opacity); }, "1 1 1", "0 0 0"},
        {"162 emitLight", [](IParamBlock2* b, auto&) { b->SetValue(162, 0, 0); },
         [](const IMaterialSet& s, const NativeMtlData& d) {
             // One switch has two results, printed side by side: sampling disabled, then
             // visibility of slot 0. "01" turning into "10" proves both at once.
             return std::to_string(d.emission.disableSampling) + std::to_string(s.visible[0]);
         },
         "01", "10"},
        {"122 visibleRefl", [](IParamBlock2* b, auto&) { b->SetValue(122, 0, 0); },
         [](const IMaterialSet& s, auto&) { return std::to_string(s.visible[1]); }, "1", "0"},
        {"123 visibleDirect", [](IParamBlock2* b, auto&) { b->SetValue(123, 0, 0); },
         [](const IMaterialSet& s, auto&) { return std::to_string(s.visible[3]); }, "1", "0"},
        {"124 visibleRefract", [](IParamBlock2* b, auto&) { b->SetValue(124, 0, 0); },
         [](const IMaterialSet& s, auto&) { return std::to_string(s.visible[2]); }, "1", "0"},
        {"150 opacityTexmap", [](IParamBlock2* b, auto& f) { b->SetValue(150, 0, f.bitmap()); },
         [](auto&, const NativeMtlData& d) {
             // An opacity map has to reach the emission as well. The cast tells the product map
             // made for fading from an ordinary texture, and with no map at all it yields null and
             // so "plain".
             return text(d.opacity) + " " +
                    (dynamic_cast<const MultMap*>(d.emission.color.getMap().get()) ? "faded" : "plain");
         },
         "1 1 1 plain", "1 1 1 +map faded"},
        {"151 opacityTexmapOn", [](IParamBlock2* b, auto& f) { b->SetValue(150, 0, f.bitmap()); b->SetValue(151, 0, 0); },
         [](auto&, const NativeMtlData& d) { return text(d.opacity); }, "1 1 1", "1 1 1"},
        {"163 directionality", [](IParamBlock2* b, auto&) { b->SetValue(163, 0, 0.4f); },
         [](auto&, const NativeMtlData& d) { return text(d.emission.glossiness); }, "0", "0.4"},
        {"164 excludeList", [](IParamBlock2* b, auto& f) { b->Append(164, 1, &f.other); },
         [](auto&, const NativeMtlData& d) {
             // The number of listed nodes followed by the include flag: "10" is one node in a list
             // that still excludes.
             return std::to_string(d.emission.includeExclude.nodes.size()) +
                    std::to_string(d.emission.includeExclude.included);
         },
         "00", "10"},
        {"165 excludeListIncludeMod",
         [](IParamBlock2* b, auto& f) { b->Append(164, 1, &f.other); b->SetValue(165, 0, 1); },
         [](auto&, const NativeMtlData& d) { return std::to_string(d.emission.includeExclude.included); }, "0", "1"},
        {"166 visibleInMasks", [](IParamBlock2* b, auto&) { b->SetValue(166, 0, 0); },
         [](auto&, const NativeMtlData& d) { return std::to_string(d.visibleInMasks); }, "1", "0"},
        {"167 shadowcatcherIlluminator", [](IParamBlock2* b, auto&) { b->SetValue(167, 0, 1); },
         [](auto&, const NativeMtlData& d) { return std::to_string(d.emission.shadowcatcherIlluminator); }, "0", "1"},
        {"168 twosidedEmission", [](IParamBlock2* b, auto&) { b->SetValue(168, 0, 1); },
         [](auto&, const NativeMtlData& d) { return std::to_string(d.emission.twosided); }, "0", "1"},
        {"169 and 170 legacy, not emitting",
         [](IParamBlock2* b, auto&) { b->SetValue(162, 0, 0); b->SetValue(169, 0, 1); b->SetValue(170, 0, 1); },
         [](const IMaterialSet& s, auto&) {
             // The slot is tested before record is called, because record reports a failure for an
             // empty slot. The 0 at the end of "reflect 0" is the shadow flag, which the second
             // material has turned off.
             return s.materials[1] ? "reflect " + std::to_string(record(s, 1).castsShadows) : std::string("none");
         },
         "none", "reflect 0"},
        {"170 legacyReflection alone",
         [](IParamBlock2* b, auto&) { b->SetValue(162, 0, 0); b->SetValue(170, 0, 1); },
         [](const IMaterialSet& s, auto&) { return std::string(s.materials[1] ? "reflect" : "none"); }, "none", "none"},
    };
    // Each row starts from a new material, so what an earlier row changed cannot leak into the
    // next.
    for (const NativeRow& row : rows) {
        SCOPED_TRACE(row.parameter);
        Host::Mtl* material = product(u"VelmixLightMtl");
        // Has to run before row.set, which changes this same material.
        const IMaterialSet before = convert(material);
        EXPECT_EQ(row.read(before, record(before)), row.before);
        row.set(material->GetParamBlock(0), *this);
        const IMaterialSet after = convert(material);
        EXPECT_EQ(row.read(after, record(after)), row.after);
        // The name is not a parameter of the block, so it is checked here for every row.
        EXPECT_EQ(record(after).name.toUtf8(), "Probe");
    }
}

// Covers what comes from the node and not from the parameter block, together with the one case
// where both act on opacity.
TEST_F(SpecialMtlConvertersTest, ALightMaterialFollowsTheNodesVisibilityAndOpacity) {
    Host::Mtl* material = product(u"VelmixLightMtl");
    // A node seen by nothing hides the emitter whatever the material says; a partly visible one
    // fades the emission by its visibility.
    const IMaterialSet hidden = convert(material, ObjState{false, false, false, false, 0.999f});
    // Slot 0 is left out on purpose, since it follows the emission switch and not the node.
    EXPECT_FALSE(hidden.visible[1] || hidden.visible[2] || hidden.visible[3]);
    EXPECT_FALSE(record(hidden).castsShadows);
    // A visibility of 0.999 is already below 1, so the fade applies however close to full
    // visibility the node is.
    EXPECT_NE(dynamic_cast<const MultMap*>(record(hidden).emission.color.getMap().get()), nullptr);
    EXPECT_EQ(convert(material, ObjState{}).materials[0] != nullptr, true);
    // At full visibility with no opacity map there is nothing to fade by, and the emission stays a
    // plain colour.
    EXPECT_FALSE(record(convert(material, ObjState{})).emission.color.hasMap());
    // Not occluding others: fully transparent, yet the emission keeps the opacity it faded by.
    material->GetParamBlock(0)->SetValue(161, 0, 0);
    const IMaterialSet clear = convert(material, ObjState{true, true, true, true, 0.5f});
    EXPECT_EQ(text(record(clear).opacity), "0 0 0");
    // The product map keeps the emission as its first factor and the opacity as its second. The
    // second still reads 0.5 although the record's own opacity is 0, which holds only while the
    // converter fades before it clears the opacity.
    const auto* faded = dynamic_cast<const MultMap*>(record(clear).emission.color.getMap().get());
    ASSERT_NE(faded, nullptr);
    EXPECT_EQ(text(faded->b().getColor()), "0.5 0.5 0.5");
}

// The ids make a round trip through a scene file before they are converted, so saving, loading and
// converting are tested together.
TEST_F(SpecialMtlConvertersTest, TheMaterialsOwnGBufferChannelReachesTheRecordAndSurvivesTheScene) {
    Host::Mtl* light = product(u"VelmixLightMtl");
    light->SetGBufID(7);
    // A host material with a different id shows that each record takes the id of its own material.
    Host::StdMat2* standard = standardMaterial(u"Plain", Color(0.5f, 0.5f, 0.5f));
    standard->SetGBufID(3);
    other->SetMtl(standard);
    TestDirectory directory;
    const Host::MSTR path = Host::toHost((directory.path() / "ids.vxs").genericStr());
    ASSERT_TRUE(host->SaveToFile(path.c_str())) << Host::fromHost(host->GetLastFileError()).toUtf8();
    ASSERT_TRUE(host->LoadFromFile(path.c_str())) << Host::fromHost(host->GetLastFileError()).toUtf8();
    // Loading replaces the scene, so the node is looked up again by name before convert uses it.
    // The other box is looked up the same way where it is needed.
    node = host->GetINodeByName(u"Crate");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(record(convert(node->GetMtl())).gBufferId, 7);
    EXPECT_EQ(record(convert(host->GetINodeByName(u"Other")->GetMtl())).gBufferId, 3);
    // The volume keeps the core's default channel.
    Host::Mtl* volume = product(u"VelmixVolumeMtl");
    // A non-zero id is set so that the 0 expected below can only mean that the converter did not
    // copy it.
    volume->SetGBufID(5);
    EXPECT_EQ(record(convert(volume)).gBufferId, 0);
}

// Checks for each case which warning appears, how often, and what the record holds all the same: a
// list that lights nothing does not change the emission or its sampling.
TEST_F(SpecialMtlConvertersTest, ALightMaterialThatCannotLightAnythingIsWarnedAbout) {
    const struct {
        const char* name;
        // The include case sets only the flag and leaves the list empty. The last exclude case
        // lists one box of two, so the other is still lit.
        std::function<void(IParamBlock2*, SpecialMtlConvertersTest&)> set;
        // An empty text means that no warning is expected.
        const char* warning;
        const char* emission;
        // The opposite of the record's disableSampling. It is false for a dark light and for one
        // that is switched off.
        bool sampled;
    } cases[] = {
        {"intensity 0", [](IParamBlock2* b, auto&) { b->SetValue(110, 0, 0.f); }, "has an intensity of 0", "0 0 0",
         false},
        {"negative intensity", [](IParamBlock2* b, auto&) { b->SetValue(110, 0, -5.f); }, "has an intensity of -5",
         "0 0 0", false},
        {"includes nothing", [](IParamBlock2* b, auto&) { b->SetValue(165, 0, 1); }, "lights no object", "1 1 1", true},
        {"excludes every object",
         [](IParamBlock2* b, auto& f) { b->Append(164, 1, &f.node); b->Append(164, 1, &f.other); },
         "lights no object", "1 1 1", true},
        {"excludes one of two objects", [](IParamBlock2* b, auto& f) { b->Append(164, 1, &f.other); }, "", "1 1 1",
         true},
        {"not emitting, intensity 0",
         [](IParamBlock2* b, auto&) { b->SetValue(110, 0, 0.f); b->SetValue(162, 0, 0); }, "", "0 0 0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Host::Mtl* material = product(u"VelmixLightMtl");
        c.set(material->GetParamBlock(0), *this);
        // Counts are compared as differences, because the log may already hold lines from earlier
        // cases. This text opens both warnings and so catches either.
        const int before = logged("Light material 'Probe'");
        // The expected text is searched for only where the case has one.
        const int beforeWarning = *c.warning ? logged(c.warning) : 0;
        const IMaterialSet set = convert(material);
        EXPECT_EQ(text(record(set).emission.color.getColor()), c.emission);
        EXPECT_EQ(record(set).emission.disableSampling, !c.sampled);
        if (*c.warning) {
            EXPECT_EQ(logged(c.warning) - beforeWarning, 1);
        }
        // Together with the check above this proves that the expected warning is the only one: a
        // dark light that also reported its list would count 2 here.
        EXPECT_EQ(logged("Light material 'Probe'") - before, *c.warning ? 1 : 0);
        // Every case needs a scene with exactly these two boxes, or the case that excludes every
        // object would find another one to light. The pointers are renewed because the old nodes
        // went with the scene.
        host->resetScene();
        node = addBox(*host, u"Crate", 2.f, Host::Point3(0, 0, 0));
        other = addBox(*host, u"Other", 2.f, Host::Point3(5, 0, 0));
    }
}

// A default volume has a grey absorption colour with distance 0, white emission with distance 0
// and black scattering. The map rows 206 and 205 leave the switches alone and so also show that
// these are on by default; rows 208 and 207 turn them off.
TEST_F(SpecialMtlConvertersTest, EveryVolumeMaterialParameterFillsItsField) {
    const NativeRow rows[] = {
        {"101 absorptionDist", [](IParamBlock2* b, auto&) { b->SetValue(101, 0, 2.5f); },
         [](auto&, const NativeMtlData& d) { return text(d.volume.attenuationDist); }, "0", "2.5"},
        {"102 absorptionColor", [](IParamBlock2* b, auto&) { b->SetValue(102, 0, Color(0.1f, 0.2f, 0.3f)); },
         [](auto&, const NativeMtlData& d) { return text(d.volume.attenuationColor); }, "0.5 0.5 0.5", "0.1 0.2 0.3"},
        {"206 absorptionColorTexmap", [](IParamBlock2* b, auto& f) { b->SetValue(206, 0, f.bitmap()); },
         [](auto&, const NativeMtlData& d) { return text(d.volume.attenuationColor); }, "0.5 0.5 0.5",
         "0.5 0.5 0.5 +map"},
        {"208 absorptionColorTexmapOn",
         [](IParamBlock2* b, auto& f) { b->SetValue(206, 0, f.bitmap()); b->SetValue(208, 0, 0); },
         [](auto&, const NativeMtlData& d) { return text(d.volume.attenuationColor); }, "0.5 0.5 0.5", "0.5 0.5 0.5"},
        {"201 emissionDist", [](IParamBlock2* b, auto&) { b->SetValue(201, 0, 7.f); },
         [](auto&, const NativeMtlData& d) { return text(d.volume.emissionDist); }, "0", "7"},
        {"202 emissionColor", [](IParamBlock2* b, auto&) { b->SetValue(202, 0, Color(0.9f, 0.5f, 0.1f)); },
         [](auto&, const NativeMtlData& d) { return text(d.volume.emissionColor); }, "1 1 1", "0.9 0.5 0.1"},
        {"203 scatteringColor", [](IParamBlock2* b, auto&) { b->SetValue(203, 0, Color(0.7f, 0.7f, 0.6f)); },
         [](auto&, const NativeMtlData& d) { return text(d.volume.scatteringAlbedo); }, "0 0 0", "0.7 0.7 0.6"},
        {"205 scatteringColorTexmap", [](IParamBlock2* b, auto& f) { b->SetValue(205, 0, f.bitmap()); },
         [](auto&, const NativeMtlData& d) { return text(d.volume.scatteringAlbedo); }, "0 0 0", "0 0 0 +map"},
        {"207 scatteringColorTexmapOn",
         [](IParamBlock2* b, auto& f) { b->SetValue(205, 0, f.bitmap()); b->SetValue(207, 0, 0); },
         [](auto&, const NativeMtlData& d) { return text(d.volume.scatteringAlbedo); }, "0 0 0", "0 0 0"},
        {"204 scatteringDirectionality", [](IParamBlock2* b, auto&) { b->SetValue(204, 0, -0.3f); },
         [](auto&, const NativeMtlData& d) { return text(d.volume.meanCosine); }, "0", "-0.3"},
        {"209 singleBounce", [](IParamBlock2* b, auto&) { b->SetValue(209, 0, 1); },
         [](auto&, const NativeMtlData& d) { return std::to_string(d.volume.singleScatteringOnly); }, "0", "1"},
    };
    // The same steps as for the light material, on a new volume material for each row.
    for (const NativeRow& row : rows) {
        SCOPED_TRACE(row.parameter);
        Host::Mtl* material = product(u"VelmixVolumeMtl");
        const IMaterialSet before = convert(material);
        EXPECT_EQ(row.read(before, record(before)), row.before);
        row.set(material->GetParamBlock(0), *this);
        const IMaterialSet after = convert(material);
        EXPECT_EQ(row.read(after, record(after)), row.after);
        // The surface itself never shows.
        EXPECT_EQ(text(record(after).opacity), "0 0 0");
    }
}

using CatcherRow = Row<std::function<std::string(const ShadowCatcherMtlData&)>>;

// The reflection level is 0 by default, which turns any reflection colour black. Rows 307 and 354
// therefore raise it to 1 first; otherwise their change would not show. Row 312 expects the
// opposite of the value it sets, and row 355 shows that a bump amount of 0 drops an assigned map.
TEST_F(SpecialMtlConvertersTest, EveryShadowCatcherParameterFillsItsField) {
    const CatcherRow rows[] = {
        {"301 backplateColor", [](IParamBlock2* b, auto&) { b->SetValue(301, 0, Color(0.1f, 0.2f, 0.3f)); },
         [](const ShadowCatcherMtlData& d) { return text(d.emission); }, "0.5 0.5 0.5", "0.1 0.2 0.3"},
        {"302 backplateTexmap", [](IParamBlock2* b, auto& f) { b->SetValue(302, 0, f.bitmap()); },
         [](const ShadowCatcherMtlData& d) { return text(d.emission); }, "0.5 0.5 0.5", "0.5 0.5 0.5 +map"},
        {"303 alphaMode", [](IParamBlock2* b, auto&) { b->SetValue(303, 0, 3); },
         [](const ShadowCatcherMtlData& d) { return std::to_string(d.shadingMode); }, "1", "3"},
        {"304 shadowAmount", [](IParamBlock2* b, auto&) { b->SetValue(304, 0, 2.f); },
         [](const ShadowCatcherMtlData& d) { return text(d.shadowAmount); }, "1", "2"},
        {"306 reflectLevel", [](IParamBlock2* b, auto&) { b->SetValue(306, 0, 0.5f); },
         [](const ShadowCatcherMtlData& d) { return text(d.reflectColor); }, "0 0 0", "0.5 0.5 0.5"},
        {"307 colorReflect",
         [](IParamBlock2* b, auto&) { b->SetValue(306, 0, 1.f); b->SetValue(307, 0, Color(0.2f, 0.4f, 0.8f)); },
         [](const ShadowCatcherMtlData& d) { return text(d.reflectColor); }, "0 0 0", "0.2 0.4 0.8"},
        {"354 reflectColorTexmap",
         [](IParamBlock2* b, auto& f) { b->SetValue(306, 0, 1.f); b->SetValue(354, 0, f.bitmap()); },
         [](const ShadowCatcherMtlData& d) { return text(d.reflectColor); }, "0 0 0", "1 1 1 +map"},
        {"308 reflectIor", [](IParamBlock2* b, auto&) { b->SetValue(308, 0, 2.f); },
         [](const ShadowCatcherMtlData& d) { return text(d.reflectIor); }, "1.52 1.52 1.52", "2 2 2"},
        {"351 fresnelIorTexmap", [](IParamBlock2* b, auto& f) { b->SetValue(351, 0, f.bitmap()); },
         [](const ShadowCatcherMtlData& d) { return text(d.reflectIor); }, "1.52 1.52 1.52", "1.52 1.52 1.52 +map"},
        {"309 reflectGlossiness", [](IParamBlock2* b, auto&) { b->SetValue(309, 0, 0.25f); },
         [](const ShadowCatcherMtlData& d) { return text(d.reflectGlossiness); }, "0.5 0.5 0.5", "0.25 0.25 0.25"},
        {"352 reflectGlossinessTexmap", [](IParamBlock2* b, auto& f) { b->SetValue(352, 0, f.bitmap()); },
         [](const ShadowCatcherMtlData& d) { return text(d.reflectGlossiness); }, "0.5 0.5 0.5", "0.5 0.5 0.5 +map"},
        {"310 projectionMode", [](IParamBlock2* b, auto&) { b->SetValue(310, 0, 2); },
         [](const ShadowCatcherMtlData& d) { return std::to_string(d.projectionMode); }, "0", "2"},
        {"312 useEnviroOffscreen", [](IParamBlock2* b, auto&) { b->SetValue(312, 0, 0); },
         [](const ShadowCatcherMtlData& d) { return std::to_string(d.offscreenOverrideEnabled); }, "0", "1"},
        {"313 offscreenColor", [](IParamBlock2* b, auto&) { b->SetValue(313, 0, Color(0.3f, 0.3f, 0.f)); },
         [](const ShadowCatcherMtlData& d) { return text(d.offscreenOverride); }, "1 1 1", "0.3 0.3 0"},
        {"350 ofscreenMap", [](IParamBlock2* b, auto& f) { b->SetValue(350, 0, f.bitmap()); },
         [](const ShadowCatcherMtlData& d) { return text(d.offscreenOverride); }, "1 1 1", "1 1 1 +map"},
        {"353 bump", [](IParamBlock2* b, auto& f) { b->SetValue(353, 0, f.bitmap()); },
         [](const ShadowCatcherMtlData& d) { return std::string(d.bump ? "bump" : "none"); }, "none", "bump"},
        {"355 bumpAmount", [](IParamBlock2* b, auto& f) { b->SetValue(353, 0, f.bitmap()); b->SetValue(355, 0, 0.f); },
         [](const ShadowCatcherMtlData& d) { return std::string(d.bump ? "bump" : "none"); }, "none", "none"},
        {"356 projectReflectionMaps", [](IParamBlock2* b, auto&) { b->SetValue(356, 0, 0); },
         [](const ShadowCatcherMtlData& d) { return std::to_string(d.projectAllMaps); }, "1", "0"},
    };
    RenderParams params;
    for (const CatcherRow& row : rows) {
        SCOPED_TRACE(row.parameter);
        Host::Mtl* material = product(u"VelmixShadowCatcherMtl");
        // Reads the record straight from shadowCatcherRecord, before it is made into a material,
        // which is why these rows need no set.
        EXPECT_EQ(row.read(shadowCatcherRecord(material, params, node)), row.before);
        row.set(material->GetParamBlock(0), *this);
        const ShadowCatcherMtlData after = shadowCatcherRecord(material, params, node);
        EXPECT_EQ(row.read(after), row.after);
        EXPECT_EQ(after.name.toUtf8(), "Probe");
        // The rows above bypass createMaterialSet, so this makes sure that the whole path still
        // yields a material.
        EXPECT_NE(convert(material).materials[0], nullptr);
    }
}

// The rows pin down the values the host's Standard material ends up with. Glossiness is tested at
// both ends of its range: 0 gives 0.226 and 1 gives 0.379. The last row sets nothing, because its
// index of refraction is expected to be the same constant both times.
TEST_F(SpecialMtlConvertersTest, EveryStandardMaterialValueFillsItsField) {
    const NativeRow rows[] = {
        {"diffuse", [](IParamBlock2* b, auto&) { b->SetValue(Host::StdMat2::DIFFUSE, 0, Color(0.2f, 0.3f, 0.4f)); },
         [](auto&, const NativeMtlData& d) { return text(d.diffuse); }, "0.5 0.5 0.5", "0.2 0.3 0.4"},
        {"specular level and colour",
         [](IParamBlock2* b, auto&) {
             // Level and colour are multiplied: 0.5 times (1, 0.5, 0) gives "0.5 0.25 0".
             b->SetValue(Host::StdMat2::SPECULAR_LEVEL, 0, 0.5f);
             b->SetValue(Host::StdMat2::SPECULAR, 0, Color(1.f, 0.5f, 0.f));
         },
         [](auto&, const NativeMtlData& d) { return text(d.reflect.color); }, "0 0 0", "0.5 0.25 0"},
        {"specular level above 1 is clamped",
         [](IParamBlock2* b, auto&) {
             // A level of 2 with white would give 2 without the clamp; the row expects 1.
             b->SetValue(Host::StdMat2::SPECULAR_LEVEL, 0, 2.f);
             b->SetValue(Host::StdMat2::SPECULAR, 0, Color(1.f, 1.f, 1.f));
         },
         [](auto&, const NativeMtlData& d) { return text(d.reflect.color); }, "0 0 0", "1 1 1"},
        {"glossiness 0 and 1", [](IParamBlock2* b, auto&) { b->SetValue(Host::StdMat2::GLOSSINESS, 0, 1.f); },
         [](auto&, const NativeMtlData& d) { return text(d.reflect.glossiness); }, "0.226 0.226 0.226", "0.379 0.379 0.379"},
        {"opacity", [](IParamBlock2* b, auto&) { b->SetValue(Host::StdMat2::OPACITY, 0, 0.25f); },
         [](auto&, const NativeMtlData& d) { return text(d.opacity); }, "1 1 1", "0.25 0.25 0.25"},
        {"self-illumination colour",
         [](IParamBlock2* b, auto&) {
             // The switch has to be on for the colour to count. The next row sets only the amount
             // and expects no emission.
             b->SetValue(Host::StdMat2::SELF_ILLUM_COLOR_ON, 0, 1);
             b->SetValue(Host::StdMat2::SELF_ILLUM_COLOR, 0, Color(2.f, 1.f, 0.f));
         },
         [](auto&, const NativeMtlData& d) {
             // Prints the sampling flag after the colour: "2 1 0 1" is a glow that keeps its value
             // above 1 and is not sampled as a light.
             return text(d.emission.color) + " " + std::to_string(d.emission.disableSampling);
         },
         "0 0 0 0", "2 1 0 1"},
        {"self-illumination by value has no emission",
         [](IParamBlock2* b, auto&) { b->SetValue(Host::StdMat2::SELF_ILLUM_AMOUNT, 0, 1.f); },
         [](auto&, const NativeMtlData& d) { return text(d.emission.color); }, "0 0 0", "0 0 0"},
        {"diffuse map", [](IParamBlock2* b, auto& f) { b->SetValue(Host::StdMat2::MAPS, 0, f.bitmap(), Host::ID_DI); },
         [](auto&, const NativeMtlData& d) { return text(d.diffuse); }, "0.5 0.5 0.5", "0.5 0.5 0.5 +map"},
        {"opacity map", [](IParamBlock2* b, auto& f) { b->SetValue(Host::StdMat2::MAPS, 0, f.bitmap(), Host::ID_OP); },
         [](auto&, const NativeMtlData& d) { return text(d.opacity); }, "1 1 1", "1 1 1 +map"},
        {"disabled opacity map",
         [](IParamBlock2* b, auto& f) {
             // The maps and their switches are arrays indexed by the same channel, so both calls
             // have to name the opacity channel.
             b->SetValue(Host::StdMat2::MAPS, 0, f.bitmap(), Host::ID_OP);
             b->SetValue(Host::StdMat2::MAP_ENABLES, 0, 0, Host::ID_OP);
         },
         [](auto&, const NativeMtlData& d) { return text(d.opacity); }, "1 1 1", "1 1 1"},
        {"bump map", [](IParamBlock2* b, auto& f) { b->SetValue(Host::StdMat2::MAPS, 0, f.bitmap(), Host::ID_BU); },
         [](auto&, const NativeMtlData& d) { return std::string(d.bump ? "bump" : "none"); }, "none", "bump"},
        {"ior", [](IParamBlock2*, auto&) {}, [](auto&, const NativeMtlData& d) { return text(d.reflect.ior); },
         "999 999 999", "999 999 999"},
    };
    for (const NativeRow& row : rows) {
        SCOPED_TRACE(row.parameter);
        // The grey given here is the "0.5 0.5 0.5" that the diffuse rows expect before their
        // change.
        Host::StdMat2* material = standardMaterial(u"Probe", Color(0.5f, 0.5f, 0.5f));
        // product does this for the plug-in's materials; a Standard material has to be assigned by
        // hand.
        node->SetMtl(material);
        const IMaterialSet before = convert(material);
        EXPECT_EQ(row.read(before, record(before)), row.before);
        row.set(material->pblock, *this);
        const IMaterialSet after = convert(material);
        EXPECT_EQ(row.read(after, record(after)), row.after);
    }
}

} // namespace
} // namespace Velmix
