// The physical material's conversion: every parameter of its block against the fields of the
// native material's record it fills (reached through the dispatcher, with the utilities plug-in
// loaded as the host loads it), then the decisions of the conversion: remapped values, glass
// modes, the node's and the render's settings, the legacy modes, the Falloff restriction and the
// background overrides.

#include "core/api/RaySwitcherMap.h"
#include "core/scene/materials/NativeMtl.h"
#include "host/materials/MtlBase.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/BlockClass.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/HostText.h"
#include "hostplugin/parsers/MaterialFactory.h"
#include "hostplugin/parsers/MaxMap.h"
#include "hostplugin/parsers/NativeMtlConverter.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/testing/TestScenes.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/contract/HostClassIds.h"
#include "hostutils/contract/MtlParams.h"
#include "hostutils/contract/PluginContract.h"

#include <functional>
#include <memory>
#include <map>
#include <set>
#include <sstream>

namespace Velmix {
namespace {

using namespace Testing;
using namespace MtlPb;
using Host::IParamBlock2;

/// A map of the host's Falloff class, with its type parameter (8).
class FalloffStandIn : public Host::WithParamBlock<Host::Texmap> {
public:
    // Defined after falloffDesc(): the constructor needs the descriptor, and the descriptor's
    // template needs this class to be complete.
    FalloffStandIn();
    Host::Class_ID ClassID() override { return HostClassIds::FALLOFF_MAP; }
    void GetClassName(Host::MSTR& name) override { name = u"Falloff"; }
    Host::ReferenceTarget* Clone(Host::RemapDir&) override { return new FalloffStandIn(); }
};

// Both statics are built on the first call and shared by the instances made later. desc comes
// first because the block descriptor stores its address; being constructed first, it is also
// destroyed last.
Host::ClassDesc2& falloffDesc() {
    static Host::SimpleClassDesc<FalloffStandIn> desc(u"Falloff", Host::TEXMAP_CLASS_ID, HostClassIds::FALLOFF_MAP);
    static const std::unique_ptr<Host::ParamBlockDesc2> block = [] {
        auto b = std::make_unique<Host::ParamBlockDesc2>(0, u"falloff", u"", &desc, Host::P_AUTO_CONSTRUCT, 0, 0);
        // Parameter 8 starts at 0. The Falloff test below sets 2 for the Fresnel mode and 1 for a
        // type that converts as an ordinary map.
        b->AddParam(Host::MakeParam(8, u"type", Host::TYPE_INT, Host::IntValue(0)));
        return b;
    }();
    (void)block;
    return desc;
}

// Builds the parameter block at once, so that a test can call GetParamBlock(0)->SetValue(8, ...)
// directly after new.
FalloffStandIn::FalloffStandIn() { falloffDesc().MakeAutoParamBlocks(this); }

// Formats a slot so that two conversions compare as strings, for example "0.5 0.5 0.5 +map(32)"
// for a mid-grey with a map whose flags are 32. The stream's default precision of six significant
// digits hides float noise (0.35f prints as 0.35), and also any smaller difference.
std::string text(const ColorOrMap& value) {
    std::ostringstream out;
    const Rgb& c = value.getColor();
    out << c.r() << " " << c.g() << " " << c.b();
    if (value.hasMap()) {
        out << " +map";
        // Flags are printed just for a MaxMap; a map of another type leaves the bare " +map", so
        // the two kinds differ in the text.
        if (const auto* map = dynamic_cast<const MaxMap*>(value.getMap().get())) {
            out << "(" << map->flags() << ")";
        }
    }
    return out.str();
}

/// Every field the converter writes, by its name in the record.
std::map<std::string, std::string> fields(const NativeMtlData& d) {
    auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
    // Integers and enumerations pass through here as doubles and print without decimals, 9 as "9".
    // From seven digits on the stream would switch to rounded scientific notation, so values
    // compared by text should stay small.
    auto number = [](double v) {
        std::ostringstream out;
        out << v;
        return out.str();
    };
    // The table test sees a change only through this map: a record field that is not listed can
    // alter without any row noticing. The keys are the same on every call, which lets two results
    // be compared key by key. For bump and bgOverride only the presence of a map is recorded, so
    // swapping one map for another shows no difference.
    return {{"name", d.name.toUtf8()},
            {"gBufferId", number(d.gBufferId)},
            {"castsShadows", flag(d.castsShadows)},
            {"visibleInMasks", flag(d.visibleInMasks)},
            {"opacity", text(d.opacity)},
            {"diffuse", text(d.diffuse)},
            {"translucency.color", text(d.translucency.color)},
            {"translucency.level", text(d.translucency.level)},
            {"reflect.color", text(d.reflect.color)},
            {"reflect.glossiness", text(d.reflect.glossiness)},
            {"reflect.anisotropy", text(d.reflect.anisotropy)},
            {"reflect.anisoRotation", text(d.reflect.anisoRotation)},
            {"reflect.ior", text(d.reflect.ior)},
            {"reflect.bsdfType", number(d.reflect.bsdfType)},
            {"reflect.anisotropyOrientationMode", number(d.reflect.anisotropyOrientationMode)},
            {"reflect.anisotropyOrientationMappingChannel", number(d.reflect.anisotropyOrientationMappingChannel)},
            {"refract.color", text(d.refract.color)},
            {"refract.glossiness", text(d.refract.glossiness)},
            {"refract.ior", text(d.refract.ior)},
            {"refract.glassMode", number(d.refract.glassMode)},
            {"volume.attenuationColor", text(d.volume.attenuationColor)},
            {"volume.attenuationDist", number(d.volume.attenuationDist)},
            {"volume.scatteringAlbedo", text(d.volume.scatteringAlbedo)},
            {"volume.meanCosine", number(d.volume.meanCosine)},
            {"volume.sssMode", flag(d.volume.sssMode)},
            {"volume.singleScatteringOnly", flag(d.volume.singleScatteringOnly)},
            {"emission.color", text(d.emission.color)},
            {"emission.disableSampling", flag(d.emission.disableSampling)},
            {"bump", flag(bool(d.bump))},
            {"alphaMode", number(d.alphaMode)},
            {"bgOverride", flag(bool(d.bgOverride))},
            {"bsdfFlags", number(d.bsdfFlags)}};
}

// Gives each test a host with the plug-in loaded and one box node. Tests make a material on that
// node, change its block and read the converted record back through convert().
class NativeMtlConverterTest : public RendererFixture {
public:
    // The base fixture goes first because the steps after it use host. A failed ASSERT here leaves
    // SetUp before node is set, and GoogleTest then skips the test body.
    void SetUp() override {
        RendererFixture::SetUp();
        Host::MSTR error;
        // Must come before any newMaterial(), which asks the host for the material by class id
        // alone.
        ASSERT_TRUE(host->loadPlugin(FilePath(String::fromUtf8(VELMIX_UTILS_PLUGIN)), error)) << Host::fromHost(error).toUtf8();
        node = addBox(*host, u"Crate", 2.f, Host::Point3(0, 0, 0));
    }
    // The reverse order of SetUp: the scene is emptied while the base fixture's host is still in
    // place.
    void TearDown() override {
        host->resetScene();
        RendererFixture::TearDown();
    }

