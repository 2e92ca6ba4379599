// The physical material object: its block's defaults, the host's queries, its map slots, the
// requirements, the displacement message, and the upgrade of scenes saved by earlier versions
// (written by velmix-legacy-mtl-scenes), applied once.

#include "hostutils/Mtl/Mtl.h"

#include "base/common/Exception.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/BlockClass.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/testing/HostTesting.h"
#include "hostutils/ClassDescs/PluginClasses.h"
#include "hostutils/contract/PluginContract.h"

#include <cstdlib>
#include <memory>

namespace Velmix {
namespace {

using namespace MtlPb;

/// Counts the messages a material sends to its dependents.
class Listener : public Host::ReferenceMaker {
public:
    // By the time this body runs, m_target is null and the object is already a Listener, so
    // ReplaceReference reaches the SetReference below, which stores the target. From then on the
    // target's messages arrive in NotifyRefChanged.
    explicit Listener(Host::ReferenceTarget* target) { ReplaceReference(0, target); }
    // The reference is dropped here and not left to the base class: once this destructor has
    // finished, SetReference and NumRefs no longer dispatch to Listener.
    ~Listener() override { DeleteAllRefsFromMe(); }
    Host::SClass_ID SuperClassID() override { return Host::SClass_ID(0x100); }
    int NumRefs() override { return 1; }
    Host::RefTargetHandle GetReference(int) override { return m_target; }
    void SetReference(int, Host::RefTargetHandle target) override { m_target = target; }
    Host::RefResult NotifyRefChanged(const Host::Interval&, Host::RefTargetHandle, Host::PartID&,
                                     Host::RefMessage message, Host::BOOL) override {
        // The comparison adds 1 for the displacement message and 0 for any other, so unrelated
        // change messages leave the count alone.
        displacement += message == REFMSG_MTL_DISPLACEMENT_CHANGED;
        return Host::REF_SUCCEED;
    }
    int displacement = 0;

private:
    Host::RefTargetHandle m_target = nullptr;
};

/// A rounded-edges map with the parameters the upgrade fills.
class RoundEdgesStandIn : public Host::WithParamBlock<Host::Texmap> {
public:
    RoundEdgesStandIn();
    // The id is computed from the same name as the plug-in's own rounded-edges class. The upgrade
    // test relies on that to have this class take the other's place in the directory.
    Host::Class_ID ClassID() override { return Contract::utilityClassId(u"VelmixRoundEdges"); }
    void GetClassName(Host::MSTR& name) override { name = u"VelmixRoundEdges"; }
    Host::ReferenceTarget* Clone(Host::RemapDir&) override { return new RoundEdgesStandIn(); }
};

// Both statics are built on the first call, the class description before the block because the
// block is given its address. The constructor below goes through this function, so the block
// description exists before the first object needs its parameters.
Host::ClassDesc2& roundEdgesDesc() {
    static Host::SimpleClassDesc<RoundEdgesStandIn> desc(u"VelmixRoundEdges", Host::TEXMAP_CLASS_ID,
                                                         Contract::utilityClassId(u"VelmixRoundEdges"));
    static const std::unique_ptr<Host::ParamBlockDesc2> block = [] {
        auto b = std::make_unique<Host::ParamBlockDesc2>(0, u"roundEdges", u"", &desc, Host::P_AUTO_CONSTRUCT, 0, 0);
        // The ids 600 to 606 are read back by number at the end of the upgrade test. The value
        // parameters default to zero, so a radius of 0.25 or a switch at 1 found there can only
        // have been written by the upgrade.
        b->AddParam(Host::MakeParam(600, u"radius", Host::TYPE_WORLD, Host::FloatValue(0.f)));
        b->AddParam(Host::MakeParam(601, u"samples", Host::TYPE_INT, Host::IntValue(0)));
        b->AddParam(Host::MakeParam(602, u"mapRadius", Host::TYPE_TEXMAP));
        b->AddParam(Host::MakeParam(603, u"mapOnRadius", Host::TYPE_BOOL, Host::IntValue(0)));
        b->AddParam(Host::MakeParam(604, u"mapAdditionalBump", Host::TYPE_TEXMAP));
        b->AddParam(Host::MakeParam(605, u"mapOnAdditional", Host::TYPE_BOOL, Host::IntValue(0)));
        b->AddParam(Host::MakeParam(606, u"mapStrengthAdditional", Host::TYPE_FLOAT, Host::FloatValue(0.f)));
        return b;
    }();
    (void)block;
    return desc;
}

// The parameter block is made here because Clone and the class description create the map with
// nothing but this constructor.
RoundEdgesStandIn::RoundEdgesStandIn() { roundEdgesDesc().MakeAutoParamBlocks(this); }

class PhysicalMtlTest : public Host::Testing::HostFixture {
public:
    void SetUp() override {
        HostFixture::SetUp();
        // The whole table of utility classes is registered, since upgrading a scene puts maps of
        // these classes into the material.
        for (int i = 0; i < 30; ++i) {
            Host::GetClassDirectory().AddClass(static_cast<Host::ClassDesc2*>(utilityClassDesc(i)), u"utilities");
        }
    }
    void TearDown() override {
        // The order is the reverse of SetUp: the scene's objects go first, while their classes are
        // still in the directory, then the classes, then the base fixture.
        host->resetScene();
        Host::GetClassDirectory().RemoveModule(u"utilities");
        HostFixture::TearDown();
    }
    Mtl* make() {
        // The created object is taken as an Animatable first and cast down to Mtl from there, so
        // that the address is adjusted correctly along the inheritance chain.
        auto* material = static_cast<Mtl*>(static_cast<Host::Animatable*>(getMtlCd()->Create(0)));
        // Setting the material on a node ties it to the scene, which is why the tests never delete
        // it; TearDown resets the scene.
        host->CreateObjectNode(new Host::Testing::Thing(), u"Holder")->SetMtl(material);
        return material;
    }
};

TEST_F(PhysicalMtlTest, ANewMaterialHasTheBlocksDefaultsAndAnswersTheHostsQueries) {
    Mtl* m = make();
    Host::IParamBlock2* b = m->pblock;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetDesc()->int_name, u"VelmixMtlPb");
    EXPECT_EQ(b->GetVersion(), 1983719);
    EXPECT_EQ(b->NumParams(), 104);
    EXPECT_EQ(b->GetColor(COLOR_DIFFUSE), Host::Color(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(b->GetFloat(LEVEL_DIFFUSE), 1.f);
    EXPECT_EQ(b->GetFloat(LEVEL_REFLECT), 0.f);
    EXPECT_EQ(b->GetFloat(LEVEL_OPACITY), 1.f);
    EXPECT_EQ(b->GetFloat(FRESNEL_IOR), 1.52f);
    EXPECT_EQ(b->GetFloat(IOR), 1.52f);
    EXPECT_EQ(b->GetInt(BSDF), BSDF_GGX);
    EXPECT_EQ(b->GetInt(GBUFFER_OVERRIDE), -1);
    EXPECT_EQ(b->GetInt(VISIBLE_IN_MASKS), 1);
    for (const MapSlotInfo& slot : MAP_SLOTS) {
        // A row whose mapOn is 0 has no switch parameter, so there is no default to check.
        if (slot.mapOn) {
            EXPECT_EQ(b->GetInt(slot.mapOn), 1) << slot.mapOn;
        }
    }
    for (Host::ParamID amount : {MAPAMOUNT_DIFFUSE, MAPAMOUNT_BUMP, MAPAMOUNT_SCATTER_COLOR}) {
        EXPECT_EQ(b->GetFloat(amount), 1.f) << amount;
    }
    // Removed parameters keep their ids and carry no control.
    for (Host::ParamID removed : {149, 155, 196, 197, 203, 209, 212, 311, 312, 313}) {
        const Host::ParamDef& def = b->GetParamDef(removed);
        EXPECT_EQ(def.int_name, u"removedParam");
        // Masking with P_OBSOLETE before comparing lets the parameter carry other flags as well.
        EXPECT_EQ(def.flags & Host::P_OBSOLETE, Host::P_OBSOLETE);
        EXPECT_EQ(def.ctrlType, Host::TYPE_NO_CONTROL);
    }

    EXPECT_EQ(m->GetDiffuse(), Host::Color(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(m->GetSpecular(), Host::Color(0.f, 0.f, 0.f));
    EXPECT_EQ(m->GetShininess(), 1.f);
    EXPECT_NEAR(m->GetShinStr(), 0.95f, 1e-6f);
    EXPECT_NEAR(m->GetXParency(), 0.f, 1e-7f);
    EXPECT_EQ(m->LocalRequirements(0), 0x709u);
    // This call comes before the refraction level changes on purpose: it gives the material a
    // result to cache, without which the later check could not show that the cache is renewed.
    EXPECT_EQ(m->Requirements(0), 0x709u);
    // Refraction at level 1 makes it transparent, also in the viewport.
    b->SetValue(LEVEL_REFRACT, 0, 1.f);
    EXPECT_NEAR(m->GetXParency(), 0.891f, 1e-6f);
    // The expected value differs from the earlier 0x709 by the single bit 0x800000; the other
    // requirements stay.
    EXPECT_EQ(m->LocalRequirements(0), 0x800709u);
    EXPECT_EQ(m->Requirements(0), 0x800709u) << "the change invalidates the cached requirements";
    // Self-illumination at level 0 is black whatever its colour.
    b->SetValue(COLOR_SELF_ILLUM, 0, Host::Color(1.f, 0.5f, 0.f));
    EXPECT_EQ(m->GetSelfIllumColor(), Host::Color(0.f, 0.f, 0.f));
    EXPECT_EQ(m->GetSelfIllum(), 0.f);
    // The colour is multiplied by the level without clamping: (1, 0.5, 0) times 2 gives (2, 1, 0).
    // The single self-illumination value is the mean of the channels, (2 + 1 + 0) / 3 = 1.
    b->SetValue(LEVEL_SELF_ILLUM, 0, 2.f);
    EXPECT_EQ(m->GetSelfIllumColor(), Host::Color(2.f, 1.f, 0.f));
    EXPECT_NEAR(m->GetSelfIllum(), 1.f, 1e-6f);
    m->SetDiffuse(Host::Color(0.1f, 0.2f, 0.3f), 0);
    // With the level at 0.5 the next SetDiffuse must still read back as the colour given. Writing
    // only the colour parameter would return a colour scaled by the level.
    b->SetValue(LEVEL_DIFFUSE, 0, 0.5f);
    m->SetDiffuse(Host::Color(0.1f, 0.2f, 0.3f), 0);
    EXPECT_EQ(m->GetDiffuse(), Host::Color(0.1f, 0.2f, 0.3f));
    EXPECT_THROW(m->SetAmbient(Host::Color(), 0), Exception);
    EXPECT_THROW(m->SetSpecular(Host::Color(), 0), Exception);
    EXPECT_THROW(m->SetShininess(0.5f, 0), Exception);
}

TEST_F(PhysicalMtlTest, TheMapSlotsFollowTheSlotTable) {
    Mtl* m = make();
    // The count is larger than the table: its rows fill slots 0 to 18, and slots 19 to 21 are
    // checked at the end.
    ASSERT_EQ(m->NumSubTexmaps(), 22);
    struct Case {
        int slot;
        const char16_t* name;
        Host::ParamID texmap;
        int type;
    };
    const Case cases[] = {{0, u"Diffuse color", TEXMAP_DIFFUSE, Host::MAPSLOT_TEXTURE},
                          {6, u"Refr. color", TEXMAP_REFRACT, Host::MAPSLOT_TEXTURE},
                          {13, u"Bump", TEXMAP_BUMP, Host::MAPSLOT_TEXTURE},
                          {15, u"Refl. env.", TEXMAP_REFLECT_BG_OVERRIDE, Host::MAPSLOT_ENVIRON},
                          {16, u"Refr. env.", TEXMAP_REFRACT_BG_OVERRIDE, Host::MAPSLOT_ENVIRON},
                          {18, u"Scatter color", TEXMAP_SCATTER_COLOR, Host::MAPSLOT_TEXTURE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(m->GetSubTexmapSlotName(c.slot), c.name);
        EXPECT_EQ(m->MapSlotType(c.slot), c.type);
        auto* map = new Host::CheckerTex();
        m->SetSubTexmap(c.slot, map);
        // The slot number and the parameter id must lead to the same map, so it is set through the
        // slot and read both from the block and from the slot.
        EXPECT_EQ(m->pblock->GetTexmap(c.texmap), map);
        EXPECT_EQ(m->GetSubTexmap(c.slot), map);
        EXPECT_EQ(m->SubTexmapOn(c.slot), 1);
        // The switch was on by default, so the slot counted as on as soon as the map arrived.
        // Turning it off must be enough to change that while the map stays.
        m->pblock->SetValue(MAP_SLOTS[c.slot].mapOn, 0, 0);
        EXPECT_EQ(m->SubTexmapOn(c.slot), 0);
    }
    // A switch that is on counts only with a map.
    EXPECT_EQ(m->SubTexmapOn(1), 0);
    // The three slots past the table's rows hold nothing.
    for (int slot : {19, 20, 21}) {
        m->SetSubTexmap(slot, new Host::CheckerTex());
        EXPECT_EQ(m->GetSubTexmap(slot), nullptr);
        EXPECT_EQ(m->SubTexmapOn(slot), 0);
        EXPECT_EQ(m->GetSubTexmapSlotName(slot), u"");
    }
}

TEST_F(PhysicalMtlTest, AnEnabledDisplacementMapsChangeIsToldToDependents) {
    Mtl* m = make();
    // The listener is attached before the first map is set, so that the arrival of the map is
    // counted too.
    Listener listener(m);
    auto* map = new Host::CheckerTex();
    m->pblock->SetValue(TEXMAP_DISPLACE, 0, map);
    EXPECT_EQ(listener.displacement, 1) << "the map itself arrives";
    map->pblock->SetValue(Host::CheckerTex::COLOR1, 0, Host::Color(1.f, 0.f, 0.f));
    EXPECT_EQ(listener.displacement, 2) << "an edit of the map";
    // The same map in another slot is the displacement map too.
    m->pblock->SetValue(TEXMAP_DIFFUSE, 0, map);
    EXPECT_EQ(listener.displacement, 3);
    // Levels, the switch and other maps say nothing.
    m->pblock->SetValue(DISPLACEMENT_MAXIMUM, 0, 4.f);
    m->pblock->SetValue(TEXMAP_REFLECT, 0, new Host::CheckerTex());
    // The switch goes off before the last edit of the map. Neither turning it off nor the edit
    // that follows may raise the count above 3.
    m->pblock->SetValue(TEXMAP_ON_DISPLACEMENT, 0, 0);
    EXPECT_EQ(listener.displacement, 3);
    map->pblock->SetValue(Host::CheckerTex::COLOR1, 0, Host::Color(0.f, 1.f, 0.f));
    EXPECT_EQ(listener.displacement, 3) << "switched off";
}

/// Values of a loaded material the upgrade decides.
struct Upgraded {
    // The order of these fields is part of the contract: read() and the table of expected values
    // both fill the struct by position.
    float absorption;
    int visibleInMasks;
    int diffuseOn;
    int reflectOn;
    int waterLevelOn;
    int bsdf;
    float bumpAmount;
    int legacyA7;
    int legacyBrdf;
    int legacyOpacity;
    int legacyMode;
};

// The values are copied out of the block, so the result stays usable after another scene has been
// loaded in its place.
Upgraded read(Host::IParamBlock2* b) {
    return {b->GetFloat(ABSORPTION_DISTANCE),    b->GetInt(VISIBLE_IN_MASKS),
            b->GetInt(TEXMAP_ON_DIFFUSE),        b->GetInt(TEXMAP_ON_REFLECT),
            b->GetInt(DISPLACEMENT_WATER_LEVEL_ON), b->GetInt(BSDF),
            b->GetFloat(MAPAMOUNT_BUMP),         b->GetInt(LEGACY_A7),
            b->GetInt(LEGACY_BRDF_NORMALIZATION), b->GetInt(LEGACY_COLORED_OPACITY),
            b->GetInt(LEGACY_MODE)};
}

// Comparing two materials as text shows every value in one failure message. It also sets the
// tolerance: the absorption distance is compared to six decimals, the bump amount to three.
std::string text(const Upgraded& u) {
    char buffer[200];
    std::snprintf(buffer, sizeof(buffer),
                  "absorption %.6f masks %d diffuseOn %d reflectOn %d water %d bsdf %d bump %.3f a7 %d brdf %d opacity "
                  "%d legacy %d",
                  u.absorption, u.visibleInMasks, u.diffuseOn, u.reflectOn, u.waterLevelOn, u.bsdf, u.bumpAmount,
                  u.legacyA7, u.legacyBrdf, u.legacyOpacity, u.legacyMode);
    return buffer;
}

TEST_F(PhysicalMtlTest, ScenesOfEarlierVersionsAreUpgradedOnceAfterLoading) {
    const std::string scenes = (folder / "legacy").genericStr().toUtf8();
    // The scenes are written by a separate program into the test's own folder. The quotes keep a
    // path with spaces in one piece, and a result other than 0 ends the test, as there would be
    // nothing to load.
    ASSERT_EQ(std::system((std::string(VELMIX_LEGACY_MTL_SCENES_EXE) + " '" + scenes + "' > /dev/null").c_str()), 0);
    // Each file holds: absorption distance 2, the removed "invisible in masks" on, the diffuse
    // switch off without a map, the reflection switch off with a map, a bump map at 0.5, Ward.
    struct Case {
        const char* file;
        Upgraded expected;
    };
    // Read downwards, the rows lose one conversion after another. Only the unversioned file has
    // its distance scaled, 2 * 1.442695 = 2.885390. A checker bump amount is multiplied by 4 up to
    // 1983716, 0.5 to 2, while a normal map keeps 0.5. The diffuse switch is turned on up to
    // 1983713 because it has no map; the reflection switch has one and stays off.
    const Case cases[] = {
        {"unversioned", {2.885390f, 0, 1, 0, 1, 3, 2.f, 1, 1, 1, 1}},
        {"v1983712", {2.f, 0, 1, 0, 1, 3, 2.f, 0, 1, 1, 1}},
        {"v1983713", {2.f, 1, 1, 0, 1, 3, 2.f, 0, 1, 1, 1}},
        {"v1983714", {2.f, 1, 0, 0, 1, 3, 2.f, 0, 1, 1, 1}},
        {"v1983715", {2.f, 1, 0, 0, 0, 1, 2.f, 0, 1, 1, 1}},
        {"v1983716", {2.f, 1, 0, 0, 0, 1, 2.f, 0, 0, 1, 1}},
        {"v1983716-normal", {2.f, 1, 0, 0, 0, 1, 0.5f, 0, 0, 1, 1}},
        {"v1983717", {2.f, 1, 0, 0, 0, 1, 0.5f, 0, 0, 1, 1}},
        {"v1983718", {2.f, 1, 0, 0, 0, 1, 1.f, 0, 0, 0, 0}},
        {"v1983719", {2.f, 1, 0, 0, 0, 1, 0.5f, 0, 0, 0, 0}},
        {"v1983900", {2.f, 1, 0, 0, 0, 1, 0.5f, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Host::MSTR path = Host::toHost(String::fromUtf8(scenes + "/" + c.file + ".vxs"));
        ASSERT_TRUE(host->LoadFromFile(path.c_str())) << Host::fromHost(host->GetLastFileError()).toUtf8();
        Host::INode* box = host->GetINodeByName(u"Box");
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->GetMtl(), nullptr);
        Host::IParamBlock2* block = box->GetMtl()->GetParamBlock(0);
        const Upgraded loaded = read(block);
        EXPECT_EQ(text(loaded), text(c.expected));
        Host::Texmap* bump = block->GetTexmap(TEXMAP_BUMP);
        ASSERT_NE(bump, nullptr);
        // The scene with the former rounded edges has them as the plug-in's rounded-edges map in
        // the bump slot (at amount 1, the old bump map inside); the others keep their bump map.
        const Host::Class_ID bumpClass = bump->ClassID();
        // The name becomes a std::string because comparing the const char pointers with == would
        // compare addresses, not characters.
        const std::string file = c.file;
        EXPECT_EQ(bumpClass, file == "v1983716-normal" ? Contract::utilityClassId(u"VelmixNormal")
                             : file == "v1983718"      ? Contract::utilityClassId(u"VelmixRoundEdges")
                                                       : Host::CHECKER_TEXMAP_CID);
        // Saved again, the scene holds the current version: reopened, nothing changes twice.
        const Host::MSTR again = Host::toHost(String::fromUtf8(scenes + "/" + c.file + "-again.vxs"));
        // What the first load produced is saved and must survive a second load unchanged. A
        // repeated upgrade would show, for instance, as a bump amount of 8 instead of 2.
        ASSERT_TRUE(host->SaveToFile(again.c_str()));
        ASSERT_TRUE(host->LoadFromFile(again.c_str()));
        Host::IParamBlock2* reopened = host->GetINodeByName(u"Box")->GetMtl()->GetParamBlock(0);
        // The reopened values are compared with the loaded ones, not with the table, so this check
        // holds even for a row whose first comparison failed.
        EXPECT_EQ(text(read(reopened)), text(loaded));
        EXPECT_EQ(reopened->GetTexmap(TEXMAP_BUMP)->ClassID(), bumpClass);
    }

    // A rounded-edges map that holds them takes the former feature's values and the old bump map.
    Host::GetClassDirectory().RemoveModule(u"utilities");
    for (int i = 0; i < 30; ++i) {
        if (Contract::UTILITY_CLASSES[i].id != Contract::utilityClassId(u"VelmixRoundEdges")) {
            Host::GetClassDirectory().AddClass(static_cast<Host::ClassDesc2*>(utilityClassDesc(i)), u"utilities");
        }
    }
    // It joins under the same module name, so TearDown removes it with the others.
    Host::GetClassDirectory().AddClass(&roundEdgesDesc(), u"utilities");
    ASSERT_TRUE(host->LoadFromFile(Host::toHost(String::fromUtf8(scenes + "/v1983718.vxs")).c_str()));
    Host::IParamBlock2* block = host->GetINodeByName(u"Box")->GetMtl()->GetParamBlock(0);
    Host::Texmap* edges = block->GetTexmap(TEXMAP_BUMP);
    ASSERT_NE(edges, nullptr);
    ASSERT_EQ(edges->ClassID(), Contract::utilityClassId(u"VelmixRoundEdges"));
    EXPECT_EQ(block->GetInt(TEXMAP_ON_BUMP), 1);
    // The old bump amount of 0.5 moves inside the new map as parameter 606, and the slot itself
    // goes to 1. Keeping 0.5 in both places would apply it twice.
    EXPECT_EQ(block->GetFloat(MAPAMOUNT_BUMP), 1.f);
    Host::IParamBlock2* e = edges->GetParamBlock(0);
    EXPECT_EQ(e->GetFloat(600), 0.25f);
    EXPECT_EQ(e->GetInt(601), 6);
    // There was no radius map to take over, yet its switch, parameter 603, is still turned on from
    // its default of 0.
    EXPECT_EQ(e->GetTexmap(602), nullptr);
    EXPECT_EQ(e->GetInt(603), 1);
    ASSERT_NE(e->GetTexmap(604), nullptr);
    EXPECT_EQ(e->GetTexmap(604)->ClassID(), Host::CHECKER_TEXMAP_CID);
    EXPECT_EQ(e->GetInt(605), 1);
    EXPECT_EQ(e->GetFloat(606), 0.5f);
    EXPECT_EQ(block->GetInt(LEGACY_MODE), 0);
}

} // namespace
} // namespace Velmix
