// The converters of materials made of other materials: for each, which parameter fills which part
// of the core's layered material or per-ray-type set (a golden table per converter), and the
// faults they must survive: materials that lead back to themselves, a layered material without a
// base, multi-materials with empty slots or ids beyond their slots, an XRef without source.

#include "base/common/Exception.h"
#include "core/api/ICore.h"
#include "core/scene/materials/LayeredMtl.h"
#include "core/scene/materials/MaterialTesting.h"
#include "core/scene/materials/NativeMtl.h"
#include "host/materials/CompositeMaterials.h"
#include "host/objects/HostText.h"
#include "hostplugin/parsers/CameraParser.h"
#include "hostplugin/parsers/MaterialFactory.h"
#include "hostplugin/parsers/SceneParser.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/testing/TestScenes.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/contract/HostClassIds.h"

#include <cstdio>
#include <functional>
#include <memory>

namespace Velmix {
namespace {

using namespace Testing;

/// The utilities plug-in's layered and ray-switch materials as the renderer sees them: their
/// class ids and parameter ids (the two plug-ins share nothing else).
template <int KIND>
class ProductComposite : public Host::WithParamBlock<Host::Mtl> {
public:
    // Builds parameter block 0 from the descriptor below. Without it GetParamBlock(0) would have
    // nothing for the tests to write their rows into.
    ProductComposite() { classDesc().MakeAutoParamBlocks(this); }
    // Reports the product's class id, while the descriptor below is made under a separate id that
    // differs only by KIND, so the two instantiations never share one.
    Host::Class_ID ClassID() override { return KIND == 0 ? HostClassIds::LAYERED_MTL : HostClassIds::RAY_SWITCH_MTL; }
    void GetClassName(Host::MSTR& name) override { name = KIND == 0 ? u"VelmixLayeredMtl" : u"VelmixRaySwitchMtl"; }
    // Gives a fresh material with default parameters. The values of this one are not carried over.
    Host::ReferenceTarget* Clone(Host::RemapDir&) override { return new ProductComposite(); }

