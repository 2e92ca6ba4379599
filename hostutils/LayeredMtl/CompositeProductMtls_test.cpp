// The product's layered and ray-switch materials: what a new one holds, its slots and viewport
// colours, its rollout driven by a user's events (a table of control to parameter), a drawing
// of the layered material's rollout, and a save and load that keeps the block unconverted.

#include "hostutils/LayeredMtl/LayeredMtl.h"

#include "host/app/FunctionPublishing.h"
#include "host/app/HostApplication.h"
#include "host/materials/StdMaterials.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/testing/HostTesting.h"
#include "host/testing/PictureCompare.h"
#include "host/ui/MaterialEditor.h"
#include "host/ui/ParamMap2.h"
#include "host/ui/UiScript.h"
#include "hostutils/ClassDescs/PluginClasses.h"
#include "hostutils/RaySwitchMtl/RaySwitchMtl.h"
#include "hostutils/contract/PluginContract.h"

#include <functional>

namespace Velmix {
namespace {

using Host::Testing::HostFixture;

// Turns a host string into UTF-8 so that the test macros can compare and print it.
std::string text(const Host::MSTR& s) { return Host::fromHost(s).toUtf8(); }

class CompositeProductMtlsTest : public HostFixture {
public:
    // A named material with one diffuse colour, so that a test can recognise it by pointer, by
    // name or by viewport colour.
    Host::StdMat2* coloured(const char16_t* name, const Host::Color& c) {
        auto* m = new Host::StdMat2();
        m->SetName(name);
        m->SetDiffuseAt(c, 0);
        return m;
    }
};

TEST_F(CompositeProductMtlsTest, ANewMaterialHoldsAFreshPhysicalMaterialInItsSlots) {
    auto* layered = new LayeredMtl();
    auto* rays = new RaySwitchMtl();
    addThing(u"A")->SetMtl(layered);
    addThing(u"B")->SetMtl(rays);

    // One base and ten layers.
    EXPECT_EQ(layered->NumSubMtls(), 11);
    ASSERT_NE(layered->GetSubMtl(0), nullptr);
    EXPECT_EQ(layered->GetSubMtl(0)->ClassID(), Contract::PHYSICAL_MTL_CLASS_ID);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix of
    // the name the host assigned.
    EXPECT_EQ(text(layered->GetSubMtl(0)->GetName()).rfind("Material #", 0), 0u);
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(layered->GetSubMtl(i), nullptr) << i;
    }
    EXPECT_EQ(layered->VPDisplaySubMtl(), 0);
    // Entry 9 is the last of the ten; a new table holds the default 1 throughout, the full amount.
    EXPECT_EQ(layered->GetParamBlock(0)->GetFloat(LayeredMtl::AMOUNTS, 0, 9), 1.f);
    // Layer names are offset by one against sub-material numbers, mask names are not.
    EXPECT_EQ(text(layered->GetSubMtlSlotName(0)), "Base material");
    EXPECT_EQ(text(layered->GetSubMtlSlotName(1)), "Layer 0");
    EXPECT_EQ(text(layered->GetSubMtlSlotName(10)), "Layer 9");
    EXPECT_EQ(layered->NumSubTexmaps(), 10);
    EXPECT_EQ(text(layered->GetSubTexmapSlotName(0)), "Mask 0");

