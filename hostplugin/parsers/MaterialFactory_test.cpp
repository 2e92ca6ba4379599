// The conversion of host materials into core materials: the node's wire material, the Standard
// material, classes the core has no converter for, Multi/Sub-Object reached inside another
// material, wrappers that lead back to themselves, and when a slot gets a map.

#include "core/api/ColorOrMap.h"
#include "core/scene/materials/NativeMtl.h"
#include "host/objects/HostText.h"
#include "hostplugin/parsers/MaterialFactory.h"
#include "hostplugin/parsers/MaxMap.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/testing/TestScenes.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/contract/PluginContract.h"

#include <functional>
#include <optional>

namespace Velmix {
namespace {

using namespace Testing;

/// A wrapper that renders its first sub-material, which is itself.
class SelfWrapper : public Host::Mtl {
public:
    // The slot conversion is meant to meet this class as an ordinary wrapper, so the class needs
    // an id and a name of its own besides the sub-material that closes the loop.
    Host::Class_ID ClassID() override { return Host::Class_ID(0x0ed995e4, 0x6133daf2); }
    void GetClassName(Host::MSTR& name) override { name = u"FirstSub"; }
    int NumSubMtls() override { return 1; }
    // Returning this makes the shortest cycle: following sub-material 0 arrives at the material
    // whose conversion is still under way.
    Host::Mtl* GetSubMtl(int) override { return this; }
    Host::ReferenceTarget* Clone(Host::RemapDir&) override { return new SelfWrapper(); }
};

using MaterialFactoryTest = RendererFixture;

// Three significant digits hide float rounding, so colours compare as short strings: 128/255 =
// 0.50196 prints as "0.502".
std::string text(const Rgb& c) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.3g %.3g %.3g", c.r(), c.g(), c.b());
    return buffer;
}

// Runs one table through createMaterialSet and looks at the first material of each set. Wire,
// unsupported and Standard materials are all expected as NativeMtl, so the same checks on name,
// diffuse, map and opacity fit every row.
TEST_F(MaterialFactoryTest, EachKindOfMaterialBecomesItsCoreMaterial) {
    struct Case {
        const char* name;
        /// Makes the material (null: none) and the node (null: none).
        std::function<std::pair<Host::Mtl*, Host::INode*>(Host::Interface&)> make;
        // Empty means a null pointer is passed, which leaves the colour to the material or the
        // node.
        std::optional<Rgb> overrideColour;
        // The fifth member is the node's visibility and has to arrive in the opacity: 0.5 gives
        // 0.5, while the default state gives 1.
        ObjState state;
        const char* materialName;
        const char* diffuse;
        bool diffuseMap;
        float opacity;
        /// A warning the conversion logs once ("" none).
        const char* warning;
    };
    const Case cases[] = {
        {"no material and no node", [](auto&) { return std::pair<Host::Mtl*, Host::INode*>(nullptr, nullptr); }, {},
         {}, "Material", "0 0 0", false, 1.f, ""},
        {"a node without material",
         [](Host::Interface& h) {
             Host::INode* node = addBox(h, u"Crate", 2.f, Host::Point3(0, 0, 0));
             // Host colours are packed with red in the lowest byte: 0x80 = 128 gives red 0.502,
             // 0x40 = 64 green 0.251 and 0x20 = 32 blue 0.125.
             node->SetWireColor(0x204080);
             return std::pair<Host::Mtl*, Host::INode*>(nullptr, node);
         },
         {}, ObjState{true, true, true, true, 0.5f}, "wire_Crate", "0.502 0.251 0.125", false, 0.5f, ""},
        {"a node without material, with an override colour",
         [](Host::Interface& h) {
             // The override replaces the wire colour only; the material is still named after the
             // node.
             return std::pair<Host::Mtl*, Host::INode*>(nullptr, addBox(h, u"Crate", 2.f, Host::Point3(0, 0, 0)));
         },
         Rgb(0.f, 1.f, 0.f), {}, "wire_Crate", "0 1 0", false, 1.f, ""},
        {"the Standard material",
         [](Host::Interface& h) {
             return std::pair<Host::Mtl*, Host::INode*>(standardMaterial(u"Wood", Host::Color(0.6f, 0.4f, 0.2f)),
                                                        addBox(h, u"Crate", 2.f, Host::Point3(0, 0, 0)));
         },
         {}, {}, "Wood", "0.6 0.4 0.2", false, 1.f, ""},
        {"the Standard material with a bitmap, on a half-visible node",
         [](Host::Interface& h) {
             // The image path does not exist, yet the slot must report a map: a missing image does
             // not turn the slot back into a plain colour. The diffuse colour stays available
             // beside the map.
             return std::pair<Host::Mtl*, Host::INode*>(
                 standardMaterial(u"Wood", Host::Color(0.6f, 0.4f, 0.2f), u"/nowhere/wood.png"),
                 addBox(h, u"Crate", 2.f, Host::Point3(0, 0, 0)));
         },
         {}, ObjState{true, true, true, true, 0.5f}, "Wood", "0.6 0.4 0.2", true, 0.5f, ""},
        {"a class without converter",
         [](Host::Interface& h) {
             // The unsupported material is black and keeps the host material's name, while the
             // warning quotes the class name, TestMtl.
             auto* material = new Host::Testing::TestMtl();
             material->SetName(u"Alien");
             return std::pair<Host::Mtl*, Host::INode*>(material, addBox(h, u"Crate", 2.f, Host::Point3(0, 0, 0)));
         },
         {}, {}, "Alien", "0 0 0", false, 1.f, "Material type 'TestMtl' is not supported."},
        {"Multi/Sub-Object inside another material",
         [](Host::Interface& h) {
             // Also black like an unsupported material, but silent. The loop does not check for
             // silence; the count after it does.
             auto* multi = new Host::MultiMtl();
             multi->SetName(u"Nested");
             return std::pair<Host::Mtl*, Host::INode*>(multi, addBox(h, u"Crate", 2.f, Host::Point3(0, 0, 0)));
         },
         {}, {}, "Nested", "0 0 0", false, 1.f, ""},
        {"a wrapper that leads back to itself",
         [](Host::Interface& h) {
             auto* wrapper = new SelfWrapper();
             wrapper->SetName(u"Loop");
             return std::pair<Host::Mtl*, Host::INode*>(wrapper, addBox(h, u"Crate", 2.f, Host::Point3(0, 0, 0)));
         },
         {}, {}, "Loop", "0 0 0", false, 1.f,
         "Material 'Loop' leads back to itself through the materials it wraps and is rendered as unsupported."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [material, node] = c.make(*host);
        RenderParams params;
        // The log accumulates over the test, so a warning is measured as the difference between
        // the counts before and after the conversion.
        const int before = *c.warning ? logged(c.warning) : 0;
        const IMaterialSet set = createMaterialSet(material, c.state, params, nullptr, node,
                                                   c.overrideColour ? &*c.overrideColour : nullptr);
        // A failed ASSERT leaves the whole test function, so the later rows do not run and the
        // null pointer is not read below.
        const auto* native = dynamic_cast<const NativeMtl*>(set.materials[0].get());
        ASSERT_NE(native, nullptr);
        EXPECT_EQ(native->getName().toUtf8(), c.materialName);
        EXPECT_EQ(text(native->data.diffuse.getColor()), c.diffuse);
        EXPECT_EQ(native->data.diffuse.hasMap(), c.diffuseMap);
        EXPECT_NEAR(native->data.opacity.getAverage(), c.opacity, 1e-6f);
        if (*c.warning) {
            EXPECT_EQ(logged(c.warning) - before, 1);
        }
        if (material && !node) {
            material->DeleteThis();
        }
        // The node's reference takes over the material, which the loop would otherwise have to
        // free itself.
        if (material && node) {
            node->SetMtl(material);
        }
    }
    // Only the class without converter warned: Multi/Sub-Object inside another material does not.
    EXPECT_EQ(logged("is not supported."), 1);
}

// Covers the thresholds of createMapFromTexmap. The amount is compared by magnitude, so 1e-7 drops
// the map while -1 keeps it; a strength of 0 or a null texmap drops it too.
TEST_F(MaterialFactoryTest, ASlotGetsAMapOnlyWithAMapAnAmountAndAStrength) {
    auto* map = new Host::BitmapTex();
    map->SetMapName(u"/nowhere/wood.png");
    Host::INode* node = addBox(*host, u"Crate", 2.f, Host::Point3(0, 0, 0));
    // The map hangs in the diffuse slot of a material on the node, so the scene holds a reference
    // to it and it outlives the slots made in the loop.
    node->SetMtl(standardMaterial(u"Holder", Host::Color(1, 1, 1)));
    node->GetMtl()->SetSubTexmap(Host::ID_DI, map);
    const struct {
        Host::Texmap* texmap;
        float amount;
        float strength;
        bool mapped;
    } cases[] = {
        {map, 1.f, 1.f, true}, {map, 1e-7f, 1.f, false}, {map, 1.f, 0.f, false},
        {nullptr, 1.f, 1.f, false}, {map, -1.f, 1.f, true},
    };
    RenderParams params;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.amount) + " " + std::to_string(c.strength));
        const MapSlot slot = createMapFromTexmap(params, node, c.texmap, Rgb(0.f, 0.f, 1.f), 0, c.amount, c.strength);
        EXPECT_EQ(slot.value.hasMap(), c.mapped);
        EXPECT_FALSE(slot.folded);
        EXPECT_EQ(text(slot.value.getColor()), "0 0 1");
    }
}

