/*
 * Provides the host that tests run in, a test object with a wide range of parameter types, and
 * helpers that inspect pictures and viewports. The class directory, the shell hook and the popup
 * choice outlive a single test, so SetUp takes a snapshot of the directory and sets the others to
 * a known state, and TearDown puts them back. The test descriptors are function-local statics:
 * they are made once, and the fixture only lists and unlists them. A Thing gets its parameter
 * block from its descriptor, and after a load a callback copies values out of that block for tests
 * to check.
 */
#include "host/testing/HostTesting.h"
#include "host/testing/PictureCompare.h"

#include "base/image/Image.h"
#include "base/io/FileSystem.h"
#include "host/objects/HostText.h"
#include "host/ui/HostShell.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Velmix::Host::Testing {

namespace {

// Must be allocated with new, since proc deletes it, and it may run only once. The Thing is
// borrowed and has to live until the callbacks have run.
class ThingPostLoad : public PostLoadCallback {
public:
    explicit ThingPostLoad(Thing* thing) : m_thing(thing) {}
    void proc(ILoad*) override {
        // A Thing without a block, or a block without this interface, gives a null info, which is
        // recorded as version -1.
        auto* info = static_cast<IParamBlock2PostLoadInfo*>(
            m_thing->pblock ? m_thing->pblock->GetInterface(IParamBlock2PostLoadInfo::ID) : nullptr);
        m_thing->postLoadVersion = info ? info->GetVersion() : -1;
        m_thing->postLoadFloat = m_thing->pblock ? m_thing->pblock->GetFloat(P_FLOAT) : 0.f;
        delete this;
    }

private:
    Thing* m_thing;
};

// Adds P_VARIABLE_SIZE to tab types by itself, so the table below never spells it out:
// TYPE_INT_TAB with no flags gets it, while TYPE_MTL with P_SUBANIM keeps P_SUBANIM alone.
ParamDef def(ParamID id, const char16_t* name, int type, int flags = 0) {
    ParamDef d;
    d.ID = id;
    d.int_name = name;
    d.type = type;
    d.flags = flags | (IsTabType(type) ? P_VARIABLE_SIZE : 0);
    return d;
}

} // namespace

ReferenceTarget* TestMtl::Clone(RemapDir& remap) {
    auto* copy = new TestMtl();
    *static_cast<MtlBase*>(copy) = *this;
    return copy;
}

ReferenceTarget* TestTex::Clone(RemapDir& remap) {
    auto* copy = new TestTex();
    *static_cast<MtlBase*>(copy) = *this;
    return copy;
}

// Returns the same object on every call, which matters because the class directory holds its
// address and restorePluginClasses compares addresses.
ClassDesc2& thingDesc() {
    static SimpleClassDesc<Thing> desc(u"Thing", GEOMOBJECT_CLASS_ID, THING_CID, u"Test");
    return desc;
}
ClassDesc2& testMtlDesc() {
    static SimpleClassDesc<TestMtl> desc(u"TestMtl", MATERIAL_CLASS_ID, TEST_MTL_CID, u"Test");
    return desc;
}
ClassDesc2& testTexDesc() {
    static SimpleClassDesc<TestTex> desc(u"TestTex", TEXMAP_CLASS_ID, TEST_TEX_CID, u"Test");
    return desc;
}