    // Each instantiation has its own pair of function statics. The order matters: the block
    // description is given the address of desc, so desc must be constructed first, and at exit it
    // is destroyed last.
    static Host::ClassDesc2& classDesc() {
        static Host::SimpleClassDesc<ProductComposite> desc(u"ProductComposite", Host::MATERIAL_CLASS_ID,
                                                            Host::Class_ID(0x7e570020, KIND));
        // The lambda runs once, on the first call, so every later material of this KIND uses the
        // same description instead of adding the parameters again.
        static const std::unique_ptr<Host::ParamBlockDesc2> block = [] {
            auto b = std::make_unique<Host::ParamBlockDesc2>(0, u"pb", u"pb", &desc, Host::P_AUTO_CONSTRUCT, 0, 0);
            if (KIND == 0) {
                b->AddParam(Host::MakeParam(1000, u"baseMtl", Host::TYPE_MTL, Host::PB2Value(), Host::P_SUBANIM));
                Host::ParamDef layers = Host::MakeParam(1001, u"layers", Host::TYPE_MTL_TAB, Host::PB2Value(), Host::P_SUBANIM);
                // Ten entries in each of the three tables, so layer indices 0 to 9 are valid. An
                // entry with the same index in layers, amounts and mixmaps describes one layer.
                layers.tabSize = 10;
                // The default amount of 1 is what a row gets when it sets only a layer's material,
                // as with Green@1 in the layered table.
                Host::ParamDef amounts = Host::MakeParam(1002, u"amounts", Host::TYPE_FLOAT_TAB, Host::FloatValue(1.f));
                amounts.tabSize = 10;
                Host::ParamDef masks = Host::MakeParam(1003, u"mixmaps", Host::TYPE_TEXMAP_TAB, Host::PB2Value(), Host::P_SUBANIM);
                masks.tabSize = 10;
                b->AddParam(layers);
                b->AddParam(amounts);
                b->AddParam(masks);
            } else {
                // Four slots in a row: 1600 is the base, 1601 the reflect, 1602 the refract and
                // 1603 the direct material, which is the order describe() prints them in.
                for (Host::ParamID id = 1600; id < 1604; ++id) {
                    b->AddParam(Host::MakeParam(id, u"slot", Host::TYPE_MTL, Host::PB2Value(), Host::P_SUBANIM));
                }
                // No row sets this parameter, so the converter sees 0 throughout these tests.
                b->AddParam(Host::MakeParam(1604, u"displacementSource", Host::TYPE_INT, Host::IntValue(0)));
            }
            return b;
        }();
        (void)block;
        return desc;
    }
};
using TestLayered = ProductComposite<0>;
using TestRaySwitch = ProductComposite<1>;

std::string describeMaterial(const IMaterial* material) {
    if (const auto* layered = dynamic_cast<const LayeredMtl*>(material)) {
        std::string text = "[";
        const auto& layers = layered->getLayers();
        for (int i = 0; i < layers.size(); ++i) {
            text += describeMaterial(layers[i].material.get());
            // Layer 0 is the base and has nothing below it to blend with, so its amount is left
            // out of the text.
            if (i > 0) {
                char amount[32];
                // The amount is a colour, so its average is printed. Three significant digits hide
                // float rounding: 0.3f prints as 0.3.
                std::snprintf(amount, sizeof(amount), "@%.3g", layers[i].amount.getAverage());
                text += amount;
                // The map's name is added to the constant amount and does not replace it, hence
                // texts such as Blue@0+Mask.
                if (layers[i].amount.hasMap()) {
                    text += '+';
                    text += layers[i].amount.getMap()->getName().toUtf8();
                }
            }
            text += i + 1 < layers.size() ? " " : "";
        }
        return text + "]";
    }
    // A dynamic_cast of a null pointer gives null, so a missing material reaches the "-" case
    // without a check of its own.
    const auto* native = dynamic_cast<const NativeMtl*>(material);
    return native ? native->getName().toUtf8() : std::string(material ? "?" : "-");
}

/// "main r=reflect f=refract d=direct vis=base,reflect,refract,direct" (entries 1 to 3 only when
/// they are set).
std::string describe(const IMaterialSet& set) {
    // Entry 0 is printed even when it is null, as "-", so a converter that returned no base
    // material would show up in the comparison.
    std::string text = describeMaterial(set.materials[0].get());
    // Indexed by ray type, so it needs an entry for each k below RAY_TYPE_COUNT. The first is
    // empty because the loop starts at 1.
    const char* names[] = {"", " r=", " f=", " d="};
    for (int k = 1; k < RAY_TYPE_COUNT; ++k) {
        if (set.materials[k]) {
            text += names[k];
            text += describeMaterial(set.materials[k].get());
        }
    }
    text += " vis=";
    // One digit per ray type in the order base, reflect, refract, direct: vis=1100 is visible to
    // the base and reflect entries and hidden from the other two.
    for (bool visible : set.visible) {
        text += visible ? "1" : "0";
    }
    return text;
}

// Gives each case a box node named Crate, three named standard materials and a checker mask. The
// cases call createMaterialSet directly and compare text, so the names are part of the expected
// results. "wire_Crate" is the material that the node itself yields when a conversion finds
// nothing to use.
class CompositeConvertersTest : public RendererFixture {
public:
    // Number of keeper slots. SetUp takes three for the colours, and each golden row and most
    // fault cases take at least one more.
    static constexpr int KEPT = 128;
    void SetUp() override {
        // The base fixture comes first, because the lines below already use its host.
        RendererFixture::SetUp();
        node = addBox(*host, u"Crate", 2.f, Host::Point3(0, 0, 0));
        red = standardMaterial(u"Red", Host::Color(1, 0, 0));
        blue = standardMaterial(u"Blue", Host::Color(0, 0, 1));
        green = standardMaterial(u"Green", Host::Color(0, 1, 0));
        mask = new Host::CheckerTex();
        mask->SetName(u"Mask");
        // The scene owns everything the cases make through this node's material.
        keeper = new Host::MultiMtl();
        // The slots must exist before the first keep(), which writes to them by index.
        keeper->SetNumSubMtls(KEPT);
        node->SetMtl(keeper);
        keep(red);
        keep(blue);
        keep(green);
    }
    /// Kept alive by the scene until the fixture ends.
    template <typename T>
    T* keep(T* material) {
        // This only records a failure and goes on, so a test that runs out of slots is reported
        // here, before the write to an index beyond the last slot.
        EXPECT_LT(m_kept, KEPT);
        keeper->SetSubMtl(m_kept++, material);
        return material;
    }
    // Converts for the fixture's node, with no translation context and no override colour, and
    // returns the text of the set. The set itself is gone when this returns, so a test that needs
    // the materials must call createMaterialSet itself.
    std::string convert(Host::Mtl* material, ObjState state = {}, bool materialEditor = false) {
        RenderParams params;
        params.inMtlEdit = materialEditor ? 1 : 0;
        return describe(createMaterialSet(material, state, params, nullptr, node, nullptr));
    }