// With alpha a (1 when ignored), the folded colour is base * (1 - a * strength) + map * amount * a
// * strength. The first row has a = 0.5 and amount 2: red is 0.5 * 2 * 0.5 = 0.5, and blue is 1 *
// 0.5 + 1 * 2 * 0.5 = 1.5.
TEST_F(MaterialFactoryTest, ASolidColourMapIsFoldedIntoTheSlotsColour) {
    // Stands in for the utilities plug-in's solid-colour map: its class id and cached answers.
    class SolidStandIn : public Host::Texmap {
    public:
        Host::Class_ID ClassID() override { return Contract::utilityClassId(u"VelmixColor"); }
        void Update(Host::TimeValue, Host::Interval&) override { ++updates; }
        Host::AColor EvalColor(Host::ShadeContext&) override { return colour; }
        float EvalMono(Host::ShadeContext&) override { return mono; }
        Host::AColor colour{0.5f, 0.25f, 1.f, 0.5f};
        // Differs from every colour channel, so the mono row shows which evaluation was used: 0.6
        // * 2 = 1.2, with the alpha of 0.5 left out.
        float mono = 0.6f;
        int updates = 0;
    };
    auto* solid = new SolidStandIn();
    const struct {
        const char* label;
        std::uint32_t flags;
        float amount, strength;
        Host::AColor colour;
        const char* expected;
        bool mapped;
    } cases[] = {
        {"blended by its alpha", 0, 2.f, 1.f, {0.5f, 0.25f, 1.f, 0.5f}, "0.5 0.25 1.5", false},
        {"alpha ignored", IGNORE_ALPHA, 2.f, 1.f, {0.5f, 0.25f, 1.f, 0.5f}, "1 0.5 2", false},
        {"half strength", IGNORE_ALPHA, 1.f, 0.5f, {0.5f, 0.25f, 1.f, 1.f}, "0.25 0.125 1", false},
        {"mono slot: its mono value", MONO, 2.f, 1.f, {0.5f, 0.25f, 1.f, 0.5f}, "1.2 1.2 1.2", false},
        {"not finite: the map bridge", 0, 1.f, 1.f, {NAN, 0.f, 0.f, 1.f}, "0 0 1", true},
    };
    RenderParams params;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        solid->colour = c.colour;
        // No node is needed here. In the NaN row nothing can be folded, so the slot keeps its own
        // blue and gets a map.
        const MapSlot slot = createMapFromTexmap(params, nullptr, solid, Rgb(0.f, 0.f, 1.f), c.flags, c.amount,
                                                 c.strength);
        EXPECT_EQ(slot.value.hasMap(), c.mapped);
        EXPECT_EQ(slot.folded, !c.mapped);
        EXPECT_EQ(text(slot.value.getColor()), c.expected);
    }
    // One update per conversion, the NaN row included: the map has to be brought up to date before
    // its colour is read.
    EXPECT_EQ(solid->updates, 5);
    // No scene object refers to this map, and the slots of the loop are gone, so it is released
    // here.
    solid->MaybeAutoDelete();
}

} // namespace
} // namespace Velmix