    // Each call puts a fresh material with default parameters on the shared node in place of the
    // last one, so loops can call it once per case without carrying settings over. The name
    // "Physical" is part of the contract: the tests expect it in the record and in the logged
    // error.
    Host::Mtl* newMaterial() {
        auto* material = static_cast<Host::Mtl*>(Host::CreateInstance(Host::MATERIAL_CLASS_ID, Contract::PHYSICAL_MTL_CLASS_ID));
        EXPECT_NE(material, nullptr);
        material->SetName(u"Physical");
        node->SetMtl(material);
        return material;
    }
    Host::Texmap* newMap() { return new Host::CheckerTex(); }

    /// The record of the material as the dispatcher converts it.
    NativeMtlData convert(Host::Mtl* material, ObjState state = {}, bool inMtlEdit = false, bool solid = false,
                          int filtering = 0) {
        // Starts from the default render parameters and changes just the three that the tests
        // vary, so a plain convert(material) shows the effect of the material's block alone.
        RenderParams params;
        params.inMtlEdit = inMtlEdit;
        params.alphaAlwaysSolid = solid;
        params.texmapFiltering = filtering;
        const IMaterialSet set = createMaterialSet(material, state, params, nullptr, node, nullptr);
        // The cast yields null if the dispatcher chose another kind of material, which makes this
        // also a check that the class reached its own converter.
        const auto* native = dynamic_cast<const NativeMtl*>(set.materials[0].get());
        EXPECT_NE(native, nullptr);
        // Slot 0 is expected visible whatever the state; slots 1 to 3 must follow the node's
        // reflection, refraction and direct visibility. These checks run on each conversion, so a
        // test that clears such a flag needs no check of its own.
        EXPECT_TRUE(set.visible[0]);
        EXPECT_EQ(set.visible[1], state.visibleReflect);
        EXPECT_EQ(set.visible[2], state.visibleRefract);
        EXPECT_EQ(set.visible[3], state.visibleDirect);
        // Returned by value because set ends with this call. A caller that takes raw pointers to
        // the record's maps has to keep the returned copy alive while it uses them.
        return native ? native->data : NativeMtlData();
    }