ParamBlockDesc2& Thing::blockDesc() {
    // Built on the first call and then shared by all Things. Building it calls thingDesc(), so the
    // class descriptor is complete before the block description that points to it, and is
    // destroyed after it.
    static const std::unique_ptr<ParamBlockDesc2> desc = [] {
        // P_AUTO_CONSTRUCT is what lets the constructor's MakeAutoParamBlocks create the block;
        // the last argument is its reference number, the slot 0 that SetReference accepts.
        auto d = std::make_unique<ParamBlockDesc2>(0, u"thingParams", u"Thing", &thingDesc(),
                                                   P_AUTO_CONSTRUCT | P_VERSION, THING_BLOCK_VERSION, 0);
        // The only parameter with a range, 0 to 10. Explicit defaults exist just for f (0.5), i
        // (3) and text; the others keep what ParamDef starts with.
        ParamDef f = def(P_FLOAT, u"f", TYPE_FLOAT, P_ANIMATABLE);
        f.def.f = 0.5f;
        f.hasRange = true;
        f.range_low.f = 0.f;
        f.range_high.f = 10.f;
        d->AddParam(f);
        ParamDef i = def(P_INT, u"i", TYPE_INT);
        i.def.i = 3;
        d->AddParam(i);
        d->AddParam(def(P_RGBA, u"rgba", TYPE_RGBA));
        d->AddParam(def(P_POINT3, u"point3", TYPE_POINT3));
        d->AddParam(def(P_BOOL, u"flag", TYPE_BOOL));
        d->AddParam(def(P_ANGLE, u"angle", TYPE_ANGLE));
        d->AddParam(def(P_PCNT, u"percent", TYPE_PCNT_FRAC));
        d->AddParam(def(P_WORLD, u"world", TYPE_WORLD));
        ParamDef s = def(P_STRING, u"text", TYPE_STRING);
        s.def.s = u"default text";
        d->AddParam(s);
        d->AddParam(def(P_FILENAME, u"file", TYPE_FILENAME));
        d->AddParam(def(P_TIME, u"time", TYPE_TIMEVALUE));
        d->AddParam(def(P_RADIO, u"radio", TYPE_RADIOBTN_INDEX));
        d->AddParam(def(P_MTL, u"mtl", TYPE_MTL, P_SUBANIM));
        d->AddParam(def(P_TEXMAP, u"texmap", TYPE_TEXMAP, P_SUBANIM));
        d->AddParam(def(P_NODE, u"node", TYPE_INODE));
        d->AddParam(def(P_REFTARG, u"reftarg", TYPE_REFTARG));
        d->AddParam(def(P_INDEX, u"index", TYPE_INDEX));
        d->AddParam(def(P_MATRIX, u"matrix", TYPE_MATRIX3));
        d->AddParam(def(P_POINT4, u"point4", TYPE_POINT4));
        d->AddParam(def(P_FRGBA, u"frgba", TYPE_FRGBA));
        d->AddParam(def(P_FLOAT_TAB, u"floats", TYPE_FLOAT_TAB));
        d->AddParam(def(P_INT_TAB, u"ints", TYPE_INT_TAB));
        d->AddParam(def(P_RGBA_TAB, u"colours", TYPE_RGBA_TAB));
        d->AddParam(def(P_POINT3_TAB, u"points", TYPE_POINT3_TAB));
        d->AddParam(def(P_BOOL_TAB, u"flags", TYPE_BOOL_TAB));
        d->AddParam(def(P_WORLD_TAB, u"worlds", TYPE_WORLD_TAB));
        d->AddParam(def(P_STRING_TAB, u"texts", TYPE_STRING_TAB));
        d->AddParam(def(P_FILENAME_TAB, u"files", TYPE_FILENAME_TAB));
        d->AddParam(def(P_MTL_TAB, u"mtls", TYPE_MTL_TAB));
        d->AddParam(def(P_TEXMAP_TAB, u"texmaps", TYPE_TEXMAP_TAB));
        d->AddParam(def(P_NODE_TAB, u"nodes", TYPE_INODE_TAB));
        d->AddParam(def(P_REFTARG_TAB, u"reftargs", TYPE_REFTARG_TAB));
        d->AddParam(def(P_INDEX_TAB, u"indices", TYPE_INDEX_TAB));
        d->AddParam(def(P_FRGBA_TAB, u"frgbas", TYPE_FRGBA_TAB));
        d->AddParam(def(P_ANIMATED, u"animated", TYPE_FLOAT, P_ANIMATABLE));
        return d;
    }();
    return *desc;
}

Thing::Thing() {
    // Has to come first: the descriptor can only create blocks whose description already exists,
    // and the first Thing may be made before anyone else has asked for it.
    blockDesc();
    thingDesc().MakeAutoParamBlocks(this);
}

// The superclass is checked because static_cast would accept any target. Null or an object of
// another kind clears pblock, and other slots are ignored.
void Thing::SetReference(int i, RefTargetHandle target) {
    if (i == 0) {
        pblock = target && target->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID ? static_cast<IParamBlock2*>(target)
                                                                               : nullptr;
    }
}

ReferenceTarget* Thing::Clone(RemapDir& remap) {
    auto* copy = new Thing();
    // The new Thing already has a block of its own, which this replaces with the clone. Going
    // through remap keeps an object that is shared within one clone operation shared among the
    // copies.
    copy->ReplaceReference(0, remap.CloneRef(pblock));
    BaseClone(this, copy, remap);
    return copy;
}

IOResult Thing::Load(ILoad* iload) {
    // The block is not read here, because references are set only after Load; the callback runs
    // once they are in place.
    iload->RegisterPostLoadCallback(new ThingPostLoad(this));
    return IO_OK;
}

// Works in two passes, first removing what was added and then listing again what is gone. If a
// test adds Added and removes Kept, the first pass drops Added and the second lists Kept under its
// old module. Entries with an empty module are left alone in both.
void restorePluginClasses(const std::vector<ClassDirectory::Entry>& before) {
    ClassDirectory& classes = GetClassDirectory();
    const auto listedBefore = [&](ClassDesc* desc) {
        // Matches by descriptor, not by class id: a different descriptor registered under an old
        // id is removed, which makes room for the old one in the second pass.
        return std::any_of(before.begin(), before.end(), [&](const ClassDirectory::Entry& e) { return e.desc == desc; });
    };
    // Runs backwards so that a removal shifts only entries already visited.
    for (int i = classes.Count() - 1; i >= 0; --i) {
        const ClassDirectory::Entry& entry = classes.Get(i);
        if (!entry.module.empty() && !listedBefore(entry.desc)) {
            classes.RemoveClass(entry.desc);
        }
    }
    for (const ClassDirectory::Entry& entry : before) {
        if (!entry.module.empty() && !classes.FindClass(entry.desc->SuperClassID(), entry.desc->ClassID())) {
            classes.AddClass(entry.desc, entry.module);
        }
    }
}

