// The displacement a node's material gives (through the wrappers it is looked for in), what a
// displacement modifier on the node changes of it, and the node render info built from both.

#include "hostplugin/velmixApi/NodeRenderInfo.h"

#include "host/materials/CompositeMaterials.h"
#include "host/materials/StdMaterials.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/BlockClass.h"
#include "host/objects/Node.h"
#include "host/testing/HostTesting.h"
#include "hostutils/contract/HostClassIds.h"
#include "hostutils/contract/PluginContract.h"

#include <cmath>
#include <limits>
#include <vector>

namespace Velmix {
namespace {

// The constant of the same name in the .cpp is in an unnamed namespace and cannot be reached from
// here.
constexpr float MINUS_INFINITY = -std::numeric_limits<float>::infinity();

// The parameters the displacement is read from, of every kind of material below in one block.
enum : Host::ParamID {
    // These numbers must match the ids the resolver reads. The tests write parameters through
    // them, so a differing id would leave the resolver with a value nobody set.
    SHELL_RENDER_INDEX = 1, BLEND_FIRST = 5, BLEND_FIRST_ON = 8, MTL_DISPLACEMENT_ON = 174, MTL_WATER_LEVEL = 206,
    MTL_MINIMUM = 207, MTL_MAXIMUM = 208, MTL_WATER_LEVEL_ON = 316, RAY_SWITCH_SOURCE = 1604,
};

// Declared ahead because the constructor below needs the descriptor, while the descriptor's
// definition needs the complete class.
Host::ClassDesc2& fakeMtlDesc();

/// A material of any class id with the parameters of all of them and plain sub-materials and maps.
class FakeMtl : public Host::WithParamBlock<Host::Mtl> {
public:
    // All fakes share one descriptor and so one set of parameters. The id given here is what
    // ClassID() returns, and it decides which branch of resolveMaterialDisplacement handles the
    // material.
    explicit FakeMtl(Host::Class_ID id) : m_id(id) { fakeMtlDesc().MakeAutoParamBlocks(this); }
    FakeMtl() : FakeMtl(Host::Class_ID(0x7e57d150, 1)) {}
    Host::Class_ID ClassID() override { return m_id; }
    void GetClassName(Host::MSTR& name) override { name = u"FakeMtl"; }
    int NumSubMtls() override { return int(subs.size()); }
    // An index outside the list gives null, which the resolver treats as a material without
    // displacement.
    Host::Mtl* GetSubMtl(int i) override { return i >= 0 && i < int(subs.size()) ? subs[std::size_t(i)] : nullptr; }
    int NumSubTexmaps() override { return 15; }
    // Slot 14 is the one the resolver reads for the product's material, and the last of the 15
    // reported above.
    Host::Texmap* GetSubTexmap(int i) override { return i == 14 ? displacementMap : nullptr; }