    Host::INode* node = nullptr;
};

using Change = std::function<void(IParamBlock2*, Host::Texmap*)>;

/// One parameter: what is set before (so that the parameter matters), the change, and the
/// fields of the record the change must alter (and no others).
struct Row {
    // Must equal the id found at the row's own index in the block's descriptor.
    Host::ParamID id;
    // Runs before the first conversion, so its effect is in both snapshots and never counts as a
    // change.
    Change before;
    Change change;
    // Field names as fields() spells them, separated by spaces. An empty string demands that the
    // record stays exactly as it was.
    const char* changed;
};

Change none() {
    return [](IParamBlock2*, Host::Texmap*) {};
}
// The captures are by value, since the returned function is stored in a row or case and runs long
// after the arguments are gone.
Change setFloat(Host::ParamID id, float v) {
    return [=](IParamBlock2* b, Host::Texmap*) { b->SetValue(id, 0, v); };
}
Change setInt(Host::ParamID id, int v) {
    return [=](IParamBlock2* b, Host::Texmap*) { b->SetValue(id, 0, v); };
}
Change setColour(Host::ParamID id) {
    return [=](IParamBlock2* b, Host::Texmap*) { b->SetValue(id, 0, Host::Color(0.2f, 0.3f, 0.4f)); };
}
// The map comes from the caller at run time rather than from the capture, so a row's before and
// change work with the same map object.
Change setMap(Host::ParamID id) {
    return [=](IParamBlock2* b, Host::Texmap* map) { b->SetValue(id, 0, map); };
}
// Applies a, then b, so b wins where both set the same parameter. Calls nest when a case needs
// three changes.
Change both(Change a, Change b) {
    return [=](IParamBlock2* block, Host::Texmap* map) {
        a(block, map);
        b(block, map);
    };
}

Row colourRow(Host::ParamID id, const char* field) { return {id, none(), setColour(id), field}; }
// Sets nothing but the map, so the row also relies on the slot's switch being on and its amount
// being non-zero in a new material.
Row mapRow(Host::ParamID id, const char* field) { return {id, none(), setMap(id), field}; }
/// A switch turned off (or an amount set to 0) drops the slot's map.
Row switchRow(Host::ParamID id, Host::ParamID map, const char* field) { return {id, setMap(map), setInt(id, 0), field}; }
// The map has to be there before the first conversion: with an empty slot an amount of 0 would
// alter nothing and the row would fail.
Row amountRow(Host::ParamID id, Host::ParamID map, const char* field) {
    return {id, setMap(map), setFloat(id, 0.f), field};
}
// For parameters that the record does not reflect: the row fails as soon as a change to one of
// them reaches a listed field.
Row unread(Host::ParamID id, Change change) { return {id, none(), change, ""}; }

// One row per parameter, in the order of the block's descriptor and not of the ids (164 stands
// before 163, 159 after 213). A parameter added to the block needs a row at the same index. Where
// one change touches several fields, all are named: 210 switches the glass mode and also resets
// the attenuation colour and distance.
std::vector<Row> goldenTable() {
    // Goes into a row's before when its parameter is to be tested in legacy mode; the mode is then
    // on in both snapshots and its own effect cancels out.
    const Change legacy = setInt(LEGACY_MODE, 1);
    return {
        colourRow(101, "diffuse"),
        colourRow(102, "reflect.color"),
        colourRow(103, "refract.color"),
        colourRow(105, "opacity"),
        colourRow(106, "translucency.color"),
        colourRow(107, "emission.color"),
        {121, none(), setFloat(121, 0.5f), "diffuse"},
        {122, none(), setFloat(122, 0.25f), "reflect.color"},
        {123, none(), setFloat(123, 0.25f), "refract.color"},
        {127, none(), setFloat(127, 0.5f), "opacity"},
        {126, none(), setFloat(126, 0.25f), "translucency.level"},
        {128, none(), setFloat(128, 0.25f), "emission.color"},
        mapRow(141, "diffuse"),
        mapRow(142, "reflect.color"),
        mapRow(143, "reflect.glossiness"),
        mapRow(144, "refract.color"),
        mapRow(145, "refract.glossiness"),
        mapRow(146, "opacity"),
        mapRow(147, "bump"),
        mapRow(148, "translucency.color"),
        unread(149, setMap(149)),
        mapRow(150, "reflect.anisotropy"),
        mapRow(151, "reflect.anisoRotation"),
        mapRow(152, "refract.ior"),
        mapRow(153, "reflect.ior"),
        unread(154, setMap(154)),
        unread(155, setMap(155)),
        mapRow(156, "bgOverride"),
        mapRow(157, "bgOverride"),
        mapRow(158, "emission.color"),
        switchRow(161, 141, "diffuse"),
        switchRow(162, 142, "reflect.color"),
        switchRow(164, 144, "refract.color"),
        switchRow(163, 143, "reflect.glossiness"),
        switchRow(165, 145, "refract.glossiness"),
        switchRow(166, 146, "opacity"),
        switchRow(167, 147, "bump"),
        switchRow(168, 148, "translucency.color"),
        switchRow(170, 150, "reflect.anisotropy"),
        switchRow(171, 151, "reflect.anisoRotation"),
        switchRow(172, 152, "refract.ior"),
        switchRow(173, 153, "reflect.ior"),
        {174, setMap(154), setInt(174, 0), ""},
        switchRow(176, 156, "bgOverride"),
        switchRow(177, 157, "bgOverride"),
        switchRow(178, 158, "emission.color"),
        amountRow(290, 141, "diffuse"),
        amountRow(291, 142, "reflect.color"),
        amountRow(293, 144, "refract.color"),
        amountRow(292, 143, "reflect.glossiness"),
        amountRow(294, 145, "refract.glossiness"),
        amountRow(295, 146, "opacity"),
        amountRow(296, 147, "bump"),
        amountRow(297, 148, "translucency.color"),
        amountRow(299, 150, "reflect.anisotropy"),
        amountRow(300, 151, "reflect.anisoRotation"),
        amountRow(301, 152, "refract.ior"),
        amountRow(302, 153, "reflect.ior"),
        amountRow(303, 158, "emission.color"),
        {180, none(), setFloat(180, 0.5f), "reflect.glossiness"},
        {181, none(), setFloat(181, 0.5f), "refract.glossiness"},
        {182, none(), setFloat(182, 3.f), "reflect.ior"},
        {183, none(), setFloat(183, 2.f), "refract.ior"},
        {188, none(), setFloat(188, 3.f), "volume.attenuationDist"},
        colourRow(190, "volume.attenuationColor"),
        unread(209, setInt(209, 1)),
        {202, none(), setInt(202, 1), "reflect.bsdfType"},
        {194, none(), setFloat(194, 1.f), "reflect.anisotropy"},
        {195, none(), setFloat(195, 90.f), "reflect.anisoRotation"},
        unread(196, setFloat(196, 0.5f)),
        unread(197, setInt(197, 4)),
        {201, none(), setInt(201, ALPHA_TRANSPARENT), "alphaMode"},
        unread(203, setInt(203, 1)),
        {205, none(), setInt(205, 7), "gBufferId"},
        unread(207, setFloat(207, -1.f)),
        unread(206, setFloat(206, 0.25f)),
        unread(208, setFloat(208, 3.f)),
        {210, none(), setInt(210, 1), "refract.glassMode volume.attenuationColor volume.attenuationDist"},
        {211, none(), setInt(211, 1), "refract.glassMode"},
        unread(212, setInt(212, 1)),
        {213, legacy, setInt(213, 1),
         "diffuse translucency.color translucency.level reflect.bsdfType bsdfFlags"},
        mapRow(159, "translucency.level"),
        switchRow(179, 159, "translucency.level"),
        amountRow(304, 159, "translucency.level"),
        {214, none(), setInt(214, 1), "volume.sssMode"},
        colourRow(215, "volume.scatteringAlbedo"),
        {216, none(), setFloat(216, 0.5f), "volume.meanCosine"},
        amountRow(307, 305, "volume.attenuationColor"),
        switchRow(306, 305, "volume.attenuationColor"),
        mapRow(305, "volume.attenuationColor"),
        amountRow(310, 308, "volume.scatteringAlbedo"),
        switchRow(309, 308, "volume.scatteringAlbedo"),
        mapRow(308, "volume.scatteringAlbedo"),
        unread(313, setFloat(313, 2.f)),
        unread(312, setInt(312, 1)),
        unread(311, setMap(311)),
        {314, none(), setInt(314, 0), "visibleInMasks"},
        {315, none(), setInt(315, 1), "volume.singleScatteringOnly"},
        unread(316, setInt(316, 1)),
        {317, legacy, setInt(317, 1), "bsdfFlags"},
        {318, setInt(317, 1), setInt(318, 1), "bsdfFlags"},
        {319, both(legacy, setMap(146)), setInt(319, 1), "opacity"},
        {400, none(), setInt(400, 1), "reflect.anisotropyOrientationMode"},
        {401, none(), setInt(401, 3), "reflect.anisotropyOrientationMappingChannel"},
    };
}

TEST_F(NativeMtlConverterTest, EveryParameterFillsItsFieldsOfTheNativeRecord) {
    // Levels and an absorption distance that let every colour, map and value show.
    const Change base = [](IParamBlock2* b, Host::Texmap*) {
        // At a level of 0 a colour or map behind it could change without showing. A row that sets
        // one of these levels must pick a value other than 0.5, or its two snapshots would be
        // equal.
        for (Host::ParamID level : {LEVEL_REFLECT, LEVEL_REFRACT, LEVEL_SELF_ILLUM, LEVEL_TRANSLUCENCY}) {
            b->SetValue(level, 0, 0.5f);
        }
        // A non-zero distance is needed to see thin glass drop it: in the row of 210 it goes from
        // 2 to 0.
        b->SetValue(ABSORPTION_DISTANCE, 0, 2.f);
    };
    const std::vector<Row> rows = goldenTable();
    // The table covers the whole block, in its order.
    Host::Mtl* probe = newMaterial();
    Host::ParamBlockDesc2* desc = probe->GetParamBlock(0)->GetDesc();
    // Fatal on a mismatch, because the loop below indexes rows by the descriptor's count.
    ASSERT_EQ(int(rows.size()), desc->Count());
    for (int i = 0; i < desc->Count(); ++i) {
        EXPECT_EQ(rows[std::size_t(i)].id, desc->IndextoID(i)) << "row " << i;
    }
    for (const Row& row : rows) {
        SCOPED_TRACE("parameter " + std::to_string(row.id));
        // A new material per row, so that no row depends on the changes of the rows before it.
        Host::Mtl* material = newMaterial();
        IParamBlock2* block = material->GetParamBlock(0);
        Host::Texmap* map = newMap();
        // The order matters: before comes after the base and may override it, and the first
        // snapshot follows both, leaving change as the sole difference between the two
        // conversions.
        base(block, map);
        row.before(block, map);
        const auto before = fields(convert(material));
        row.change(block, map);
        const auto after = fields(convert(material));
        std::set<std::string> changed;
        for (const auto& [name, value] : after) {
            if (before.at(name) != value) {
                changed.insert(name);
            }
        }
        std::set<std::string> expected;
        // Extraction splits at white space, so "" gives an empty set, and "refract.glassMode
        // volume.attenuationColor volume.attenuationDist" gives three names.
        std::istringstream names(row.changed);
        for (std::string name; names >> name;) {
            expected.insert(name);
        }
        // Comparing whole sets catches both a field that should have changed and did not, and one
        // that changed unexpectedly.
        EXPECT_EQ(changed, expected);
    }
}

// Unlike the table test, this one starts from the plain defaults without the base levels, and
// compares a single field with its exact text.
TEST_F(NativeMtlConverterTest, ValuesAreRemappedIntoTheCoresRanges) {
    struct Case {
        const char* name;
        Change change;
        const char* field;
        const char* value;
        /// The material's own effects channel.
        int effectsChannel = 0;
    };
    // Anisotropy goes from -1..1 to 0..1 as (a + 1) / 2, so the default 0 gives 0.5. Rotation is
    // divided by 360: 90 gives 0.25. For the G-buffer only -1 falls back to the material's
    // channel; 0 is a real override. Thin wins over caustics when both are set. Legacy A7 takes
    // the translucency level out of the diffuse: 0.5 * (1 - 0.3) = 0.35.
    const Case cases[] = {
        {"a new material", none(), "diffuse", "0.5 0.5 0.5"},
        {"anisotropy -1", setFloat(ANISOTROPY, -1.f), "reflect.anisotropy", "0 0 0"},
        {"anisotropy 0 is isotropic", none(), "reflect.anisotropy", "0.5 0.5 0.5"},
        {"anisotropy 1", setFloat(ANISOTROPY, 1.f), "reflect.anisotropy", "1 1 1"},
        {"rotation in turns", setFloat(ANISOTROPY_ROTATION, 90.f), "reflect.anisoRotation", "0.25 0.25 0.25"},
        {"a rotation map keeps the remapped constant",
         both(setFloat(ANISOTROPY_ROTATION, 180.f), setMap(TEXMAP_ANISOTROPY_ROTATION)), "reflect.anisoRotation",
         "0.5 0.5 0.5 +map(0)"},
        {"G-buffer -1 takes the material's", none(), "gBufferId", "9", 9},
        {"G-buffer 0 stays", setInt(GBUFFER_OVERRIDE, 0), "gBufferId", "0", 9},
        {"G-buffer 7 overrides the material's", setInt(GBUFFER_OVERRIDE, 7), "gBufferId", "7", 9},
        {"the default alpha", none(), "alphaMode", "0"},
        {"always solid", setInt(ALPHA_MODE, ALPHA_SOLID), "alphaMode", "1"},
        {"always transparent", setInt(ALPHA_MODE, ALPHA_TRANSPARENT), "alphaMode", "2"},
        {"thin and caustics give thin", both(setInt(THIN, 1), setInt(CAUSTICS, 1)), "refract.glassMode", "1"},
        {"caustics", setInt(CAUSTICS, 1), "refract.glassMode", "0"},
        {"neither gives hybrid", none(), "refract.glassMode", "2"},
        {"thin glass absorbs nothing", both(setInt(THIN, 1), setFloat(ABSORPTION_DISTANCE, 2.f)),
         "volume.attenuationDist", "0"},
        {"grey opacity maps are evaluated mono", setMap(TEXMAP_OPACITY), "opacity", "1 1 1 +map(32)"},
        {"a bump amount of 0 gives no bump", both(setMap(TEXMAP_BUMP), setFloat(MAPAMOUNT_BUMP, 0.f)), "bump", "0"},
        {"self-illumination is not sampled as a light", setFloat(LEVEL_SELF_ILLUM, 1.f), "emission.disableSampling",
         "1"},
        {"no self-illumination", none(), "emission.disableSampling", "0"},
        {"legacy flags count only in legacy mode",
         both(setInt(LEGACY_A7, 1), both(setInt(LEGACY_BRDF_NORMALIZATION, 1), setInt(LEGACY_COLORED_OPACITY, 1))),
         "bsdfFlags", "2"},
        {"legacy A7 diffuse level", both(setInt(LEGACY_MODE, 1), both(setInt(LEGACY_A7, 1), setFloat(LEVEL_TRANSLUCENCY, 0.3f))),
         "diffuse", "0.35 0.35 0.35"},
        {"legacy A7 translucency at its level",
         both(setInt(LEGACY_MODE, 1), both(setInt(LEGACY_A7, 1), setFloat(LEVEL_TRANSLUCENCY, 0.3f))),
         "translucency.color", "0.3 0.3 0.3"},
        {"legacy A7 takes Ashikhmin whatever the choice",
         both(setInt(LEGACY_MODE, 1), both(setInt(LEGACY_A7, 1), setInt(BSDF, BSDF_WARD))), "reflect.bsdfType", "2"},
        {"legacy normalisation", both(setInt(LEGACY_MODE, 1), setInt(LEGACY_BRDF_NORMALIZATION, 1)), "bsdfFlags", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Host::Mtl* material = newMaterial();
        // Set for all cases, with 0 where the case names no channel; the three G-buffer cases use
        // 9 to tell the material's channel from the override.
        material->SetGBufID(Host::ULONG(c.effectsChannel));
        c.change(material->GetParamBlock(0), newMap());
        // at() throws for a name that fields() does not list, so a misspelt field fails the test
        // instead of comparing an empty string.
        EXPECT_EQ(fields(convert(material)).at(c.field), c.value);
    }
}

TEST_F(NativeMtlConverterTest, TheNodeAndTheRenderEnterTheRecord) {
    Host::Mtl* material = newMaterial();
    IParamBlock2* block = material->GetParamBlock(0);
    // With a map in the slot, the visibility can be followed into both the constant colour and the
    // map's multiplier.
    block->SetValue(TEXMAP_OPACITY, 0, newMap());
    ObjState state;
    state.visibility = 0.5f;
    state.castsShadows = false;
    // Reflection and direct visibility are off while refraction keeps its default; convert()
    // compares all three with the set's visibility slots.
    state.visibleReflect = false;
    state.visibleDirect = false;
    const auto half = fields(convert(material, state));
    EXPECT_EQ(half.at("opacity"), "0.5 0.5 0.5 +map(32)");
    EXPECT_EQ(half.at("castsShadows"), "0");
    EXPECT_EQ(half.at("name"), "Physical");
    // The map's output is scaled by the level too.
    const NativeMtlData data = convert(material, state);
    // Points into data, which is why the record is kept in a local here and not passed straight to
    // fields().
    const auto* map = dynamic_cast<const MaxMap*>(data.opacity.getMap().get());
    ASSERT_NE(map, nullptr);
    EXPECT_FLOAT_EQ(map->colorMultiplier(), 0.5f);
    // The visibility of 0.5 scales the map's colour output; its alpha output stays unscaled.
    EXPECT_FLOAT_EQ(map->alphaMultiplier(), 1.f);
    // The render's settings: alpha always solid, unfiltered maps.
    const auto solid = fields(convert(material, ObjState(), false, true, 1));
    // The material's own alpha mode is still the default here, which converts to 0 by itself, so
    // the 1 comes from the render's setting.
    EXPECT_EQ(solid.at("alphaMode"), "1");
    // The record hands the mode over as 4 + mode.
    RenderParams params;
    // The next checks call nativeMtlData() directly, where the 4 is still in the value; records
    // obtained through convert() show the bare mode.
    params.alphaAlwaysSolid = true;
    block->SetValue(ALPHA_MODE, 0, ALPHA_TRANSPARENT);
    // The render's setting wins over the material's transparent mode: 4 + 1 = 5. With the setting
    // off, the material's own mode 2 comes through as 6.
    EXPECT_EQ(nativeMtlData(material, ObjState(), params, node).alphaMode, 5);
    params.alphaAlwaysSolid = false;
    EXPECT_EQ(nativeMtlData(material, ObjState(), params, node).alphaMode, 6);
    // solid was taken before the alpha mode changed and with a default node state, so the colour
    // is back at 1. The map's flags grow from 32 to 40 under these render settings.
    EXPECT_EQ(solid.at("opacity"), "1 1 1 +map(40)");
    // The class is converted, never reported unsupported.
    EXPECT_EQ(logged("is not supported"), 0);
}

TEST_F(NativeMtlConverterTest, AFalloffInFresnelModeLeavesTheRefractiveIndexConstant) {
    Host::Mtl* material = newMaterial();
    IParamBlock2* block = material->GetParamBlock(0);
    auto* falloff = new FalloffStandIn();
    // Type 2 is the Fresnel mode.
    falloff->GetParamBlock(0)->SetValue(8, 0, 2);
    block->SetValue(TEXMAP_IOR, 0, falloff);
    // The switch is off to show that the error depends on the map being in the slot, not on its
    // being used.
    block->SetValue(TEXMAP_ON_IOR, 0, 0);
    block->SetValue(IOR, 0, 1.6f);
    const std::string message = "Falloff map in Fresnel mode is not supported in Refract IOR slot.";
    // The material editor's preview is silent.
    EXPECT_EQ(fields(convert(material, ObjState(), true)).at("refract.ior"), "1.6 1.6 1.6");
    // The silent case has to run first, since the count covers everything logged so far in the
    // test.
    EXPECT_EQ(logged(message), 0);
    // A render reports it even with the map switched off.
    EXPECT_EQ(fields(convert(material)).at("refract.ior"), "1.6 1.6 1.6");
    EXPECT_EQ(logged("[error]: VELMIX ERROR: " + message + " Offending material: Physical"), 1);
    // Another falloff type is evaluated as a map.
    falloff->GetParamBlock(0)->SetValue(8, 0, 1);
    // Turned on again because a slot that is switched off would give the plain constant for this
    // type as well.
    block->SetValue(TEXMAP_ON_IOR, 0, 1);
    EXPECT_EQ(fields(convert(material)).at("refract.ior"), "1.6 1.6 1.6 +map(0)");
    // Still 1, from the render above: the third conversion added no message.
    EXPECT_EQ(logged(message), 1);
}

TEST_F(NativeMtlConverterTest, BackgroundOverridesSwitchByRayType) {
    struct Case {
        const char* name;
        bool reflect;
        bool refract;
    };
    // The case with both switches off is absent because it gives no switcher to inspect: in the
    // table above, switching off the one override in use changes bgOverride.
    for (const Case& c : {Case{"reflection only", true, false}, Case{"refraction only", false, true},
                          Case{"both", true, true}}) {
        SCOPED_TRACE(c.name);
        Host::Mtl* material = newMaterial();
        IParamBlock2* block = material->GetParamBlock(0);
        block->SetValue(TEXMAP_REFLECT_BG_OVERRIDE, 0, newMap());
        block->SetValue(TEXMAP_REFRACT_BG_OVERRIDE, 0, newMap());
        // Both maps are in place in all cases and just the switches differ, so a ray type without
        // an override shows that its switch was obeyed and not that its map was missing.
        block->SetValue(TEXMAP_ON_REFLECT_BG_OVERRIDE, 0, c.reflect ? 1 : 0);
        block->SetValue(TEXMAP_ON_REFRACT_BG_OVERRIDE, 0, c.refract ? 1 : 0);
        const NativeMtlData data = convert(material);
        const auto* switcher = dynamic_cast<const RaySwitcherMap*>(data.bgOverride.get());
        // Fatal, as the checks below dereference the switcher.
        ASSERT_NE(switcher, nullptr);
        // The base slot stays plain white without a map, so rays of other types are not given
        // either override.
        EXPECT_EQ(text(switcher->getSlot(RayType::Base)), "1 1 1");
        EXPECT_FALSE(switcher->isOverridden(RayType::Direct));
        EXPECT_EQ(switcher->isOverridden(RayType::Reflect), c.reflect);
        EXPECT_EQ(switcher->isOverridden(RayType::Refract), c.refract);
        // A slot without an override reads the same as the base slot, "1 1 1"; isOverridden()
        // above is what tells it from one set to white.
        EXPECT_EQ(text(switcher->getSlot(RayType::Reflect)), c.reflect ? "1 1 1 +map(2)" : "1 1 1");
        EXPECT_EQ(text(switcher->getSlot(RayType::Refract)), c.refract ? "1 1 1 +map(2)" : "1 1 1");
    }
}

} // namespace
} // namespace Velmix
