// The host's composite materials: each keeps its sub-materials, maps and values through a save
// and a load and through a clone, and answers its sub-material slots by index.

#include "host/materials/CompositeMaterials.h"

#include "host/materials/StdMaterials.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/testing/HostTesting.h"

#include <functional>

namespace Velmix::Host::Testing {
namespace {

class CompositeMaterialsTest : public HostFixture {};

// Returns a material nobody refers to yet; the tests put it straight into a slot.
StdMat2* named(const MCHAR* name) {
    auto* material = new StdMat2();
    material->SetName(name);
    return material;
}

/// Sub-material names and slot names, and one value read through the block.
std::string summary(Mtl* material, ParamID value) {
    // Builds one comparable line, with "-" for an empty slot, such as "Sides: Facing material=-
    // Back material=Back value=40.000000". Slots appear in index order, so swapped materials
    // change the text.
    std::string text = fromHost(material->GetName()).toUtf8() + ":";
    for (int i = 0; i < material->NumSubMtls(); ++i) {
        Mtl* sub = material->GetSubMtl(i);
        text += " " + fromHost(material->GetSubMtlSlotName(i)).toUtf8() + "=" +
                (sub ? fromHost(sub->GetName()).toUtf8() : std::string("-"));
    }
    for (int i = 0; i < material->NumSubTexmaps(); ++i) {
        Texmap* map = material->GetSubTexmap(i);
        text += " " + fromHost(material->GetSubTexmapSlotName(i)).toUtf8() + "=" +
                (map ? fromHost(map->GetName()).toUtf8() : std::string("-"));
    }
    IParamBlock2* block = material->GetParamBlock(0);
    // The declared type picks the getter. Integers and switches print as "1", other types as
    // floats with the six decimals of std::to_string, so 0.25 becomes "0.250000".
    const ParamDef& def = block->GetDesc()->GetParamDef(value);
    text += " value=" + (def.type == TYPE_INT || def.type == TYPE_BOOL ? std::to_string(block->GetInt(value, 0))
                                                                        : std::to_string(block->GetFloat(value, 0)));
    return text;
}

TEST_F(CompositeMaterialsTest, EachKeepsItsMaterialsAndValuesThroughSaveLoadAndClone) {
    struct Case {
        const char* node;
        // A function rather than a pointer, so a material is made only when its node is ready to
        // take it.
        std::function<Mtl*()> make;
        ParamID value;
        const char* expected;
    };
    const Case cases[] = {
        {"Blended",
         [] {
             auto* m = new BlendMtl();
             m->SetName(u"Blend1");
             m->SetSubMtl(0, named(u"A"));
             m->SetSubMtl(1, named(u"B"));
             auto* mask = new CheckerTex();
             mask->SetName(u"Dots");
             m->SetSubTexmap(0, mask);
             m->GetParamBlock(0)->SetValue(BlendMtl::MIX_AMOUNT, 0, 0.25f);
             return m;
         },
         BlendMtl::MIX_AMOUNT, "Blend1: Material 1=A Material 2=B Mask=Dots value=0.250000"},
        {"Sided",
         [] {
             // The facing slot stays empty on purpose: an absent reference must come back as
             // absent and must not shift the back material to index 0.
             auto* m = new DoubleSidedMtl();
             m->SetName(u"Sides");
             m->SetSubMtl(1, named(u"Back"));
             m->GetParamBlock(0)->SetValue(DoubleSidedMtl::TRANSLUCENCY, 0, 40.f);
             return m;
         },
         DoubleSidedMtl::TRANSLUCENCY, "Sides: Facing material=- Back material=Back value=40.000000"},
        {"Stacked",
         [] {
             auto* m = new TopBottomMtl();
             m->SetName(u"Stack");
             m->SetSubMtl(0, named(u"Top"));
             m->SetSubMtl(1, named(u"Bottom"));
             // Set to 1 because the default is 0; a value lost on the way would otherwise go
             // unnoticed. The other cases also use values that differ from their defaults.
             m->GetParamBlock(0)->SetValue(TopBottomMtl::LOCAL, 0, 1);
             return m;
         },
         TopBottomMtl::LOCAL, "Stack: Top material=Top Bottom material=Bottom value=1"},
        {"Shelled",
         [] {
             auto* m = new ShellMtl();
             m->SetName(u"Shell");
             // Both materials go into the same table parameter, so this case covers table entries
             // where the others cover single parameters.
             m->SetSubMtl(0, named(u"Original"));
             m->SetSubMtl(1, named(u"Baked"));
             m->GetParamBlock(0)->SetValue(ShellMtl::RENDER_INDEX, 0, 1);
             return m;
         },
         ShellMtl::RENDER_INDEX, "Shell: Original material=Original Baked material=Baked value=1"},
    };
    for (const Case& c : cases) {
        // The node name is the key by which the material is found again after loading.
        INode* node = addThing(toHost(String(c.node)).c_str());
        node->SetMtl(c.make());
    }
    auto* xref = new XRefMaterial();
    xref->SetName(u"Far");
    xref->SetSubMtl(0, named(u"Source"));
    // Stored as text only; the test creates no such file, and the source material is saved along
    // with the scene.
    xref->GetParamBlock(0)->SetValue(XRefMaterial::SOURCE_FILE, 0, u"/library/materials.vxs");
    addThing(u"Referenced")->SetMtl(xref);

    const MSTR path = toHost((folder / "composites.vxs").genericStr());
    ASSERT_TRUE(host->SaveToFile(path.c_str()));
    // Empties the scene first, so what is found by name below can only come from the file.
    host->resetScene();
    ASSERT_TRUE(host->LoadFromFile(path.c_str())) << fromHost(host->GetLastFileError()).toUtf8();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        INode* node = host->GetINodeByName(toHost(String(c.node)).c_str());
        ASSERT_NE(node, nullptr);
        Mtl* loaded = node->GetMtl();
        ASSERT_NE(loaded, nullptr);
        // Checked before cloning, so a failure here points to saving or loading and one below to
        // the clone.
        EXPECT_EQ(summary(loaded, c.value), c.expected);
        RemapDir remap;
        auto* copy = static_cast<Mtl*>(remap.CloneRef(loaded));
        EXPECT_EQ(summary(copy, c.value), c.expected);
        // Equal summaries would also result from a shared block, where editing the copy would
        // change the original.
        EXPECT_NE(copy->GetParamBlock(0), loaded->GetParamBlock(0));
        // No node holds the copy, so the test has to delete it.
        copy->DeleteThis();
    }
    Mtl* loaded = host->GetINodeByName(u"Referenced")->GetMtl();
    auto* record = static_cast<IXRefMaterial*>(loaded->GetInterface(IXRefMaterial::ID));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(fromHost(record->GetSourceFile()).toUtf8(), "/library/materials.vxs");
    // The source is a standard material and not an XRef, so resolving stops at the first step and
    // returns it.
    ASSERT_NE(record->GetSourceMaterial(true), nullptr);
    EXPECT_EQ(fromHost(record->GetSourceMaterial(true)->GetName()).toUtf8(), "Source");
}

TEST_F(CompositeMaterialsTest, ViewportColoursComeFromTheFirstMaterialPresentAndAnXRefLoopResolvesToNothing) {
    auto* blend = new BlendMtl();
    addThing(u"Holder")->SetMtl(blend);
    // With both slots empty the display index is -1 and the colour is the default one.
    EXPECT_EQ(blend->GetDiffuse(), Color());
    EXPECT_EQ(blend->VPDisplaySubMtl(), -1);
    StdMat2* second = named(u"Second");
    second->SetDiffuseAt(Color(0.f, 1.f, 0.f), 0);
    blend->SetSubMtl(1, second);
    // Slot 0 is still empty, so the search passes over it and the green of slot 1 shows.
    EXPECT_EQ(blend->VPDisplaySubMtl(), 1);
    EXPECT_EQ(blend->GetDiffuse(), Color(0.f, 1.f, 0.f));
    // A material that holds itself neither loops in its viewport colour nor in its update.
    blend->SetSubMtl(0, blend);
    // Slot 0 now comes first and holds the blend itself, so the nested query meets the raised flag
    // and answers the default colour; the green in slot 1 is not tried.
    EXPECT_EQ(blend->GetDiffuse(), Color());
    Interval valid = FOREVER;
    // Returning at all is the check here; the interval is not examined.
    blend->Update(0, valid);
    // Takes the blend out of itself before the fixture cleans up, so no material is left referring
    // to itself.
    blend->SetSubMtl(0, nullptr);

    auto* near = new XRefMaterial();
    auto* far = new XRefMaterial();
    near->SetSubMtl(0, far);
    far->SetSubMtl(0, near);
    addThing(u"Near")->SetMtl(near);
    auto* record = static_cast<IXRefMaterial*>(near->GetInterface(IXRefMaterial::ID));
    // A single step does not look at what the source is, so the loop does not matter here.
    EXPECT_EQ(record->GetSourceMaterial(false), far);
    // Resolving goes from far to near and back until the 256 steps are used up, then answers null.
    EXPECT_EQ(record->GetSourceMaterial(true), nullptr);
    // Opens the loop again, leaving a plain chain for the clean-up.
    far->SetSubMtl(0, nullptr);
}

} // namespace
} // namespace Velmix::Host::Testing