    EXPECT_EQ(rays->NumSubMtls(), 4);
    // The four slots must refer to one and the same object, not to four equal ones.
    Host::Mtl* shared = rays->GetSubMtl(0);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->ClassID(), Contract::PHYSICAL_MTL_CLASS_ID);
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(rays->GetSubMtl(i), shared) << i;
    }
    // Each fresh material gets a name of its own from the host.
    EXPECT_NE(layered->GetSubMtl(0)->GetName(), shared->GetName());
    EXPECT_EQ(text(rays->GetSubMtlSlotName(3)), "Direct override");
    EXPECT_EQ(rays->GetSubMtl(4), nullptr);

    // Viewport colours follow the first material present; without any they are black.
    Host::StdMat2* green = coloured(u"Green", Host::Color(0, 1, 0));
    layered->SetSubMtl(0, nullptr);
    EXPECT_EQ(layered->GetDiffuse(), Host::Color());
    layered->SetSubMtl(4, green);
    // Slot 4 is entry 3 of the layer table and now the first slot that is not empty.
    EXPECT_EQ(layered->VPDisplaySubMtl(), 4);
    EXPECT_EQ(layered->GetDiffuse(), Host::Color(0, 1, 0));
    rays->SetSubMtl(0, nullptr);
    // Emptying slot 0 leaves the shared material in slots 1 to 3, so slot 1 becomes the first
    // present.
    EXPECT_EQ(rays->VPDisplaySubMtl(), 1);
    for (int i = 1; i < 4; ++i) {
        rays->SetSubMtl(i, nullptr);
    }
    EXPECT_EQ(rays->GetDiffuse(), Host::Color());
    // A material that holds itself is updated once.
    layered->SetSubMtl(1, layered);
    // Slot 1 now holds the material itself. Without the guard in Update this call would recurse
    // without end, so returning at all is what is tested.
    Host::Interval valid = Host::FOREVER;
    layered->Update(0, valid);
    // Breaks the cycle again before the test ends.
    layered->SetSubMtl(1, nullptr);
}

// A user's events on the rollouts write the parameters they are bound to.
TEST_F(CompositeProductMtlsTest, TheRolloutsWriteTheirParametersFromAUsersEvents) {
    auto* red = coloured(u"Red", Host::Color(1, 0, 0));
    auto* blue = coloured(u"Blue", Host::Color(0, 0, 1));
    // One user action: before prepares the block, script drives the rollout, check reads the block
    // afterwards. The flag picks a layered or a ray-switch material.
    struct Case {
        const char* script;
        bool layeredMaterial;
        std::function<void(Host::IParamBlock2&)> before;
        std::function<void(Host::IParamBlock2&)> check;
    };
    // The ids come from the materials' Control enums: 2620 is the amount edit of row 0, 2639 the
    // amount spinner of row 9 (2630 + 9), 2613 the layer button of row 3 (2610 + 3). Amounts are
    // entered in percent, so 50 is stored as 0.5, and 150 stops at the range's 100, stored as 1.
    const Case cases[] = {
        {"spinner 2620 50", true, nullptr,
         [](Host::IParamBlock2& b) { EXPECT_FLOAT_EQ(b.GetFloat(LayeredMtl::AMOUNTS, 0, 0), 0.5f); }},
        {"spinner 2639 150", true, nullptr,
         [](Host::IParamBlock2& b) { EXPECT_FLOAT_EQ(b.GetFloat(LayeredMtl::AMOUNTS, 0, 9), 1.f); }},
        {"drag 2601 2613 swap", true,
         [&](Host::IParamBlock2& b) { b.SetValue(LayeredMtl::LAYERS, 0, static_cast<Host::Mtl*>(red), 3); },
         [&](Host::IParamBlock2& b) {
             // The swap puts red into the base, and the physical material that was the base into
             // layer 3.
             EXPECT_EQ(b.GetMtl(LayeredMtl::BASE_MTL, 0), red);
             ASSERT_NE(b.GetMtl(LayeredMtl::LAYERS, 0, 3), nullptr);
             EXPECT_EQ(b.GetMtl(LayeredMtl::LAYERS, 0, 3)->ClassID(), Contract::PHYSICAL_MTL_CLASS_ID);
         }},
        {"select 2110 2", false, nullptr,
         [](Host::IParamBlock2& b) { EXPECT_EQ(b.GetInt(RaySwitchMtl::DISPLACEMENT_SOURCE, 0), 2); }},
        {"drag 2101 2103 copy", false,
         [&](Host::IParamBlock2& b) { b.SetValue(RaySwitchMtl::GI_MTL, 0, static_cast<Host::Mtl*>(blue)); },
         [&](Host::IParamBlock2& b) {
             // A copy is a new object with the same name, and the slot it was dragged from keeps
             // the original.
             Host::Mtl* copied = b.GetMtl(RaySwitchMtl::REFRACT_MTL, 0);
             ASSERT_NE(copied, nullptr);
             EXPECT_NE(copied, blue);
             EXPECT_EQ(text(copied->GetName()), "Blue");
             EXPECT_EQ(b.GetMtl(RaySwitchMtl::GI_MTL, 0), blue);
         }},
    };
    Host::INode* holder = addThing(u"Holder");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Every case starts from a new material, so that none sees what an earlier one changed.
        Host::Mtl* material = c.layeredMaterial ? static_cast<Host::Mtl*>(new LayeredMtl())
                                                : static_cast<Host::Mtl*>(new RaySwitchMtl());
        holder->SetMtl(material);
        Host::IParamBlock2& block = *material->GetParamBlock(0);
        // A case with nullptr has an empty std::function, and calling that would throw.
        if (c.before) {
            c.before(block);
        }
        Host::HostMtlEditor& editor = host->materialEditor();
        // Opened after the preparation, so that the controls are built on the prepared block.
        ASSERT_TRUE(editor.Open(material));
        Host::UiScript script(editor.Rollup(), &editor);
        Host::MSTR error;
        // An EXPECT and not an ASSERT, so that a failing script still gets its block checked and
        // the editor is still closed.
        EXPECT_TRUE(script.runAll(Host::toHost(String(c.script)), error)) << text(error);
        // An ASSERT that fails inside the check returns from the lambda alone, so Close below
        // still runs.
        c.check(block);
        editor.Close();
    }
}

