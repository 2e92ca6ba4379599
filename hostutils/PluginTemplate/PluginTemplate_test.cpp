// The framework both plug-ins share: the templates over a test map and a test container, the
// material-browser filter, the shared helpers and the enumeration names.

#include "hostutils/PluginTemplate/PluginTemplate.h"

#include "base/common/Exception.h"
#include "host/app/Renderer.h"
#include "host/testing/HostTesting.h"
#include "hostutils/PluginTemplate/EnumNames.h"
#include "hostutils/PluginTemplate/MtlFilter.h"
#include "hostutils/PluginTemplate/PluginHelpers.h"
#include "hostutils/PluginTemplate/TexmapTemplate.h"

#include <memory>

namespace Velmix {
namespace {

using Host::Testing::HostFixture;

// Declared ahead because the three parts refer to each other: the traits name TestMap as Final and
// call testMapDesc, while TestMap derives from a template that takes those traits.
class TestMap;
class TestContainer;

template <typename T>
using TestDesc = Host::SimpleClassDesc<T>;

TestDesc<TestMap>& testMapDesc();

struct TestMapTraits {
    using Base = Host::Texmap;
    using Final = TestMap;
    static TestDesc<TestMap>* classDesc() { return &testMapDesc(); }
    // Main pairs map parameter 10 with switch 11. Other leaves the switch at 0, which SubTexmapOn
    // reads as always on. The IDs must match those that testMapDesc adds to the block.
    static Array<TexmapSlot> texmapSlots() { return {{u"Main", 10, 11}, {u"Other", 12}}; }
};

class TestMap : public TexmapTemplate<TestMapTraits> {
public:
    Host::ViewportImage* GetVPDisplayDIB(Host::TimeValue, Host::TexHandleMaker&, Host::Interval& valid, Host::BOOL,
                                         int, int) override {
        // Counts the images built, so a test can tell a reused texture from a new one.
        ++images;
        // The range stays [0, 100] whatever time is asked for, so a texture made at time 200 is
        // already outside its own validity.
        valid = Host::Interval(0, 100);
        return new Host::ViewportImage();
    }
    // The added 1 makes a run of this hook visible: a clone of a map with cache 41 must hold 42,
    // while a plain member copy would leave 41 and a skipped copy 0.
    void copyCache(const TestMap& from) { cache = from.cache + 1; }
    int images = 0;
    int cache = 0;
};

// Builds the descriptor and its parameter block once, on the first call. The descriptor comes
// first because the block takes its address; as function statics they are destroyed in reverse
// order, so the block goes before the descriptor it points to.
TestDesc<TestMap>& testMapDesc() {
    static TestDesc<TestMap> desc(u"TestMap", Host::TEXMAP_CLASS_ID, Host::Class_ID(0x7e5700a1, 1));
    // The lambda must use desc directly. Calling testMapDesc() from here would re-enter the
    // initialisation of block, which the language leaves undefined.
    static const std::unique_ptr<Host::ParamBlockDesc2> block = [] {
        auto b = std::make_unique<Host::ParamBlockDesc2>(0, u"testMap", u"", &desc,
                                                         Host::P_AUTO_CONSTRUCT, 0, 0);
        Host::ParamDef map;
        map.ID = 10;
        map.type = Host::TYPE_TEXMAP;
        b->AddParam(map);
        Host::ParamDef on;
        on.ID = 11;
        on.type = Host::TYPE_BOOL;
        // Switched on by default, so slot 0 reports 1 until a test writes 0 to parameter 11.
        on.def.i = 1;
        b->AddParam(on);
        // Copies the texmap type from the first map parameter; only the ID differs. Reusing 10
        // here would make both slots read the same parameter.
        Host::ParamDef other = map;
        other.ID = 12;
        b->AddParam(other);
        // Belongs to no slot. It is the animatable parameter with which the clone test gives the
        // map a validity that changes over time.
        Host::ParamDef amount;
        amount.ID = 13;
        amount.type = Host::TYPE_FLOAT;
        amount.flags = Host::P_ANIMATABLE;
        b->AddParam(amount);
        return b;
    }();
    (void)block;
    return desc;
}

/// A material with a diffuse colour of its own.
class ColourMtl : public Host::Mtl {
public:
    explicit ColourMtl(Host::Color colour = Host::Color()) : diffuse(colour) {}
    Host::Color GetDiffuse(int, Host::BOOL) override { return diffuse; }
    Host::Color diffuse;
};

TestDesc<TestContainer>& testContainerDesc();

struct TestContainerTraits {
    using Base = Host::Mtl;
    using Final = TestContainer;
    static TestDesc<TestContainer>* classDesc() { return &testContainerDesc(); }
};

// A container with two places for sub-materials, empty at first. It holds plain pointers and takes
// no ownership, so whoever fills subs keeps the material alive and clears the entry in time.
class TestContainer : public MtlContainer<TestContainerTraits> {
public:
    int NumSubMtls() override { return 2; }
    Host::Mtl* GetSubMtl(int i) override { return subs[i]; }
    Host::Mtl* subs[2] = {nullptr, nullptr};
};

TestDesc<TestContainer>& testContainerDesc() {
    static TestDesc<TestContainer> desc(u"TestContainer", Host::MATERIAL_CLASS_ID, Host::Class_ID(0x7e5700a2, 1));
    return desc;
}

// Stands in for the viewport's texture maker. It numbers the handles from 1, so two handles never
// compare equal and none equals the 0 that GetActiveTexHandle returns without a handle, and it
// counts deletions.
class HandleMaker : public Host::TexHandleMaker {
public:
    struct Handle : Host::TexHandle {
        Handle(int id, int& deleted) : id(id), deleted(deleted) {}
        std::uintptr_t GetHandle() override { return std::uintptr_t(id); }
        void DeleteThis() override {
            // Counted through the reference before the object goes, since the members may not be
            // touched after delete this. The counter lives in the maker, so the maker must outlive
            // its handles.
            ++deleted;
            delete this;
        }
        int id;
        int& deleted;
    };
    Host::TexHandle* MakeHandle(Host::ViewportImage* image) override {
        // The maker takes over the image from GetVPDisplayDIB, which allocates a new one per call;
        // without this delete each image would leak.
        delete image;
        return new Handle(++made, deleted);
    }
    int made = 0;
    int deleted = 0;
};

class FrameworkTest : public HostFixture {};

TEST_F(FrameworkTest, SlotsReadTheirParametersAndSwitches) {
    // Create returns a void pointer, so it is read back as Host::Animatable first and then cast
    // down. Going straight to TestMap could give a wrong address if that base does not sit at the
    // start of the object.
    auto* map = static_cast<TestMap*>(static_cast<Host::Animatable*>(testMapDesc().Create(0)));
    auto* child = new Host::Testing::TestTex();
    ASSERT_EQ(map->NumSubTexmaps(), 2);
    EXPECT_EQ(map->GetSubTexmap(0), nullptr);
    // A slot without a switch is always on; a switched-off slot reports 0 even with a map.
    EXPECT_EQ(map->SubTexmapOn(1), 1);
    map->SetSubTexmap(0, child);
    EXPECT_EQ(map->GetSubTexmap(0), child);
    EXPECT_EQ(map->SubTexmapOn(0), 1);
    // Writes the switch straight into the block, past the map's own methods, to show that
    // SubTexmapOn reads the current parameter and keeps no copy.
    map->pblock->SetValue(11, 0, 0);
    EXPECT_EQ(map->SubTexmapOn(0), 0);
    // SetSubTexmap invalidates the block's user interface after storing the map; an open parameter
    // panel would otherwise go on showing the old one.
    EXPECT_GT(map->pblock->GetDesc()->InvalidateUICount(), 0);
    map->SetSubTexmap(0, nullptr);
    EXPECT_EQ(map->GetSubTexmap(0), nullptr);
    EXPECT_EQ(map->GetSubTexmapSlotName(1), u"Other");
    EXPECT_EQ(map->GetInterface(Host::ISubMtlMap_BrowserFilter::ID), &FilterHolder::instance());
    map->DeleteMe();
}

// Follows the handle cache of TexmapTemplate. Times 10 and 90 share the image valid for [0, 100];
// time 200 lies outside, so the first handle is deleted before a second image is made.
TEST_F(FrameworkTest, TheViewportTextureIsMadeOncePerValidity) {
    auto* map = static_cast<TestMap*>(static_cast<Host::Animatable*>(testMapDesc().Create(0)));
    HandleMaker maker;
    const std::uintptr_t first = map->GetActiveTexHandle(10, maker);
    EXPECT_EQ(map->GetActiveTexHandle(90, maker), first);
    EXPECT_EQ(map->images, 1);
    EXPECT_NE(map->GetActiveTexHandle(200, maker), first);
    EXPECT_EQ(maker.deleted, 1);
    // Reset only sets the validity to NEVER; the handle itself stays. The next request, though at
    // time 50, finds it stale, deletes it as the second and builds the third image.
    map->Reset();
    map->GetActiveTexHandle(50, maker);
    EXPECT_EQ(map->images, 3);
    // Switching the display off drops the last handle at once, which brings the deletions to
    // three, one for each image made.
    map->ActivateTexDisplay(0);
    EXPECT_EQ(maker.deleted, 3);
    map->DeleteMe();
}

TEST_F(FrameworkTest, ClonesCopyTheBlockAndTheCacheAndLoadSkipsForeignChunks) {
    auto* map = static_cast<TestMap*>(static_cast<Host::Animatable*>(testMapDesc().Create(0)));
    map->SetName(u"original");
    map->cache = 41;
    // In animate mode the write at time 100 becomes a key, so parameter 13 runs from 0 up to 2.
    // Between the keys the value differs at each time, hence a validity of the single instant 50;
    // after the last key it is constant, hence [100, infinity].
    Host::SetAnimateMode(true);
    map->pblock->SetValue(13, 100, 2.f);
    Host::SetAnimateMode(false);
    EXPECT_EQ(map->Validity(50), Host::Interval(50, 50));
    EXPECT_EQ(map->Validity(500), Host::Interval(100, Host::TIME_PosInfinity));
    auto* clone = static_cast<TestMap*>(Host::CloneRefHierarchy(map));
    EXPECT_EQ(clone->GetName(), u"original");
    EXPECT_EQ(clone->cache, 42);
    EXPECT_NE(clone->pblock, map->pblock);
    // Halfway to the 2 keyed at time 100 gives 1 at time 50, so the clone carries the animation
    // and not just one value. Its block is a separate object, as the line above checks.
    EXPECT_EQ(clone->pblock->GetFloat(13, 50), 1.f);
    // TestMap declares no extra references, so asking for one must throw rather than return a null
    // that a caller might take for an empty reference.
    EXPECT_THROW(map->getExtraReference(1), Exception);

    // Data of a later version: an unknown chunk beside chunk 4000 is skipped.
    Host::Detail::ChunkWriter writer;
    // The unknown chunk is written before the map's own data, so the loader has to step over it to
    // reach anything it knows.
    writer.BeginChunk(77);
    Host::WriteValue(&writer, 5);
    writer.EndChunk();
    // Renamed after cloning: the clone still holds the name original, so finding saved in it later
    // proves that the name came from the loaded data.
    map->SetName(u"saved");
    ASSERT_EQ(map->Save(&writer), Host::IO_OK);
    Host::Detail::ChunkReader reader(writer.bytes().data(), writer.bytes().size());
    ASSERT_EQ(clone->Load(&reader), Host::IO_OK);
    EXPECT_EQ(clone->GetName(), u"saved");
    // Damaged data fails the load.
    std::vector<std::uint8_t> damaged = writer.bytes();
    // Byte 4 lies in the first chunk, the unknown one. Even a chunk whose content would be skipped
    // has to be well formed, or Load reports an error.
    damaged[4] = 0xff;
    Host::Detail::ChunkReader damagedReader(damaged.data(), damaged.size());
    EXPECT_EQ(clone->Load(&damagedReader), Host::IO_ERROR);
    clone->DeleteMe();
    map->DeleteMe();
}

// With both places empty each getter returns its fallback: black, 0, or 1 for GetSelfIllumColorOn.
// VPDisplaySubMtl gives -1 for the same reason, since fromFirst uses it to pick the sub-material.
TEST_F(FrameworkTest, ContainersAnswerFromTheFirstPresentSubMaterial) {
    auto* container = static_cast<TestContainer*>(static_cast<Host::Animatable*>(testContainerDesc().Create(0)));
    EXPECT_EQ(container->GetDiffuse(), Host::Color());
    EXPECT_EQ(container->GetShininess(), 0.f);
    EXPECT_EQ(container->GetSelfIllumColorOn(), 1);
    EXPECT_EQ(container->VPDisplaySubMtl(), -1);
    ColourMtl red(Host::Color(1, 0, 0));
    // Place 0 stays null, so the search must pass over it and settle on index 1.
    container->subs[1] = &red;
    EXPECT_EQ(container->GetDiffuse(), Host::Color(1, 0, 0));
    EXPECT_EQ(container->VPDisplaySubMtl(), 1);
    // Of the setters, SetDiffuse is accepted and ignored, while the other three throw. A container
    // has no colours of its own to store.
    container->SetDiffuse(Host::Color(0, 1, 0), 0);
    EXPECT_THROW(container->SetAmbient(Host::Color(), 0), Exception);
    EXPECT_THROW(container->SetSpecular(Host::Color(), 0), Exception);
    EXPECT_THROW(container->SetShininess(0.f, 0), Exception);
    // The material lives on the stack of this test, so the container lets go of it before being
    // deleted.
    container->subs[1] = nullptr;
    container->DeleteMe();
}

TEST_F(FrameworkTest, TheBrowserFilterHidesHostClassesOnlyUnderTheProductsRenderer) {
    struct Listed : Host::ClassDesc {
        // Everything but the class ID is a fixed answer, so a differing result comes from the ID,
        // the flags or hideMulti.
        explicit Listed(Host::Class_ID id) : id(id) {}
        int IsPublic() override { return 1; }
        void* Create(Host::BOOL) override { return nullptr; }
        const Host::MCHAR* ClassName() override { return u""; }
        Host::SClass_ID SuperClassID() override { return 0; }
        Host::Class_ID ClassID() override { return id; }
        const Host::MCHAR* Category() override { return u""; }
        Host::Class_ID id;
    };
    // One row per question to the filter. The same ID appears with different settings: 0x200 is
    // hidden only with hideMulti, and 0x250 is hidden with flags 0 but shown under
    // BROWSE_MATSONLY.
    struct Case {
        Host::Class_ID id;
        Host::DWORD flags;
        bool hideMulti;
        bool included;
    };
    const Case cases[] = {
        {{0x2914493D, 0x6CFF42F7}, Host::BROWSE_MATSONLY, true, false},
        {{0x46EE536A, 0}, Host::BROWSE_MATSONLY, true, false},
        {{0x200, 0}, Host::BROWSE_MATSONLY, true, false},
        {{0x200, 0}, Host::BROWSE_MATSONLY, false, true},
        {{0x250, 0}, 0, true, false},
        {{0x250, 0}, Host::BROWSE_MATSONLY, true, true},
        {Contract::PHYSICAL_MTL_CLASS_ID, Host::BROWSE_MATSONLY, true, true},
        {{0x2914493D, 0x6CFF42F7}, 0, true, true},
    };
    for (const Case& c : cases) {
        VelmixMtlFilter filter(c.hideMulti);
        Listed listed(c.id);
        EXPECT_EQ(filter.Include(listed, c.flags), c.included) << std::hex << c.id.PartA();
    }
    // Enabled only while switched on and the product's renderer is the host's.
    VelmixMtlFilter filter;
    EXPECT_FALSE(filter.Enabled());
    struct ProductRenderer : Host::Renderer {
        Host::Class_ID ClassID() override { return Contract::RENDERER_CLASS_ID; }
        int Open(Host::INode*, Host::INode*, Host::ViewParams*, Host::RendParams&, Host::HWND, void*, int,
                 Host::RendProgressCallback*) override {
            return 0;
        }
        int Render(Host::TimeValue, Host::Bitmap*, Host::FrameRendParams&, Host::HWND, Host::RendProgressCallback*,
                   Host::ViewParams*) override {
            return 0;
        }
        void Close(Host::HWND, Host::RendProgressCallback*) override {}
    };
    // The class ID of the current renderer is what the filter looks at, so the stub's Open and
    // Render need do nothing.
    host->AssignCurRenderer(new ProductRenderer());
    EXPECT_TRUE(filter.Enabled());
    filter.Enable(false);
    EXPECT_FALSE(filter.Enabled());
    // Index 500 is far beyond any slot here: the holder hands out the one shared filter whatever
    // the index.
    EXPECT_EQ(FilterHolder::instance().GetSubMapFilter(500), &VelmixMtlFilter::instance());
    EXPECT_EQ(FilterHolder::instance().GetSubMtlFilter(0), &VelmixMtlFilter::instance());
}

TEST_F(FrameworkTest, TheIncludeExcludeDialogEditsTheNodeList) {
    Host::INode* a = addThing(u"A");
    Host::INode* b = addThing(u"B");
    Host::INode* n = addThing(u"N");
    Host::IParamBlock2* block = static_cast<Host::Testing::Thing*>(a->GetObjectRef())->pblock;
    // Restores the starting state before each case: a list with a duplicate and a null entry, and
    // the include switch off.
    auto reset = [&] {
        block->SetCount(Host::Testing::P_NODE_TAB, 0);
        Host::INode* nodes[] = {a, b, a, nullptr};
        block->Append(Host::Testing::P_NODE_TAB, 4, nodes);
        block->SetValue(Host::Testing::P_BOOL, 0, 0);
    };
    auto listOf = [&] {
        std::vector<Host::INode*> nodes;
        for (int i = 0; i < block->Count(Host::Testing::P_NODE_TAB); ++i) {
            nodes.push_back(block->GetINode(Host::Testing::P_NODE_TAB, 0, i));
        }
        return nodes;
    };
    struct Case {
        const char* name;
        // Plays the user: it may edit the list it is given, and returns true for confirm and false
        // for cancel.
        std::function<bool(Host::ExclList&)> dialog;
        std::vector<Host::INode*> expected;
        int include;
    };
    // The dialog sees two nodes, A and B, since the duplicate and the null are left out. On
    // confirm, nulls vanish but duplicates of kept nodes stay: removing B and adding N turns {a,
    // b, a, null} into {a, a, n}. Cancelling leaves even the null in place.
    const std::vector<Case> cases = {
        {"confirmed unchanged", [](Host::ExclList& list) { return list.Count() == 2; }, {a, b, a}, 0},
        {"B removed, N added, include",
         [&](Host::ExclList& list) {
             // Index 1 is B, because the dialog's list keeps the order of first appearance.
             list.Delete(1);
             list.Append(n);
             list.SetFlag(Host::NT_INCLUDE);
             return true;
         },
         {a, a, n}, 1},
        {"cancelled", [](Host::ExclList&) { return false; }, {a, b, a, nullptr}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        host->setExclusionDialog(c.dialog);
        editExclusionList(block, Host::Testing::P_NODE_TAB, Host::Testing::P_BOOL);
        EXPECT_EQ(listOf(), c.expected);
        EXPECT_EQ(block->GetInt(Host::Testing::P_BOOL), c.include);
    }
    Host::INodeTab table;
    table.AppendOne(b);
    table.AppendOne(a);
    EXPECT_EQ(findNodeIndex(table, a), 1);
    // A node that is not in the table gives -1, so callers must test the result before using it as
    // an index.
    EXPECT_EQ(findNodeIndex(table, n), -1);
    EXPECT_EQ(getParamBlockString(block, Host::Testing::P_STRING, 0), String("default text"));
    block->SetValue(Host::Testing::P_STRING, 0, u"");
    EXPECT_TRUE(getParamBlockString(block, Host::Testing::P_STRING, 0).isEmpty());
}

TEST(EnumNames, ValuesOutsideTheirTableReadAsError) {
    const std::pair<int, const char*> aoModes[] = {{0, "List"}, {1, "Same"}, {2, "Other"}, {3, "[ERROR]"}, {-1, "[ERROR]"}};
    for (const auto& [mode, name] : aoModes) {
        EXPECT_EQ(aoExcludeModeName(mode), String(name)) << mode;
    }
    const char* multiModes[] = {"Primitive", "Material", "Instance", "MaterialId", "MaterialId", "Instance", "[ERROR]"};
    // Runs one past the last valid mode, so 6 checks the upper bound. Several modes share a name
    // (2 and 5, 3 and 4), so a name cannot be turned back into its mode.
    for (int mode = 0; mode <= 6; ++mode) {
        EXPECT_EQ(multiMapModeName(mode), String(multiModes[mode])) << mode;
    }
}

} // namespace
} // namespace Velmix

namespace Velmix {
namespace {

class SceneHelpersTest : public Host::Testing::HostFixture {};

TEST_F(SceneHelpersTest, NodesOfAnObjectAndItsTriangles) {
    // One object under two nodes, one of them a child of the other, so the search has to go below
    // the top level of the scene and collect more than one match.
    Host::TriObject* shared = Host::CreateNewTriObject();
    shared->mesh.verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    shared->mesh.faces = {Host::Face{{0, 1, 2}}};
    Host::INode* first = host->CreateObjectNode(shared, u"First");
    Host::INode* child = host->CreateObjectNode(shared, u"Child");
    first->AttachChild(child);
    Host::INode* other = addThing(u"Other");
    const Array<Host::INode*> nodes = getNodesOfObject(shared);
    ASSERT_EQ(nodes.size(), 2);
    EXPECT_EQ(nodes[0], first);
    EXPECT_EQ(nodes[1], child);

    // Starts as true so that the false expected below must have been written by the call. The
    // caller deletes the result only when the flag comes back true; here the object belongs to the
    // scene.
    bool mustDelete = true;
    EXPECT_EQ(getTriObjectFromNode(first, 0, mustDelete), shared);
    EXPECT_FALSE(mustDelete);
    // An object that cannot become a triangle mesh gives null, so callers need to check before
    // use.
    EXPECT_EQ(getTriObjectFromNode(other, 0, mustDelete), nullptr);
    // Through a modifier stack the result is the stack's own evaluated object, which it keeps.
    Host::INode* stacked = host->CreateObjectNode(Host::CreateDerivedObject(Host::CreateNewTriObject()), u"S");
    static_cast<Host::IDerivedObject*>(stacked->GetObjectRef())->AddModifier(new Host::Modifier());
    Host::TriObject* tri = getTriObjectFromNode(stacked, 0, mustDelete);
    ASSERT_NE(tri, nullptr);
    EXPECT_FALSE(mustDelete);
}

TEST_F(SceneHelpersTest, LookAtControllersGoIntoTheInnermostReplaceableWrapper) {
    Host::INode* target = addThing(u"Target");
    target->SetNodeTM(0, Host::Matrix3::Translation({0, 10, 0}));
    Host::INode* plain = addThing(u"Plain");
    setLookAtController(plain, target);
    EXPECT_EQ(plain->GetTMController()->GetTarget(), target);
    // Replacing the look-at leaves the node with a controller that has no target, not without a
    // controller.
    replaceLookAtController(plain);
    EXPECT_EQ(plain->GetTMController()->GetTarget(), nullptr);

    // outer (replaceable) wraps inner (fixed) wraps a default controller: the look-at goes into
    // the outer one, which may replace what it holds.
    Host::INode* wrapped = addThing(u"Wrapped");
    auto* outer = new Host::WrapperControl(true);
    auto* inner = new Host::WrapperControl(false);
    inner->ReplaceSubController(Host::NewDefaultMatrix3Controller());
    outer->ReplaceSubController(inner);
    wrapped->SetTMController(outer);
    Host::Control* found = nullptr;
    // The search goes down from outer and ends at inner, whose content is fixed. It returns the
    // deepest wrapper that accepts a replacement and, through found, the controller that wrapper
    // holds now.
    EXPECT_EQ(findInnermostTransformWrapper(outer, found), static_cast<Host::ITransformWrapper*>(outer));
    EXPECT_EQ(found, inner);
    setLookAtController(wrapped, target);
    // The node keeps its outer wrapper; only what the wrapper holds is exchanged, so the look-at
    // takes the place of inner.
    EXPECT_EQ(wrapped->GetTMController(), outer);
    EXPECT_EQ(outer->GetSubController()->GetTarget(), target);
    replaceLookAtController(wrapped);
    EXPECT_EQ(outer->GetSubController()->GetTarget(), nullptr);
    // Two nodes that look at each other still have transforms.
    setLookAtController(target, plain);
    // Closes the loop: the transform of each node now depends on the other's. Evaluation must
    // still end, and plain stays at the origin because looking at something turns a node without
    // moving it.
    setLookAtController(plain, target);
    EXPECT_EQ(plain->GetNodeTM(0).GetTrans(), Host::Point3(0, 0, 0));
}

} // namespace
} // namespace Velmix