void HostFixture::SetUp() {
    // The snapshot comes before anything is listed for the test, so that TearDown returns to the
    // state before the fixture.
    m_classesBefore.clear();
    for (int i = 0; i < GetClassDirectory().Count(); ++i) {
        m_classesBefore.push_back(GetClassDirectory().Get(i));
    }
    // The folder must exist before the host, whose configuration directory lies inside it.
    directory = std::make_unique<TestDirectory>();
    folder = directory->path();
    HostApplication::Options options;
    options.configDirectory = folder / "plugcfg";
    options.output = nullptr;
    host = std::make_unique<HostApplication>(options);
    // Makes the block description before the class is listed, so that whoever finds Thing in the
    // directory sees its parameters even if no Thing has been made.
    Thing::blockDesc();
    GetClassDirectory().AddClass(&thingDesc(), u"tests");
    GetClassDirectory().AddClass(&testMtlDesc(), u"tests");
    GetClassDirectory().AddClass(&testTexDesc(), u"tests");
    // Tests never hand files to the desktop; those that ask for it record the requests.
    SetShellHook([](ShellRequest, const MSTR&) { return false; });
    ClearPopupMenuChoice();
}

void HostFixture::TearDown() {
    SetShellHook({});
    ClearPopupMenuChoice();
    // The host goes first, while the classes of its objects are still listed, and the folder goes
    // last because the host was configured to use it.
    host.reset();
    GetClassDirectory().RemoveModule(u"tests");
    restorePluginClasses(m_classesBefore);
    directory.reset();
}

INode* HostFixture::addThing(const MCHAR* name) { return host->CreateObjectNode(new Thing(), name); }

int differingCells(const Image& picture, const Image& reference, double tolerance, std::string& where) {
    const Image::Descriptor& a = picture.descriptor();
    const Image::Descriptor& b = reference.descriptor();
    if (a.width != b.width || a.height != b.height) {
        // Pictures of different size cannot be compared cell by cell; -1 keeps this apart from 0,
        // which means that no cell differs.
        return -1;
    }
    return cellsDiffering(
        a.width, a.height, 16, tolerance, [&](int x, int y, double (&out)[3]) { displayColour(picture, x, y, out); },
        [&](int x, int y, double (&out)[3]) { displayColour(reference, x, y, out); }, where);
}

std::vector<ViewportPrimitive> redrawnPrimitivesOf(HostApplication& host, INode* node) {
    // Redraws first, so that the recording shows the node as it is now, at time 0. The primitives
    // are copied out, so a later redraw does not change the result.
    host.RedrawViews(0);
    std::vector<ViewportPrimitive> mine;
    for (const ViewportPrimitive& p : host.viewport().getGW()->recording().primitives) {
        if (p.node == node) {
            mine.push_back(p);
        }
    }
    return mine;
}

// Builds a camera that looks along its negative z axis with the world's z upwards. From eye (0,
// -10, 0) to the origin, forward is (0, 1, 0), right (1, 0, 0) and up (0, 0, 1), and the target
// ends up at z = -10 in view space. The eye must differ from the target and the direction must not
// be vertical, or a zero vector would be normalized.
void lookAt(HostViewport& view, const Point3& eye, const Point3& target, int width, int height, float fov) {
    const Point3 forward = Normalize(target - eye);
    const Point3 right = Normalize(CrossProd(forward, Point3(0, 0, 1)));
    // Needs no Normalize, as right and forward are perpendicular unit vectors.
    const Point3 up = CrossProd(right, forward);
    view.affineTM = Inverse(Matrix3(right, up, forward * -1.f, eye));
    view.fov = fov;
    view.width = width;
    view.height = height;
}

INode* createByDragging(HostApplication& host, ClassDesc* desc, IPoint2 from, IPoint2 to, MSTR& error) {
    // The end point is sent twice, as the move and then as the closing click.
    return host.createByMouse(desc, {{MouseEvent::POINT, from}, {MouseEvent::MOVE, to}, {MouseEvent::POINT, to}},
                              error);
}

int countOfKind(const std::vector<ViewportPrimitive>& primitives, ViewportPrimitive::Kind kind) {
    return int(std::count_if(primitives.begin(), primitives.end(), [kind](const auto& p) { return p.kind == kind; }));
}

} // namespace Velmix::Host::Testing