    // Plain pointers that keep nothing alive. The tests pass the materials and maps through
    // keep(), which holds the references.
    std::vector<Host::Mtl*> subs;
    Host::Texmap* displacementMap = nullptr;

private:
    Host::Class_ID m_id;
};

Host::ClassDesc2& fakeMtlDesc() {
    // A function-local static is built on the first call, so the descriptor exists whenever the
    // first fake is constructed. The block comes second because it takes the descriptor's address.
    static Host::SimpleClassDesc<FakeMtl> desc(u"FakeMtl", Host::MATERIAL_CLASS_ID, Host::Class_ID(0x7e57d150, 1));
    static Host::ParamBlockDesc2 block(0, u"fake", u"", &desc, Host::P_AUTO_CONSTRUCT, 0, 0);
    // The initialiser of a static runs once, so the parameters are added a single time however
    // often the function is called.
    static const bool declared = [] {
        using namespace Host;
        // No default is given here. The case of a Blend with its first material off never sets
        // BLEND_FIRST_ON and relies on it reading 0.
        for (ParamID id : {SHELL_RENDER_INDEX, BLEND_FIRST_ON, RAY_SWITCH_SOURCE}) {
            block.AddParam(MakeParam(id, u"index", TYPE_INT));
        }
        block.AddParam(MakeParam(BLEND_FIRST, u"first", TYPE_MTL));
        block.AddParam(MakeParam(MTL_DISPLACEMENT_ON, u"on", TYPE_BOOL));
        block.AddParam(MakeParam(MTL_WATER_LEVEL_ON, u"waterOn", TYPE_BOOL));
        for (ParamID id : {MTL_WATER_LEVEL, MTL_MINIMUM, MTL_MAXIMUM}) {
            block.AddParam(MakeParam(id, u"level", TYPE_FLOAT));
        }
        return true;
    }();
    (void)declared;
    return desc;
}

Host::ClassDesc2& fakeModDesc();

/// A modifier of the displacement modifier's class id and block.
class FakeDisplacementMod : public Host::WithParamBlock<Host::Modifier> {
public:
    FakeDisplacementMod() { fakeModDesc().MakeAutoParamBlocks(this); }
    // The NodeRenderInfo constructor looks for modifiers by this id, so the fake is found like the
    // real one.
    Host::Class_ID ClassID() override { return HostClassIds::DISPLACEMENT_MOD; }
    void GetClassName(Host::MSTR& name) override { name = u"FakeDisplacementMod"; }
};

Host::ClassDesc2& fakeModDesc() {
    static Host::SimpleClassDesc<FakeDisplacementMod> desc(u"FakeDisplacementMod", Host::OSM_CLASS_ID,
                                                           HostClassIds::DISPLACEMENT_MOD);
    static Host::ParamBlockDesc2 block(0, u"fakeMod", u"", &desc, Host::P_AUTO_CONSTRUCT, 0, 0);
    static const bool declared = [] {
        using namespace Host;
        // The tests use these ids as bare numbers, and they must match the DM_ constants that
        // applyDisplacementModifier reads. A modifier with nothing but its map set uses that map
        // (source 1), with levels up to 1 and the water level off.
        block.AddParam(MakeParam(100, u"texmap", TYPE_TEXMAP));
        block.AddParam(MakeParam(101, u"useWaterLevel", TYPE_BOOL));
        block.AddParam(MakeParam(102, u"waterLevel", TYPE_FLOAT, FloatValue(0.5f)));
        block.AddParam(MakeParam(103, u"levelMin", TYPE_WORLD));
        block.AddParam(MakeParam(104, u"levelMax", TYPE_WORLD, FloatValue(1.f)));
        block.AddParam(MakeParam(105, u"mapSource", TYPE_INT, IntValue(1)));
        return true;
    }();
    (void)declared;
    return desc;
}

Host::ClassDesc2& fakeVectorDesc();

/// The host's vector-displacement wrapper: its map is sub-map 2.
class FakeVectorMap : public Host::WithParamBlock<Host::Texmap> {
public:
    FakeVectorMap() { fakeVectorDesc().MakeAutoParamBlocks(this); }
    Host::Class_ID ClassID() override { return HostClassIds::VECTOR_DISPLACEMENT_MOD; }
    void GetClassName(Host::MSTR& name) override { name = u"FakeVectorMap"; }
    int NumSubTexmaps() override { return 3; }
    // Index 2 is where setDisplacementMap looks for the wrapped map. With inner left null the
    // wrapper would give no map at all.
    Host::Texmap* GetSubTexmap(int i) override { return i == 2 ? inner : nullptr; }
    Host::Texmap* inner = nullptr;
};

Host::ClassDesc2& fakeVectorDesc() {
    static Host::SimpleClassDesc<FakeVectorMap> desc(u"FakeVectorMap", Host::TEXMAP_CLASS_ID,
                                                     HostClassIds::VECTOR_DISPLACEMENT_MOD);
    static Host::ParamBlockDesc2 block(0, u"fakeVector", u"", &desc, Host::P_AUTO_CONSTRUCT, 0, 0);
    static const bool declared = [] {
        using namespace Host;
        // Ids 0, 3 and 4 must match the scale, signed and space parameters that setDisplacementMap
        // reads from the wrapper's first block.
        block.AddParam(MakeParam(0, u"scale", TYPE_FLOAT, FloatValue(1.f)));
        block.AddParam(MakeParam(3, u"signed", TYPE_INT, IntValue(1)));
        block.AddParam(MakeParam(4, u"space", TYPE_INT, IntValue(2)));
        return true;
    }();
    (void)declared;
    return desc;
}

/// Holds the test's objects as references, so that they live until the test lets them go.
class Holder : public Host::ReferenceMaker {
public:
    Host::SClass_ID SuperClassID() override { return Host::REF_TARGET_CLASS_ID; }
    // The count follows the vector, so the holder can take on objects one by one during a test.
    int NumRefs() override { return int(targets.size()); }
    Host::RefTargetHandle GetReference(int i) override {
        return i >= 0 && i < int(targets.size()) ? targets[std::size_t(i)] : nullptr;
    }
    // Only stores the pointer, and ignores an index without a slot. The reference itself is made
    // by ReplaceReference, so the vector should not be filled directly.
    void SetReference(int i, Host::RefTargetHandle target) override {
        if (i >= 0 && i < int(targets.size())) {
            targets[std::size_t(i)] = target;
        }
    }
    std::vector<Host::ReferenceTarget*> targets;
};

class NodeRenderInfoTest : public Host::Testing::HostFixture {
public:
    // The order matters: the scene goes first, while the materials and maps its nodes use are
    // still held, then the held objects, and the host fixture last.
    void TearDown() override {
        host->resetScene();
        made.DeleteAllRefsFromMe();
        HostFixture::TearDown();
    }
    // Holds the object until TearDown and returns the same pointer, so that creation and use fit
    // in one expression. Modifiers are not passed through here, as they go into the stack of a
    // node.
    template <typename T>
    T* keep(T* object) {
        // The empty slot must exist before the reference is made: SetReference drops a pointer
        // whose index is past the end. The first object gets slot 0, the second slot 1.
        made.targets.push_back(nullptr);
        made.ReplaceReference(int(made.targets.size()) - 1, object);
        return object;
    }
    /// The product material displacing with the map from minimum to maximum.
    FakeMtl* physical(Host::Texmap* map, float minimum, float maximum, bool waterOn = false, float water = 0.f) {
        FakeMtl* m = keep(new FakeMtl(Contract::PHYSICAL_MTL_CLASS_ID));
        m->pblock->SetValue(MTL_DISPLACEMENT_ON, 0, 1);
        m->displacementMap = map;
        m->pblock->SetValue(MTL_MINIMUM, 0, minimum);
        m->pblock->SetValue(MTL_MAXIMUM, 0, maximum);
        m->pblock->SetValue(MTL_WATER_LEVEL_ON, 0, waterOn ? 1 : 0);
        // Written even when waterOn is false, so a test can show that the resolver ignores a level
        // that is switched off: 0.3 with the switch off must come out as minus infinity.
        m->pblock->SetValue(MTL_WATER_LEVEL, 0, water);
        return m;
    }
    // The position in subs is the index the resolver asks for, and null entries are allowed.
    FakeMtl* wrapper(Host::Class_ID id, std::vector<Host::Mtl*> subs) {
        FakeMtl* m = keep(new FakeMtl(id));
        m->subs = std::move(subs);
        return m;
    }
    // The modifiers are listed from the top of the stack down. Each call creates another node, and
    // a null material leaves the node bare.
    Host::INode* nodeWith(Host::Mtl* material, std::vector<Host::Modifier*> modifiers = {}) {
        Host::IDerivedObject* derived = Host::CreateDerivedObject(Host::CreateNewTriObject());
        // Runs backwards because a modifier added later ends up above the earlier ones. For {A,
        // B}, B is added first and A lands on top, where the search finds it first.
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
            derived->AddModifier(*it);
        }
        Host::INode* node = host->CreateObjectNode(derived, u"N");
        node->SetMtl(material);
        return node;
    }