// fakehost's setMaterialParameter sets one entry of a table as NAME[INDEX]; the whole table, an
// entry past its end, an index on a plain parameter and a malformed index are refused, naming
// the parameter.
TEST_F(CompositeProductMtlsTest, AScriptSetsOneLayerAmountByItsIndex) {
    auto* layered = new LayeredMtl();
    addThing(u"Ball")->SetMtl(layered);
    Host::IParamBlock2* block = layered->GetParamBlock(0);
    const struct {
        const char* name;
        const char* value;
        bool ok;
        const char* says;
    } cases[] = {
        {"amounts[1]", "0.5", true, ""},
        {"amounts[9]", "0.25", true, ""},
        {"amounts", "0.5", false, "amounts does not take \"0.5\": it is a table, whose entries are set as amounts[INDEX]"},
        {"amounts[10]", "0.5", false, "amounts has 10 entries: no entry 10"},
        {"amounts[-1]", "0.5", false, "amounts[-1]: the entry is NAME[INDEX], INDEX from 0"},
        {"amounts[1]", "half", false, "amounts[1] does not take \"half\""},
        {"baseMtl[0]", "0.5", false, "baseMtl is not a table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.value);
        // Builds the call as a script would write it, for example
        // fakehost.setMaterialParameter("Ball", "amounts[1]", "0.5").
        const Host::CallOutcome outcome = Host::CallPublishedFunction(Host::toHost(
            String::fromUtf8(std::string("fakehost.setMaterialParameter(\"Ball\", \"") + c.name + "\", \"" +
                             c.value + "\")")));
        EXPECT_EQ(outcome.ok, c.ok) << text(outcome.text);
        EXPECT_NE(text(outcome.text).find(c.says), std::string::npos) << text(outcome.text);
    }
    // Refused calls must leave no trace: entry 0 keeps its default, entry 1 keeps 0.5 after "half"
    // was turned down, and the table has not grown for entry 10.
    EXPECT_EQ(block->GetFloat(LayeredMtl::AMOUNTS, 0, 0), 1.f);
    EXPECT_EQ(block->GetFloat(LayeredMtl::AMOUNTS, 0, 1), 0.5f);
    EXPECT_EQ(block->GetFloat(LayeredMtl::AMOUNTS, 0, 9), 0.25f);
    EXPECT_EQ(block->Count(LayeredMtl::AMOUNTS), 10);
}

TEST_F(CompositeProductMtlsTest, TheLayeredRolloutLooksAsItsTemplateSays) {
    auto* layered = new LayeredMtl();
    addThing(u"Holder")->SetMtl(layered);
    // Both materials get fixed names, because the numbered ones given by the host could differ
    // between runs and would change the picture.
    layered->SetName(u"Layers");
    layered->GetSubMtl(0)->SetName(u"Base");
    // Entry 2 is the third row, which should show 25 percent.
    layered->GetParamBlock(0)->SetValue(LayeredMtl::AMOUNTS, 0, 0.25f, 2);
    auto* mask = new Host::CheckerTex();
    mask->SetName(u"Dots");
    // Map number 1 is the second row's mask.
    layered->SetSubTexmap(1, mask);
    Host::HostMtlEditor& editor = host->materialEditor();
    ASSERT_TRUE(editor.Open(layered));
    const Host::UiPicture picture = Host::DrawRollupWindow(editor.Rollup());
    Host::Testing::compareWithGolden(picture, "layered-panel.png");
    editor.Close();
}

// Neither material converts its block after loading: the values and the version come back as
// they were saved.
TEST_F(CompositeProductMtlsTest, ASavedBlockLoadsUnchanged) {
    auto* layered = new LayeredMtl();
    layered->SetName(u"Saved");
    // A value other than the default 1, so that a block rebuilt from its defaults would be
    // noticed.
    layered->GetParamBlock(0)->SetValue(LayeredMtl::AMOUNTS, 0, 0.75f, 4);
    auto* rays = new RaySwitchMtl();
    rays->SetName(u"Rays");
    rays->GetParamBlock(0)->SetValue(RaySwitchMtl::DISPLACEMENT_SOURCE, 0, 3);
    addThing(u"A")->SetMtl(layered);
    addThing(u"B")->SetMtl(rays);
    // Registers the classes so that loading can find them in the directory; the loop stops at the
    // first null descriptor.
    for (int i = 0; utilityClassDesc(i); ++i) {
        Host::GetClassDirectory().AddClass(utilityClassDesc(i), u"VelmixMaxUtils");
    }
    const Host::MSTR path = Host::toHost((folder / "product.vxs").genericStr());
    ASSERT_TRUE(host->SaveToFile(path.c_str())) << text(host->GetLastFileError());
    // Empties the scene, so that what is found below can come only from the file. The pointers
    // made above are not used after this.
    host->resetScene();
    ASSERT_TRUE(host->LoadFromFile(path.c_str())) << text(host->GetLastFileError());
    Host::Mtl* loadedLayered = host->GetINodeByName(u"A")->GetMtl();
    Host::Mtl* loadedRays = host->GetINodeByName(u"B")->GetMtl();
    // The loaded object must be of the real class, because the checks below rely on its parameter
    // ids.
    ASSERT_NE(dynamic_cast<LayeredMtl*>(loadedLayered), nullptr);
    ASSERT_NE(dynamic_cast<RaySwitchMtl*>(loadedRays), nullptr);
    EXPECT_FLOAT_EQ(loadedLayered->GetParamBlock(0)->GetFloat(LayeredMtl::AMOUNTS, 0, 4), 0.75f);
    EXPECT_EQ(loadedLayered->GetParamBlock(0)->GetDesc()->version, LayeredMtl::BLOCK_VERSION);
    ASSERT_NE(loadedLayered->GetSubMtl(0), nullptr);
    EXPECT_EQ(loadedRays->GetParamBlock(0)->GetInt(RaySwitchMtl::DISPLACEMENT_SOURCE, 0), 3);
    // Sharing survives the round trip: slots that held one object again hold one object, not
    // separate copies.
    EXPECT_EQ(loadedRays->GetSubMtl(2), loadedRays->GetSubMtl(0));
}

} // namespace
} // namespace Velmix