    Host::INode* node = nullptr;
    Host::StdMat2* red = nullptr;
    Host::StdMat2* blue = nullptr;
    Host::StdMat2* green = nullptr;
    Host::CheckerTex* mask = nullptr;
    Host::MultiMtl* keeper = nullptr;

private:
    // Next free slot of keeper. It only grows, so a kept material is never replaced by a later
    // one.
    int m_kept = 0;
};

// One line of a golden table. The parameter text is only the trace label shown on failure; the
// change itself is made by set.
struct GoldenRow {
    /// The parameter the row sets (its id, as the converter reads it).
    const char* parameter;
    // Receives parameter block 0 after the common fill, so it can override a value that fill has
    // set.
    std::function<void(Host::IParamBlock2&)> set;
    const char* expected;
};

// Runs a golden table. Each row gets a new material, so a value set by one row cannot affect the
// next. The material is named Outer, which makes it visible in the text when the result is named
// after the composite and not after one of its sub-materials.
template <typename Material>
void runGolden(CompositeConvertersTest& test, const std::vector<GoldenRow>& rows,
               const std::function<void(Material&)>& fill) {
    for (const GoldenRow& row : rows) {
        SCOPED_TRACE(row.parameter);
        auto* material = test.keep(new Material());
        material->SetName(u"Outer");
        // The common values come first and the row's change second; the other way round, fill
        // would overwrite what the row wants to test.
        fill(*material);
        row.set(*material->GetParamBlock(0));
        EXPECT_EQ(test.convert(material), row.expected);
    }
}

// The first sub-material becomes the base and the second a layer weighted by the mix amount. At
// mix 0 or 1 without a mask just one of them counts, and its set is passed through without a
// layered material around it.
TEST_F(CompositeConvertersTest, BlendFillsTheBaseTheLayerAndItsMask) {
    using B = Host::BlendMtl;
    const std::vector<GoldenRow> rows = {
        {"0 mix 0.3: base 5, layer 6 by the amount", [](auto& b) { b.SetValue(B::MIX_AMOUNT, 0, 0.3f); },
         "[Red Blue@0.3] vis=1111"},
        {"0 mix 0: the first alone", [](auto& b) { b.SetValue(B::MIX_AMOUNT, 0, 0.f); }, "Red vis=1111"},
        {"0 mix 1: the second alone", [](auto& b) { b.SetValue(B::MIX_AMOUNT, 0, 1.f); }, "Blue vis=1111"},
        {"7 mask: both whatever the mix", [&](auto& b) {
             // Mix 1 alone would give only Blue, as the row above shows. The mask can let Red
             // through at some points, so both must stay.
             b.SetValue(B::MIX_AMOUNT, 0, 1.f);
             b.SetValue(B::MASK, 0, static_cast<Host::Texmap*>(mask));
         }, "[Red Blue@1+Mask] vis=1111"},
        {"10 mask off", [&](auto& b) {
             b.SetValue(B::MIX_AMOUNT, 0, 0.5f);
             b.SetValue(B::MASK, 0, static_cast<Host::Texmap*>(mask));
             // With the mask switched off the mix amount decides again: the layer has 0.5 and no
             // map, although a mask is still assigned.
             b.SetValue(B::MASK_ON, 0, 0);
         }, "[Red Blue@0.5] vis=1111"},
        {"8 first off", [](auto& b) { b.SetValue(B::MATERIAL_1_ON, 0, 0); }, "Blue vis=1111"},
        {"9 second off at mix 1: nothing usable", [](auto& b) {
             // At mix 1 only the second material counts, and the next line switches it off. The
             // first is not used in its place; the result is a single material named after the
             // Blend.
             b.SetValue(B::MIX_AMOUNT, 0, 1.f);
             b.SetValue(B::MATERIAL_2_ON, 0, 0);
         }, "Outer vis=1111"},
    };
    runGolden<B>(*this, rows, [&](B& m) {
        m.SetSubMtl(0, red);
        m.SetSubMtl(1, blue);
        // Halfway, so that both sub-materials take part in rows that leave the mix alone.
        m.GetParamBlock(0)->SetValue(B::MIX_AMOUNT, 0, 0.5f);
    });
}

// In both materials the second sub-material becomes the base and the first the layer above it. The
// layer's constant amount is 0; its weight comes from a map that the converter makes, which is why
// the expected texts name a map that no row assigns.
TEST_F(CompositeConvertersTest, DoubleSidedAndTopBottomLayerTheirSecondMaterialUnderTheFirst) {
    using D = Host::DoubleSidedMtl;
    runGolden<D>(*this,
                 {
                     {"0, 1: facing over back", [](auto&) {}, "[Blue Red@0+Doublesided map] vis=1111"},
                     {"4 translucency 0 still layers", [](auto& b) { b.SetValue(D::TRANSLUCENCY, 0, 0.f); },
                      "[Blue Red@0+Doublesided map] vis=1111"},
                     {"2 facing off: the back alone", [](auto& b) { b.SetValue(D::FACING_ON, 0, 0); }, "Blue vis=1111"},
                     {"3 back off: the facing alone", [](auto& b) { b.SetValue(D::BACK_ON, 0, 0); }, "Red vis=1111"},
                     {"2, 3 both off", [](auto& b) {
                          // With both sides off there is nothing to pass through, so the result is
                          // named after the composite, as for a Blend with nothing usable.
                          b.SetValue(D::FACING_ON, 0, 0);
                          b.SetValue(D::BACK_ON, 0, 0);
                      }, "Outer vis=1111"},
                 },
                 [&](D& m) {
                     m.SetSubMtl(0, red);
                     m.SetSubMtl(1, blue);
                     // A translucency other than 0, so that the row which sets it to 0 really
                     // changes something and still expects the same layers.
                     m.GetParamBlock(0)->SetValue(D::TRANSLUCENCY, 0, 30.f);
                 });
    using T = Host::TopBottomMtl;
    // Same scheme with top as the layer and bottom as the base. Switching one off passes the other
    // through alone.
    runGolden<T>(*this,
                 {
                     {"0, 1: top over bottom", [](auto&) {}, "[Blue Red@0+Top/Bottom map] vis=1111"},
                     {"2 top off", [](auto& b) { b.SetValue(T::TOP_ON, 0, 0); }, "Blue vis=1111"},
                     {"3 bottom off", [](auto& b) { b.SetValue(T::BOTTOM_ON, 0, 0); }, "Red vis=1111"},
                 },
                 [&](T& m) {
                     m.SetSubMtl(0, red);
                     m.SetSubMtl(1, blue);
                 });
}

// Empty table entries are passed over and the used ones keep their table order, so entries 3 and 7
// become layers 1 and 2 above the base.
TEST_F(CompositeConvertersTest, LayeredStacksItsUsableLayersInOrderOverTheBase) {
    runGolden<TestLayered>(
        *this,
        {
            {"1001 layers 3 and 7 keep their order, 1002 their amounts",
             [&](auto& b) {
                 b.SetValue(1001, 0, static_cast<Host::Mtl*>(blue), 3);
                 b.SetValue(1002, 0, 0.25f, 3);
                 // No amount is set for entry 7, so its default of 1 applies and the text says
                 // Green@1.
                 b.SetValue(1001, 0, static_cast<Host::Mtl*>(green), 7);
             },
             "[Red Blue@0.25 Green@1] vis=1111"},
            {"1002 amount 0 without a mask is skipped",
             [&](auto& b) {
                 b.SetValue(1001, 0, static_cast<Host::Mtl*>(blue), 0);
                 // Amount 0 without a mask cannot show anywhere. With no layer left the base is
                 // returned by itself, hence Red without brackets.
                 b.SetValue(1002, 0, 0.f, 0);
             },
             "Red vis=1111"},
            {"1003 a mask keeps a layer of amount 0",
             [&](auto& b) {
                 b.SetValue(1001, 0, static_cast<Host::Mtl*>(blue), 0);
                 b.SetValue(1002, 0, 0.f, 0);
                 // With a mask the layer's weight is no longer known to be 0 everywhere, so it
                 // must stay in the stack even at amount 0.
                 b.SetValue(1003, 0, static_cast<Host::Texmap*>(mask), 0);
             },
             "[Red Blue@0+Mask] vis=1111"},
        },
        [&](TestLayered& m) { m.GetParamBlock(0)->SetValue(1000, 0, static_cast<Host::Mtl*>(red)); });
}

// Each slot fills the set's entry for its ray type. An empty reflect, refract or direct slot
// leaves that entry unset and hides the object from those rays, so 1600 alone gives vis=1000.
TEST_F(CompositeConvertersTest, RaySwitchTakesAMaterialPerRayType) {
    // A nested switch with Green as its base, Blue for reflections and nothing for refractions. In
    // the outer reflect slot it gives Blue, its own reflect entry. In the refract slot it has no
    // entry of its own, so Green is listed but refraction stays hidden: vis=1000.
    auto* inner = keep(new TestRaySwitch());
    inner->GetParamBlock(0)->SetValue(1600, 0, static_cast<Host::Mtl*>(green));
    inner->GetParamBlock(0)->SetValue(1601, 0, static_cast<Host::Mtl*>(blue));
    runGolden<TestRaySwitch>(
        *this,
        {
            {"1600 alone: the other rays see nothing", [](auto&) {}, "Red vis=1000"},
            {"1601, 1602, 1603 per ray type",
             [&](auto& b) {
                 b.SetValue(1601, 0, static_cast<Host::Mtl*>(blue));
                 b.SetValue(1602, 0, static_cast<Host::Mtl*>(green));
                 b.SetValue(1603, 0, static_cast<Host::Mtl*>(red));
             },
             "Red r=Blue f=Green d=Red vis=1111"},
            {"1601 an inner switch gives its own reflect material",
             [&](auto& b) { b.SetValue(1601, 0, static_cast<Host::Mtl*>(inner)); }, "Red r=Blue vis=1100"},
            {"1602 an inner switch without refract material hides refractions",
             [&](auto& b) { b.SetValue(1602, 0, static_cast<Host::Mtl*>(inner)); }, "Red f=Green vis=1000"},
            {"1600 empty: invisible to every ray type", [&](auto& b) { b.SetValue(1600, 0, static_cast<Host::Mtl*>(nullptr)); },
             "wire_Crate vis=0000"},
        },
        [&](TestRaySwitch& m) { m.GetParamBlock(0)->SetValue(1600, 0, static_cast<Host::Mtl*>(red)); });
    // The node's visibility reaches the composites' results.
    auto* blend = keep(new Host::BlendMtl());
    blend->SetSubMtl(0, red);
    blend->SetSubMtl(1, blue);
    blend->GetParamBlock(0)->SetValue(Host::BlendMtl::MIX_AMOUNT, 0, 0.5f);
    // The same Blend with a default state gives vis=1111, so the two zeros here come from the
    // ObjState passed in and not from the sub-materials.
    EXPECT_EQ(convert(blend, ObjState{false, true, false, true, 1.f}), "[Red Blue@0.5] vis=1100");
}

// The masks of Double Sided and Top/Bottom at shading points: the side that was hit, and the
// normal's height in world or in the object's space.
TEST_F(CompositeConvertersTest, TheSideAndOrientationMasksFollowTheShadingPoint) {
    auto* sides = keep(new Host::DoubleSidedMtl());
    sides->SetSubMtl(0, red);
    sides->SetSubMtl(1, blue);
    // Translucency 30 gives the facing material a weight of 1 - 0.3 = 0.7 on the front and 0.3 on
    // the back, which are the values in the first rows below.
    sides->GetParamBlock(0)->SetValue(Host::DoubleSidedMtl::TRANSLUCENCY, 0, 30.f);
    auto* world = keep(new Host::TopBottomMtl());
    auto* local = keep(new Host::TopBottomMtl());
    for (Host::TopBottomMtl* m : {world, local}) {
        m->SetSubMtl(0, red);
        m->SetSubMtl(1, blue);
        // Blend and position of 50 put the transition around the horizontal: a normal straight up
        // gives 1, one straight down 0 and a horizontal one 0.5.
        m->GetParamBlock(0)->SetValue(Host::TopBottomMtl::BLEND, 0, 50.f);
        m->GetParamBlock(0)->SetValue(Host::TopBottomMtl::POSITION, 0, 50.f);
    }
    local->GetParamBlock(0)->SetValue(Host::TopBottomMtl::LOCAL, 0, 1);
    // Converts a material and returns the map that weights layer 1, the one above the base. The
    // shared pointer keeps the map alive after the set is destroyed. If the result is not layered
    // it records a failure and returns null, which the ASSERT below turns into an early end.
    const auto maskOf = [&](Host::Mtl* material) {
        RenderParams params;
        const IMaterialSet set = createMaterialSet(material, ObjState(), params, nullptr, node, nullptr);
        const auto* layered = dynamic_cast<const LayeredMtl*>(set.materials[0].get());
        EXPECT_NE(layered, nullptr);
        return layered ? layered->getLayers()[1].amount.getMap() : SharedPtr<Abstract::Map>();
    };
    const SharedPtr<Abstract::Map> side = maskOf(sides);
    const SharedPtr<Abstract::Map> up = maskOf(world);
    const SharedPtr<Abstract::Map> objectUp = maskOf(local);
    ASSERT_TRUE(side && up && objectUp);
    // An object turned 90 degrees about x: its local +z points along world -y.
    const AffineTm turned(1.f, 0.f, 0.f, 0.f, 0.f, 0.f, -1.f, 0.f, 0.f, 1.f, 0.f, 0.f);
    // Only its address is used, to give the context a non-null primitive. It is not an IPrimitive,
    // so nothing may be read through that pointer.
    int primitive = 0;
    struct Row {
        const char* name;
        // Not owned: side, up and objectUp above keep the maps alive while the rows run.
        const Abstract::Map* map;
        Dir normal;
        bool backFace;
        bool hit;
        bool turnedObject;
        float expected;
    };
    // The rows on the turned object tell the two spaces apart. The normal (0, -1, 0) is horizontal
    // in the world, so the world mask gives 0.5, but it is the object's own +z, so the local mask
    // gives 1.
    const Row rows[] = {
        {"front side", side.get(), Dir(0.f, 0.f, 1.f), false, true, false, 0.7f},
        {"back side", side.get(), Dir(0.f, 0.f, 1.f), true, true, false, 0.3f},
        {"no primitive counts as the front", side.get(), Dir(0.f, 0.f, 1.f), true, false, false, 0.7f},
        {"world up", up.get(), Dir(0.f, 0.f, 1.f), false, true, false, 1.f},
        {"world down", up.get(), Dir(0.f, 0.f, -1.f), false, true, false, 0.f},
        {"world horizontal", up.get(), Dir(1.f, 0.f, 0.f), false, true, false, 0.5f},
        {"world on a turned object", up.get(), Dir(0.f, -1.f, 0.f), false, true, true, 0.5f},
        {"local up on a turned object", objectUp.get(), Dir(0.f, -1.f, 0.f), false, true, true, 1.f},
        {"local down on a turned object", objectUp.get(), Dir(0.f, 1.f, 0.f), false, true, true, 0.f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new context for each row, so a turned object or a back face does not carry over to the
        // next.
        Testing::StubShadeContext ctx;
        ctx.shadingNormal = row.normal;
        ctx.backFace = row.backFace;
        ctx.primitive = row.hit ? reinterpret_cast<IPrimitive*>(&primitive) : nullptr;
        if (row.turnedObject) {
            // The context holds the inverse, which leads from world to object space; it takes the
            // normal (0, -1, 0) to (0, 0, 1).
            ctx.instanceInverseTm = turned.inverse();
        }
        float alpha = 0.f;
        EXPECT_NEAR(row.map->evalMono(ctx, nullptr, alpha), row.expected, 1e-5f);
        // Alpha was set to 0 before the call, so a 1 here proves that the map wrote it.
        EXPECT_EQ(alpha, 1.f);
    }
    Testing::StubShadeContext ctx;
    float alpha = 0.f;
    // These maps give a single weight and nothing else. Asking for a colour or a bump is refused
    // with an exception instead of returning a made-up value.
    EXPECT_THROW(up->evalColor(ctx, nullptr, alpha), Exception);
    EXPECT_THROW(side->evalBump(ctx, nullptr), Exception);
}

// What must not crash, hang or go unreported.
TEST_F(CompositeConvertersTest, FaultsAreRefusedOrReportedNeverFatal) {
    struct Case {
        const char* name;
        // Called inside the loop, after the log has been counted, so a message logged while the
        // material is being built counts too.
        std::function<Host::Mtl*()> make;
        const char* expected;
        /// The message logged once ("" none).
        const char* message;
        bool materialEditor = false;
    };
    const std::vector<Case> cases = {
        {"a Blend that holds itself",
         [&] {
             auto* blend = keep(new Host::BlendMtl());
             blend->SetName(u"Loop");
             blend->SetSubMtl(0, red);
             blend->SetSubMtl(1, blend);
             // Between 0 and 1 both sub-materials are converted, so the conversion does reach the
             // loop in the second slot. The looping layer is replaced by a plain material with the
             // Blend's name.
             blend->GetParamBlock(0)->SetValue(Host::BlendMtl::MIX_AMOUNT, 0, 0.5f);
             return blend;
         },
         "[Red Loop@0.5] vis=1111", "Material 'Loop' leads back to itself"},
        {"a layered material inside a ray switch inside it",
         [&] {
             auto* layered = keep(new TestLayered());
             layered->SetName(u"Outer");
             auto* rays = keep(new TestRaySwitch());
             // The loop runs through two different converters: layered, ray switch, layered again.
             // The result is visible to base rays only, because the switch on the way has no other
             // slot filled.
             rays->GetParamBlock(0)->SetValue(1600, 0, static_cast<Host::Mtl*>(layered));
             layered->GetParamBlock(0)->SetValue(1000, 0, static_cast<Host::Mtl*>(rays));
             return layered;
         },
         "Outer vis=1000", "Material 'Outer' leads back to itself"},
        {"an XRef that stands for itself",
         [&] {
             auto* xref = keep(new Host::XRefMaterial());
             xref->SetName(u"Far");
             xref->SetSubMtl(0, xref);
             return xref;
         },
         "wire_Crate vis=1111", "XRef material 'Far' has no source material"},
        {"an XRef whose file was not read",
         [&] {
             auto* xref = keep(new Host::XRefMaterial());
             xref->SetName(u"Away");
             // No sub-material is set, only the path, so the warning must name the file for the
             // user to find it.
             xref->GetParamBlock(0)->SetValue(Host::XRefMaterial::SOURCE_FILE, 0, u"/nowhere/lib.vxs");
             return xref;
         },
         "wire_Crate vis=1111", "(file '/nowhere/lib.vxs'); the object renders without it."},
        {"an XRef of an XRef resolves to the source",
         [&] {
             auto* near = keep(new Host::XRefMaterial());
             near->SetSubMtl(0, blue);
             auto* far = keep(new Host::XRefMaterial());
             // Two references in a row must be followed to the end: the result is Blue itself.
             far->SetSubMtl(0, near);
             return far;
         },
         "Blue vis=1111", ""},
        {"a scripted extension renders its delegate",
         [&] {
             auto* extension = keep(new Host::MSMtlXtnd());
             extension->SetSubMtl(0, blue);
             return extension;
         },
         "Blue vis=1111", ""},
        {"a scripted extension without a delegate gives the wire material",
         [&] { return keep(new Host::MSMtlXtnd()); }, "wire_Crate vis=1111", ""},
        {"a scripted extension that extends itself",
         [&] {
             auto* extension = keep(new Host::MSMtlXtnd());
             extension->SetName(u"Self");
             extension->SetSubMtl(0, extension);
             return extension;
         },
         "Self vis=1111", "Material 'Self' leads back to itself"},
        {"a Shell renders its render index",
         [&] {
             auto* shell = keep(new Host::ShellMtl());
             shell->SetSubMtl(0, red);
             shell->SetSubMtl(1, blue);
             // Index 1 selects the second sub-material, so Red in slot 0 must not appear.
             shell->GetParamBlock(0)->SetValue(Host::ShellMtl::RENDER_INDEX, 0, 1);
             return shell;
         },
         "Blue vis=1111", ""},
        {"a layered material without a base",
         [&] {
             auto* layered = keep(new TestLayered());
             layered->SetName(u"Bare");
             // Only a layer is set and 1000 stays empty. The node's wire material takes the place
             // of the base and the layer is kept on top of it.
             layered->GetParamBlock(0)->SetValue(1001, 0, static_cast<Host::Mtl*>(blue), 0);
             return layered;
         },
         "[wire_Crate Blue@1] vis=1111",
         "Offending material: Bare"},
        {"a layered material without a base in the material editor",
         [&] {
             auto* layered = keep(new TestLayered());
             layered->SetName(u"Quiet");
             return layered;
         },
         "wire_Crate vis=1111", "", true},
        {"a multi-material nested in a Blend",
         [&] {
             auto* multi = keep(new Host::MultiMtl());
             multi->SetName(u"Inner");
             auto* blend = keep(new Host::BlendMtl());
             // The second slot is empty, so the multi-material is passed through alone, under its
             // own name, and the warning is the only trace of the nesting.
             blend->SetSubMtl(0, multi);
             return blend;
         },
         "Inner vis=1111", "Nesting 'Multi/Sub-Object' materials inside 'Blend' material is currently not supported."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // logged() counts over the whole test, so the check uses the difference. An empty message
        // skips the count: such a case checks the result only, not that the log stayed silent.
        const int before = *c.message ? logged(c.message) : 0;
        EXPECT_EQ(convert(c.make(), {}, c.materialEditor), c.expected);
        if (*c.message) {
            EXPECT_EQ(logged(c.message) - before, 1);
        }
    }
    // The material-editor case has an empty message and is therefore not counted in the loop, so
    // its silence is checked here.
    EXPECT_EQ(logged("Offending material: Quiet"), 0);
}

// Translation of nodes whose Multi/Sub-Object material has an empty slot, or ids beyond its slots,
// or a Shell that leads back to itself: a warning each, and a scene that renders.
TEST_F(CompositeConvertersTest, NodeMaterialsWithEmptySlotsOrLoopsAreTranslatedWithAWarning) {
    Host::INode* camera = addCamera(*host, u"Cam", Host::Point3(0, -60, 30), Host::Point3(0, 0, 5));
    Host::INode* holes = addBox(*host, u"Holes", 6.f, Host::Point3(-10, 0, 3));
    auto* multi = new Host::MultiMtl();
    multi->SetName(u"Sparse");
    // Three slots, of which slot 1 stays empty.
    multi->SetNumSubMtls(3);
    multi->SetSubMtl(0, standardMaterial(u"First", Host::Color(1, 1, 1)));
    multi->SetSubMtl(2, standardMaterial(u"Third", Host::Color(1, 1, 1)));
    holes->SetMtl(multi);
    // Face ids beyond the slot count wrap.
    for (Host::Face& face : static_cast<Host::TriObject*>(holes->GetObjectRef())->mesh.faces) {
        // Id 7 wraps to 7 mod 3 = 1, the empty slot, so one mesh covers both an id beyond the
        // slots and a slot without material.
        face.setMatID(7);
    }
    Host::INode* looped = addBox(*host, u"Looped", 6.f, Host::Point3(10, 0, 3));
    auto* shell = new Host::ShellMtl();
    shell->SetName(u"Mirror");
    // The shell is its own sub-material, so resolving what it renders can never reach a real
    // material.
    shell->SetSubMtl(0, shell);
    looped->SetMtl(shell);
    Host::INode* circular = addBox(*host, u"Circular", 6.f, Host::Point3(0, 10, 3));
    auto* self = new Host::MultiMtl();
    self->SetName(u"Self");
    self->SetNumSubMtls(1);
    self->SetSubMtl(0, self);
    circular->SetMtl(self);

    VelmixMax* renderer = makeRenderer();
    MaxSettings& settings = renderer->settings();
    ICore* core = MaxEnvironment::get()->mainCore();
    IScene* scene = core->createScene();
    RenderParams params;
    Host::RendParams rp;
    rp.width = 32;
    rp.height = 24;
    // The parameters come from the opened scene first; the view and shutter are then set up on the
    // same object, and only after that does the parser read it.
    params.setupFromOpen(renderer, host->GetRootNode(), camera, rp, 0, nullptr, settings);
    setupViewAndShutter(params, 0, Host::FrameRendParams(), Host::ViewParams(), settings);
    const TranslationContext context{core, scene, &settings};
    {
        // The block ends the parser's life before the scene it was given is destroyed.
        SceneParser parser(context, params, nullptr);
        setupCamera(params, *scene, settings);
        parser.translateAll();
    }
    core->destroyScene(scene);
    // Every face of the box has the same id, yet the warning must come once and not once per face.
    // It names the wrapped id 1, not the 7 stored in the mesh.
    EXPECT_EQ(logged("Material 'Sparse' has no material for material id 1 (its slot is empty or switched off); "
                     "those faces render black."),
              1);
    EXPECT_EQ(logged("Material 'Mirror' leads back to itself"), 1);
    EXPECT_EQ(logged("Material 'Self' leads back to itself through its sub-materials"), 1);
    // Cuts both materials loose from themselves, so neither still holds a reference to itself when
    // the scene is torn down.
    shell->SetSubMtl(0, nullptr);
    self->SetSubMtl(0, nullptr);
}

} // namespace
} // namespace Velmix