    Holder made;
};

// Two product materials with different maps, levels and water settings serve as sources, so a
// wrapper that picks the wrong one fails on several values at once.
TEST_F(NodeRenderInfoTest, EveryMaterialWithADisplacementGivesItThroughTheWrappersAroundIt) {
    Host::Texmap* map = keep(new Host::CheckerTex());
    Host::Texmap* other = keep(new Host::CheckerTex());
    FakeMtl* product = physical(map, 0.f, 2.f, false, 0.3f);
    FakeMtl* second = physical(other, 1.f, 3.f, true, 0.3f);
    FakeMtl* switchedOff = physical(map, 0.f, 2.f);
    // Map and levels stay set, so the switch alone must suppress the displacement.
    switchedOff->pblock->SetValue(MTL_DISPLACEMENT_ON, 0, 0);
    auto* standard = keep(new Host::StdMat2());
    standard->SetSubTexmap(Host::ID_DP, other);
    // The amount becomes the maximum level, so the expected range is 0 to 0.5, with the water
    // level at 0 rather than minus infinity.
    standard->SetTexmapAmt(Host::ID_DP, 0.5f, 0);
    FakeMtl* blend = wrapper(Host::BLEND_MATERIAL_CID, {});
    blend->pblock->SetValue(BLEND_FIRST, 0, static_cast<Host::Mtl*>(product));
    blend->pblock->SetValue(BLEND_FIRST_ON, 0, 1);
    FakeMtl* blendOff = wrapper(Host::BLEND_MATERIAL_CID, {});
    blendOff->pblock->SetValue(BLEND_FIRST, 0, static_cast<Host::Mtl*>(product));
    // Render index 1 picks the second entry. Taking the first would give the other map and the
    // range 0 to 2.
    FakeMtl* shell = wrapper(Host::SHELL_MATERIAL_CID, {product, second});
    shell->pblock->SetValue(SHELL_RENDER_INDEX, 0, 1);
    // Source 2 is an index into these four slots. Slot 0 holds the other product material, so
    // ignoring the parameter would show.
    FakeMtl* raySwitch = wrapper(HostClassIds::RAY_SWITCH_MTL, {product, nullptr, second, nullptr});
    raySwitch->pblock->SetValue(RAY_SWITCH_SOURCE, 0, 2);
    FakeMtl* layered = wrapper(HostClassIds::LAYERED_MTL, {second, product});
    // Takes two steps of recursion: the base of the layers is the shell, whose render index leads
    // to the second product material.
    FakeMtl* nested = wrapper(HostClassIds::LAYERED_MTL, {shell});
    // Its sub-material does displace, yet the class id is not one the resolver looks into, so
    // nothing may come through.
    FakeMtl* unknown = wrapper(Host::Class_ID(0x7e57d151, 1), {product});
    auto* xref = keep(new Host::XRefMaterial());
    xref->GetParamBlock(0)->SetValue(Host::XRefMaterial::SOURCE, 0, static_cast<Host::Mtl*>(second));
    auto* xrefOfXref = keep(new Host::XRefMaterial());
    xrefOfXref->GetParamBlock(0)->SetValue(Host::XRefMaterial::SOURCE, 0, static_cast<Host::Mtl*>(xref));
    // Has no source material, so the resolver is called with null and must return the empty info.
    auto* missingSource = keep(new Host::XRefMaterial());
    auto* extension = keep(new Host::MSMtlXtnd());
    extension->SetSubMtl(0, second);
    auto* bareExtension = keep(new Host::MSMtlXtnd());

    struct Case {
        const char* name;
        Host::Mtl* material;
        Host::Texmap* map;
        float levelMin, levelMax, waterLevel;
    };
    const std::vector<Case> cases = {
        {"none", nullptr, nullptr, 0.f, 0.f, 0.f},
        {"product, water level off", product, map, 0.f, 2.f, MINUS_INFINITY},
        {"product, water level on", second, other, 1.f, 3.f, 0.3f},
        {"product, displacement off", switchedOff, nullptr, 0.f, 0.f, 0.f},
        {"Standard", standard, other, 0.f, 0.5f, 0.f},
        {"Blend, first material on", blend, map, 0.f, 2.f, MINUS_INFINITY},
        {"Blend, first material off", blendOff, nullptr, 0.f, 0.f, 0.f},
        {"Shell, second for rendering", shell, other, 1.f, 3.f, 0.3f},
        {"ray switch, refraction", raySwitch, other, 1.f, 3.f, 0.3f},
        {"layered, its base", layered, other, 1.f, 3.f, 0.3f},
        {"layered over a shell", nested, other, 1.f, 3.f, 0.3f},
        {"XRef, its source", xref, other, 1.f, 3.f, 0.3f},
        {"XRef of an XRef", xrefOfXref, other, 1.f, 3.f, 0.3f},
        {"XRef without its source", missingSource, nullptr, 0.f, 0.f, 0.f},
        {"scripted extension, its delegate", extension, other, 1.f, 3.f, 0.3f},
        {"scripted extension without a delegate", bareExtension, nullptr, 0.f, 0.f, 0.f},
        {"another class", unknown, nullptr, 0.f, 0.f, 0.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DisplacementInfo info = resolveMaterialDisplacement(c.material, 0);
        EXPECT_EQ(info.map, c.map);
        // The levels are compared only in rows that expect a map.
        if (c.map) {
            EXPECT_FLOAT_EQ(info.levelMin, c.levelMin);
            EXPECT_FLOAT_EQ(info.levelMax, c.levelMax);
            // An exact comparison fits, as the value is either passed on as it was set or is minus
            // infinity.
            EXPECT_EQ(info.waterLevel, c.waterLevel);
        }
        // The checker maps are not vector wrappers, so each case must stay a height displacement.
        EXPECT_EQ(info.vectorMode, 0);
        // The node render info of a node with that material carries the same map.
        const NodeRenderInfo nodeInfo(nodeWith(c.material), c.material, c.material, nullptr, 0);
        EXPECT_EQ(nodeInfo.displacement.map, c.map);
    }
    // Both levels 0: the material's map is dropped; a Standard map switched off likewise.
    FakeMtl* flat = physical(map, 0.f, 0.f);
    // The resolver itself keeps a map with zero levels; only the NodeRenderInfo constructor drops
    // it, as the next check shows.
    EXPECT_EQ(resolveMaterialDisplacement(flat, 0).map, map);
    EXPECT_EQ(NodeRenderInfo(nodeWith(flat), flat, flat, nullptr, 0).displacement.map, nullptr);
    // The amount is still 0.5, but with the map off the resolver does not read it. Both levels
    // stay 0 and the map is dropped.
    standard->EnableMap(Host::ID_DP, 0);
    EXPECT_EQ(NodeRenderInfo(nodeWith(standard), standard, standard, nullptr, 0).displacement.map, nullptr);
}

TEST_F(NodeRenderInfoTest, TheFirstEnabledDisplacementModifierReplacesTheLevelsAndMaybeTheMap) {
    Host::Texmap* map = keep(new Host::CheckerTex());
    Host::Texmap* own = keep(new Host::CheckerTex());
    FakeMtl* product = physical(map, 0.f, 2.f);
    // The water switch, parameter 101, is not set here, so the cases below expect minus infinity.
    const auto modifier = [&](int source, Host::Texmap* texmap, float low, float high) {
        auto* m = new FakeDisplacementMod();
        m->pblock->SetValue(105, 0, source);
        m->pblock->SetValue(100, 0, texmap);
        m->pblock->SetValue(103, 0, low);
        m->pblock->SetValue(104, 0, high);
        return m;
    };
    struct Case {
        const char* name;
        std::vector<Host::Modifier*> stack;
        Host::Texmap* map;
        float levelMin, levelMax;
    };
    // Its map and its levels of 5 to 6 occur in no expected result of its case, so counting it by
    // mistake would show.
    Host::Modifier* disabled = modifier(1, own, 5.f, 6.f);
    disabled->SetAFlag(Host::Modifier::A_MOD_DISABLED);
    // In the first row the modifier has a map in its slot but source 0, so the material's map must
    // win. In the third the source is 1 and the slot empty, and the material's map must not come
    // back.
    const std::vector<Case> cases = {
        {"from the material", {modifier(0, own, -1.f, 4.f)}, map, -1.f, 4.f},
        {"its own map", {modifier(1, own, 0.f, 3.f)}, own, 0.f, 3.f},
        {"its own empty slot", {modifier(1, nullptr, 0.f, 3.f)}, nullptr, 0.f, 0.f},
        {"levels zero", {modifier(0, own, 0.f, 0.f)}, nullptr, 0.f, 0.f},
        {"the top one of two", {modifier(1, own, 0.f, 7.f), modifier(0, nullptr, 0.f, 9.f)}, own, 0.f, 7.f},
        {"a disabled one is passed over", {disabled, modifier(0, nullptr, 0.5f, 1.5f)}, map, 0.5f, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NodeRenderInfo info(nodeWith(product, c.stack), product, product, nullptr, 0);
        EXPECT_EQ(info.displacement.map, c.map);
        // Rows without a map skip the levels: with the empty slot the record still holds the
        // modifier's 0 to 3, although the table says 0 to 0.
        if (c.map) {
            EXPECT_FLOAT_EQ(info.displacement.levelMin, c.levelMin);
            EXPECT_FLOAT_EQ(info.displacement.levelMax, c.levelMax);
            EXPECT_EQ(info.displacement.waterLevel, MINUS_INFINITY);
        }
    }
    // The water level is the modifier's when it is switched on.
    Host::Modifier* water = modifier(0, nullptr, 0.f, 1.f);
    // Both parameters are needed: with 101 off, the 0.25 would be ignored and the result would be
    // minus infinity.
    water->GetParamBlock(0)->SetValue(101, 0, 1);
    water->GetParamBlock(0)->SetValue(102, 0, 0.25f);
    EXPECT_FLOAT_EQ(NodeRenderInfo(nodeWith(product, {water}), product, product, nullptr, 0).displacement.waterLevel, 0.25f);
}

TEST_F(NodeRenderInfoTest, AModifiersOwnMapBringsItsOwnVectorFields) {
    Host::Texmap* height = keep(new Host::CheckerTex());
    auto* vector = keep(new FakeVectorMap());
    vector->inner = keep(new Host::CheckerTex());
    vector->pblock->SetValue(0, 0, 2.f);
    // Space 0 is not the tangent space, so the mode becomes 2 and no UV generator is looked for.
    vector->pblock->SetValue(4, 0, 0);
    FakeMtl* product = physical(vector, 0.f, 1.f);
    const DisplacementInfo fromMaterial = resolveMaterialDisplacement(product, 0);
    // The wrapper must not show up in the record: the map is the inner one, and the wrapper leaves
    // its trace in the mode and the scale.
    EXPECT_EQ(fromMaterial.map, vector->inner);
    EXPECT_EQ(fromMaterial.vectorMode, 2);
    EXPECT_FLOAT_EQ(fromMaterial.vectorScale, 2.f);
    // The modifier's height map displaces as a height map, unscaled.
    auto* own = new FakeDisplacementMod();
    // Nothing else is set, so the block's defaults apply: the modifier's own map and levels from 0
    // to 1.
    own->pblock->SetValue(100, 0, height);
    // The material first sets mode 2 and scale 2. The modifier puts both back to their defaults, 0
    // and 1, before its height map goes in; without that the scale of 2 would remain.
    const DisplacementInfo replaced = NodeRenderInfo(nodeWith(product, {own}), product, product, nullptr, 0).displacement;
    EXPECT_EQ(replaced.map, height);
    EXPECT_EQ(replaced.vectorMode, 0);
    EXPECT_FLOAT_EQ(replaced.vectorScale, 1.f);
    // The modifier's own vector wrapper is looked through.
    auto* wrapped = new FakeDisplacementMod();
    wrapped->pblock->SetValue(100, 0, static_cast<Host::Texmap*>(vector));
    // There is no material here, so map, mode and levels can only come from the modifier.
    const DisplacementInfo unwrapped = NodeRenderInfo(nodeWith(nullptr, {wrapped}), nullptr, nullptr, nullptr, 0).displacement;
    EXPECT_EQ(unwrapped.map, vector->inner);
    EXPECT_EQ(unwrapped.vectorMode, 2);
    // A material's levels never count after the modifier's map: they are the modifier's.
    EXPECT_FLOAT_EQ(unwrapped.levelMax, 1.f);
}

TEST_F(NodeRenderInfoTest, NodesShareACacheKeyOnlyWithTheSameMaterialAndProperties) {
    // This class id gives no displacement, so the keys below differ only by key object, colour and
    // node properties.
    FakeMtl* material = wrapper(Host::Class_ID(0x7e57d151, 1), {});
    Host::INode* a = nodeWith(material);
    Host::INode* b = nodeWith(material);
    Host::INode* bare = nodeWith(nullptr);
    Host::INode* otherBare = nodeWith(nullptr);
    const NodeRenderInfo ia(a, material, material, nullptr, 0), ib(b, material, material, nullptr, 0);
    EXPECT_EQ(ia.keyObject, material);
    // Neither comes before the other, which is how an ordered container recognises equal keys.
    EXPECT_FALSE(renderInfoLess(ia, ib) || renderInfoLess(ib, ia));
    const NodeRenderInfo na(bare, nullptr, nullptr, nullptr, 0), nb(otherBare, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(na.keyObject, bare);
    // Either order is fine, since it depends on the addresses of the two nodes. It only matters
    // that the keys are not equal.
    EXPECT_TRUE(renderInfoLess(na, nb) || renderInfoLess(nb, na));
    // The records built earlier are plain values and keep visibility 1, so a new one is needed to
    // see the change.
    b->SetVisibility(0, 0.5f);
    const NodeRenderInfo faded(b, material, material, nullptr, 0);
    EXPECT_FLOAT_EQ(faded.objState.visibility, 0.5f);
    EXPECT_TRUE(renderInfoLess(ia, faded) || renderInfoLess(faded, ia));
    // A given colour counts only without a material.
    const Host::Color colour(0.1f, 0.2f, 0.3f);
    EXPECT_FLOAT_EQ(NodeRenderInfo(bare, nullptr, nullptr, &colour, 0).instanceColor[2], 0.3f);
    // The material decides the look here, so the lane keeps its default of -1000 and nodes with
    // the same material can share a key.
    EXPECT_FLOAT_EQ(NodeRenderInfo(a, material, material, &colour, 0).instanceColor[2], -1000.f);
}

} // namespace
} // namespace Velmix
