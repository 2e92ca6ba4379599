/*
 * Exercises a parameter block end to end: values are written through one block, read back, saved,
 * reloaded, undone, cloned and assigned, and the results are compared with exact expected values.
 * Scene nodes carry a Thing whose block the tests write to, so pointers taken from the scene are
 * good only until it is reset. The tests share state that outlives a single statement: the global
 * animate mode, the global undo holder and the static parameter descriptor, and whoever changes
 * one puts it back before going on. The second half uses an owner with its own reference slot, to
 * show that a parameter can be a view of that slot instead of storage in the block.
 */
#include "host/objects/ParamBlock2.h"

#include "base/common/Exception.h"
#include "host/objects/BlockClass.h"
#include "host/objects/Hold.h"
#include "host/objects/HostText.h"
#include "host/scene/SceneFile.h"
#include "host/testing/HostTesting.h"

#include <functional>

namespace Velmix::Host {
namespace {

using namespace Testing;

// The helpers are public because the lambdas of the round trip table reach them from outside,
// through a ParamBlockTest reference.
class ParamBlockTest : public HostFixture {
public:
    // The cast is unchecked, so the node must carry a Thing. The pointer belongs to that Thing and
    // has to be fetched again after the scene is reset or reloaded.
    IParamBlock2* blockOf(INode* node) { return static_cast<Thing*>(node->GetObjectRef())->pblock; }
    TestMtl* newMtl(const char16_t* name) {
        auto* mtl = new TestMtl();
        mtl->SetName(name);
        return mtl;
    }
    TestTex* newTex(const char16_t* name) {
        auto* tex = new TestTex();
        tex->SetName(name);
        return tex;
    }
    /// Saves the scene, empties it and opens the file again.
    void saveAndReopen() {
        // ASSERT_TRUE returns from this helper only, not from the test that called it. After a
        // failed save the scene is neither reset nor reloaded, and the caller carries on with its
        // next statement.
        const MSTR path = toHost((folder / "scene.vxs").genericStr());
        ASSERT_TRUE(host->SaveToFile(path.c_str())) << fromHost(host->GetLastFileError()).toUtf8();
        // Emptying the scene before loading makes sure that later lookups find objects built from
        // the file and not leftovers. Node, object and block pointers taken earlier must not be
        // used after this.
        host->resetScene();
        ASSERT_TRUE(host->LoadFromFile(path.c_str())) << fromHost(host->GetLastFileError()).toUtf8();
    }
    // Lets a check compare targets by name, since objects are new after a load and their old
    // addresses mean nothing. Anything that is not a node is cast to MtlBase unchecked, so pass
    // only nodes, materials, maps or null.
    MSTR nameOf(ReferenceTarget* target) {
        if (!target) {
            return u"<null>";
        }
        if (target->SuperClassID() == BASENODE_CLASS_ID) {
            return static_cast<INode*>(target)->GetName();
        }
        return static_cast<MtlBase*>(target)->GetName();
    }
};

// One row per parameter type: what is stored before saving and what must be read after loading
// (and after the post-load callbacks ran).
struct RoundTripCase {
    const char* name;
    // Runs once, before the first save. A table row may therefore append without its count growing
    // on later passes.
    std::function<void(IParamBlock2*, ParamBlockTest&)> set;
    // Runs right after set and again after each load, so it must not change the block or compare
    // with pointers kept from before the save.
    std::function<void(IParamBlock2*, ParamBlockTest&)> check;
};

// All rows write to the one block of node A, which works because each row uses a parameter of its
// own. A new row must not reuse an id, or it would overwrite what an earlier row checks after
// loading.
TEST_F(ParamBlockTest, EveryParameterTypeSurvivesSaveLoadAndPostLoad) {
    INode* a = addThing(u"A");
    addThing(u"B");
    // The matrix row captures this by reference, so it has to be declared before the table and
    // live as long as it.
    const Matrix3 matrix({1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12});
    // Most rows expect exactly what they stored, with no tolerance for floats. The bool row
    // differs: it stores 5 and expects 1, because SetValue reduces a bool to 0 or 1. Node rows
    // look the node up by name when they check, so they compare with the node of the scene as it
    // is then.
    const std::vector<RoundTripCase> cases = {
        {"float", [](IParamBlock2* b, auto&) { b->SetValue(P_FLOAT, 0, 2.25f); },
         [](IParamBlock2* b, auto&) { EXPECT_EQ(b->GetFloat(P_FLOAT), 2.25f); }},
        {"int", [](IParamBlock2* b, auto&) { b->SetValue(P_INT, 0, -17); },
         [](IParamBlock2* b, auto&) { EXPECT_EQ(b->GetInt(P_INT), -17); }},
        {"rgba", [](IParamBlock2* b, auto&) { b->SetValue(P_RGBA, 0, Color(0.1f, 0.2f, 0.3f)); },
         [](IParamBlock2* b, auto&) { EXPECT_EQ(b->GetColor(P_RGBA), Color(0.1f, 0.2f, 0.3f)); }},
        {"point3", [](IParamBlock2* b, auto&) { b->SetValue(P_POINT3, 0, Point3(-1, 0.5f, 1e6f)); },
         [](IParamBlock2* b, auto&) { EXPECT_EQ(b->GetPoint3(P_POINT3), Point3(-1, 0.5f, 1e6f)); }},
        {"bool", [](IParamBlock2* b, auto&) { b->SetValue(P_BOOL, 0, 5); },
         [](IParamBlock2* b, auto&) { EXPECT_EQ(b->GetInt(P_BOOL), 1); }},
        {"angle", [](IParamBlock2* b, auto&) { b->SetValue(P_ANGLE, 0, 1.5707964f); },
         [](IParamBlock2* b, auto&) { EXPECT_EQ(b->GetFloat(P_ANGLE), 1.5707964f); }},
        {"percent", [](IParamBlock2* b, auto&) { b->SetValue(P_PCNT, 0, 0.75f); },
         [](IParamBlock2* b, auto&) { EXPECT_EQ(b->GetFloat(P_PCNT), 0.75f); }},
        {"world", [](IParamBlock2* b, auto&) { b->SetValue(P_WORLD, 0, 123.5f); },
         [](IParamBlock2* b, auto&) { EXPECT_EQ(b->GetFloat(P_WORLD), 123.5f); }},
        {"string", [](IParamBlock2* b, auto&) { b->SetValue(P_STRING, 0, u"Zürich \"quoted\" \U0001F600"); },
         [](IParamBlock2* b, auto&) { EXPECT_EQ(MSTR(b->GetStr(P_STRING)), u"Zürich \"quoted\" \U0001F600"); }},
        {"filename", [](IParamBlock2* b, auto&) { b->SetValue(P_FILENAME, 0, u"C:\\maps\\wood.png"); },
         [](IParamBlock2* b, auto&) { EXPECT_EQ(MSTR(b->GetStr(P_FILENAME)), u"C:\\maps\\wood.png"); }},
        {"time", [](IParamBlock2* b, auto&) { b->SetValue(P_TIME, 0, 4800); },
         [](IParamBlock2* b, auto&) { EXPECT_EQ(b->GetInt(P_TIME), 4800); }},
        {"radio", [](IParamBlock2* b, auto&) { b->SetValue(P_RADIO, 0, 2); },
         [](IParamBlock2* b, auto&) { EXPECT_EQ(b->GetInt(P_RADIO), 2); }},
        {"mtl", [](IParamBlock2* b, auto& t) { b->SetValue(P_MTL, 0, static_cast<Mtl*>(t.newMtl(u"red"))); },
         [](IParamBlock2* b, auto& t) { EXPECT_EQ(t.nameOf(b->GetMtl(P_MTL)), u"red"); }},
        {"texmap", [](IParamBlock2* b, auto& t) { b->SetValue(P_TEXMAP, 0, static_cast<Texmap*>(t.newTex(u"wood"))); },
         [](IParamBlock2* b, auto& t) { EXPECT_EQ(t.nameOf(b->GetTexmap(P_TEXMAP)), u"wood"); }},
        {"node", [](IParamBlock2* b, auto& t) { b->SetValue(P_NODE, 0, t.host->GetINodeByName(u"B")); },
         [](IParamBlock2* b, auto& t) { EXPECT_EQ(b->GetINode(P_NODE), t.host->GetINodeByName(u"B")); }},
        {"reftarg", [](IParamBlock2* b, auto& t) { b->SetValue(P_REFTARG, 0, static_cast<ReferenceTarget*>(t.newTex(u"any"))); },
         [](IParamBlock2* b, auto& t) { EXPECT_EQ(t.nameOf(b->GetReferenceTarget(P_REFTARG)), u"any"); }},
        {"index", [](IParamBlock2* b, auto&) { b->SetValue(P_INDEX, 0, 9); },
         [](IParamBlock2* b, auto&) { EXPECT_EQ(b->GetInt(P_INDEX), 9); }},
        {"matrix3", [&](IParamBlock2* b, auto&) { b->SetValue(P_MATRIX, 0, matrix); },
         [&](IParamBlock2* b, auto&) { EXPECT_EQ(b->GetMatrix3(P_MATRIX), matrix); }},
        {"point4", [](IParamBlock2* b, auto&) { b->SetValue(P_POINT4, 0, AColor(1, 2, 3, 4)); },
         [](IParamBlock2* b, auto&) { EXPECT_EQ(b->GetAColor(P_POINT4), AColor(1, 2, 3, 4)); }},
        {"frgba", [](IParamBlock2* b, auto&) { b->SetValue(P_FRGBA, 0, AColor(0.5f, 0.25f, 0.125f, 0.75f)); },
         [](IParamBlock2* b, auto&) { EXPECT_EQ(b->GetAColor(P_FRGBA), AColor(0.5f, 0.25f, 0.125f, 0.75f)); }},
        {"float table",
         [](IParamBlock2* b, auto&) {
             const float values[] = {1.f, -2.f, 3.5f};
             b->Append(P_FLOAT_TAB, 3, values);
         },
         [](IParamBlock2* b, auto&) {
             // The assertion leaves just this lambda when the count is wrong, so entry 2 is read
             // only if it exists, and the remaining rows still run.
             ASSERT_EQ(b->Count(P_FLOAT_TAB), 3);
             EXPECT_EQ(b->GetFloat(P_FLOAT_TAB, 0, 2), 3.5f);
         }},
        {"int table",
         [](IParamBlock2* b, auto&) {
             const int values[] = {7, 8};
             b->Append(P_INT_TAB, 2, values);
         },
         [](IParamBlock2* b, auto&) {
             ASSERT_EQ(b->Count(P_INT_TAB), 2);
             EXPECT_EQ(b->GetInt(P_INT_TAB, 0, 1), 8);
         }},
        {"colour table",
         [](IParamBlock2* b, auto&) {
             // The table has to be sized first, because SetValue is used here to fill an existing
             // entry. Its last argument is the table index and its second the time, so this writes
             // entry 1 at time 0.
             b->SetCount(P_RGBA_TAB, 2);
             b->SetValue(P_RGBA_TAB, 0, Color(1, 0, 0), 1);
         },
         [](IParamBlock2* b, auto&) { EXPECT_EQ(b->GetColor(P_RGBA_TAB, 0, 1), Color(1, 0, 0)); }},
        {"point table",
         [](IParamBlock2* b, auto&) {
             b->SetCount(P_POINT3_TAB, 1);
             b->SetValue(P_POINT3_TAB, 0, Point3(4, 5, 6), 0);
         },
         [](IParamBlock2* b, auto&) { EXPECT_EQ(b->GetPoint3(P_POINT3_TAB, 0, 0), Point3(4, 5, 6)); }},
        {"bool table",
         [](IParamBlock2* b, auto&) {
             const int values[] = {0, 1, 1};
             b->Append(P_BOOL_TAB, 3, values);
         },
         [](IParamBlock2* b, auto&) { EXPECT_EQ(b->GetInt(P_BOOL_TAB, 0, 2), 1); }},
        {"world table",
         [](IParamBlock2* b, auto&) {
             const float values[] = {0.001f};
             b->Append(P_WORLD_TAB, 1, values);
         },
         [](IParamBlock2* b, auto&) { EXPECT_EQ(b->GetFloat(P_WORLD_TAB, 0, 0), 0.001f); }},
        {"string table",
         [](IParamBlock2* b, auto&) {
             const MCHAR* values[] = {u"10.0.0.1", u"", u"node-b"};
             b->Append(P_STRING_TAB, 3, values);
         },
         [](IParamBlock2* b, auto&) {
             ASSERT_EQ(b->Count(P_STRING_TAB), 3);
             // Entry 1 is expected to read as null although it still counts towards the 3 entries.
             // Code that walks a string table must be ready for a null from GetStr.
             EXPECT_EQ(b->GetStr(P_STRING_TAB, 0, 1), nullptr);
             EXPECT_EQ(MSTR(b->GetStr(P_STRING_TAB, 0, 2)), u"node-b");
         }},
        {"filename table",
         [](IParamBlock2* b, auto&) {
             const MCHAR* values[] = {u"/a/b.exr"};
             b->Append(P_FILENAME_TAB, 1, values);
         },
         [](IParamBlock2* b, auto&) { EXPECT_EQ(MSTR(b->GetStr(P_FILENAME_TAB, 0, 0)), u"/a/b.exr"); }},
        {"material table",
         [](IParamBlock2* b, auto& t) {
             // The leading null shows that empty entries keep their place: m1 must come back at
             // index 1, not move up to 0.
             ReferenceTarget* values[] = {nullptr, t.newMtl(u"m1")};
             b->Append(P_MTL_TAB, 2, values);
         },
         [](IParamBlock2* b, auto& t) {
             ASSERT_EQ(b->Count(P_MTL_TAB), 2);
             EXPECT_EQ(b->GetMtl(P_MTL_TAB, 0, 0), nullptr);
             EXPECT_EQ(t.nameOf(b->GetMtl(P_MTL_TAB, 0, 1)), u"m1");
         }},
        {"map table",
         [](IParamBlock2* b, auto& t) {
             TestTex* shared = t.newTex(u"shared");
             ReferenceTarget* values[] = {shared, shared};
             b->Append(P_TEXMAP_TAB, 2, values);
         },
         [](IParamBlock2* b, auto&) {
             // One map referenced twice is still one map.
             ASSERT_NE(b->GetTexmap(P_TEXMAP_TAB, 0, 0), nullptr);
             EXPECT_EQ(b->GetTexmap(P_TEXMAP_TAB, 0, 0), b->GetTexmap(P_TEXMAP_TAB, 0, 1));
         }},
        {"node table",
         [](IParamBlock2* b, auto& t) {
             // Node A carries the very block that is being filled, so entry 1 makes a loop from
             // the block back to its own node. Saving and loading have to cope with that loop,
             // with the order B before A, and with the null at the end.
             INode* values[] = {t.host->GetINodeByName(u"B"), t.host->GetINodeByName(u"A"), nullptr};
             b->Append(P_NODE_TAB, 3, values);
         },
         [](IParamBlock2* b, auto& t) {
             ASSERT_EQ(b->Count(P_NODE_TAB), 3);
             EXPECT_EQ(b->GetINode(P_NODE_TAB, 0, 0), t.host->GetINodeByName(u"B"));
             EXPECT_EQ(b->GetINode(P_NODE_TAB, 0, 1), t.host->GetINodeByName(u"A"));
             EXPECT_EQ(b->GetINode(P_NODE_TAB, 0, 2), nullptr);
         }},
        {"reference table",
         [](IParamBlock2* b, auto& t) {
             ReferenceTarget* values[] = {t.newMtl(u"r0")};
             b->Append(P_REFTARG_TAB, 1, values);
         },
         [](IParamBlock2* b, auto& t) { EXPECT_EQ(t.nameOf(b->GetReferenceTarget(P_REFTARG_TAB, 0, 0)), u"r0"); }},
        {"index table",
         [](IParamBlock2* b, auto&) {
             const int values[] = {4};
             b->Append(P_INDEX_TAB, 1, values);
         },
         [](IParamBlock2* b, auto&) { EXPECT_EQ(b->GetInt(P_INDEX_TAB, 0, 0), 4); }},
        {"float colour table",
         [](IParamBlock2* b, auto&) {
             b->SetCount(P_FRGBA_TAB, 1);
             b->SetValue(P_FRGBA_TAB, 0, AColor(0, 1, 0, 0.5f), 0);
         },
         [](IParamBlock2* b, auto&) { EXPECT_EQ(b->GetAColor(P_FRGBA_TAB, 0, 0), AColor(0, 1, 0, 0.5f)); }},
        {"animated float",
         [](IParamBlock2* b, auto&) {
             // While animate mode is on, a write at a time sets a key there. The mode is global,
             // so it is switched off before returning; otherwise writes made later would set keys
             // too.
             SetAnimateMode(true);
             b->SetValue(P_ANIMATED, 0, 1.f);
             b->SetValue(P_ANIMATED, 4800, 3.f);
             SetAnimateMode(false);
         },
         [](IParamBlock2* b, auto&) {
             EXPECT_EQ(b->KeyTimes(P_ANIMATED), (std::vector<TimeValue>{0, 4800}));
             // Halfway between the keys 1 at 0 and 3 at 4800 the value is 1 + (3 - 1) * 2400 /
             // 4800 = 2.
             EXPECT_EQ(b->GetFloat(P_ANIMATED, 2400), 2.f);
         }},
    };

    // Used only until the first saveAndReopen; the loop below takes the block from the reloaded
    // node instead.
    IParamBlock2* block = blockOf(a);
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(block, *this);
        // Checking before anything is saved tells a fault in the block itself from one in the
        // file.
        c.check(block, *this);
    }
    // Twice: the second file is written from what the first one loaded.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        saveAndReopen();
        INode* loaded = host->GetINodeByName(u"A");
        // This also stops the test when saveAndReopen left no scene to look at, as a fatal failure
        // inside the helper does not end the test.
        ASSERT_NE(loaded, nullptr);
        auto* thing = static_cast<Thing*>(loaded->GetObjectRef());
        EXPECT_EQ(thing->postLoadVersion, THING_BLOCK_VERSION);
        // This is the value written by the "float" row, so the two have to be changed together.
        EXPECT_EQ(thing->postLoadFloat, 2.25f);
        // The post-load information is gone once loading is over.
        EXPECT_EQ(thing->pblock->GetInterface(IParamBlock2PostLoadInfo::ID), nullptr);
        EXPECT_EQ(thing->pblock->GetOwner(), thing);
        for (const RoundTripCase& c : cases) {
            SCOPED_TRACE(c.name);
            c.check(thing->pblock, *this);
        }
    }
}

// A refused write returns false and leaves the stored value alone. The refusals come first, so the
// reads after them must still find the defaults 0.5 and "default text".
TEST_F(ParamBlockTest, WritesCheckTheTypeAndConvertNumbers) {
    IParamBlock2* block = blockOf(addThing(u"A"));
    EXPECT_FALSE(block->SetValue(P_FLOAT, 0, u"text"));
    EXPECT_FALSE(block->SetValue(P_STRING, 0, 1.f));
    // A map is passed as a plain ReferenceTarget, so the compiler cannot object and the block has
    // to check the class of the target at run time.
    EXPECT_FALSE(block->SetValue(P_MTL, 0, static_cast<ReferenceTarget*>(new TestTex())));
    // P_FLOAT is a single value and not a table, so index 1 is out of range.
    EXPECT_FALSE(block->SetValue(P_FLOAT, 0, 1.f, 1));
    EXPECT_FALSE(block->SetValue(ParamID(999), 0, 1));
    EXPECT_EQ(block->GetFloat(P_FLOAT), 0.5f);
    EXPECT_EQ(MSTR(block->GetStr(P_STRING)), u"default text");
    // Numbers are converted to the type of the parameter: the int 4 is stored as 4.0, and below
    // 2.9 loses its fraction and becomes 2 instead of being rounded to 3.
    EXPECT_TRUE(block->SetValue(P_FLOAT, 0, 4));
    EXPECT_EQ(block->GetFloat(P_FLOAT), 4.f);
    EXPECT_TRUE(block->SetValue(P_INT, 0, 2.9f));
    EXPECT_EQ(block->GetInt(P_INT), 2);
    // Ranges belong to the user interface: the block stores what it is given.
    EXPECT_TRUE(block->SetValue(P_FLOAT, 0, 50.f));
    EXPECT_EQ(block->GetFloat(P_FLOAT), 50.f);
}

// Deleting a node must not shift the table. With {b, a, b}, deleting b leaves {null, a, null},
// still 3 entries, and the accessor hears about indices 0 and 2 separately.
TEST_F(ParamBlockTest, DeletedNodeLeavesAnEmptyEntryAndTellsTheAccessor) {
    struct Recorder : PBAccessor {
        // Keeps the kind of change and the index in order of arrival, so the test can compare the
        // whole sequence and would notice a missing or extra call.
        void TabChanged(tab_changes change, int, ReferenceMaker*, ParamID id, int tabIndex, int) override {
            changes.emplace_back(change, tabIndex);
        }
        std::vector<std::pair<tab_changes, int>> changes;
    };
    INode* a = addThing(u"A");
    INode* b = addThing(u"B");
    IParamBlock2* block = blockOf(a);
    Recorder recorder;
    // The descriptor is shared by the Things and outlives this test, hence the cast to hang a
    // local accessor on it for a while.
    auto& def = const_cast<ParamDef&>(Thing::blockDesc().GetParamDef(P_NODE_TAB));
    def.accessor = &recorder;
    INode* nodes[] = {b, a, b};
    block->Append(P_NODE_TAB, 3, nodes);
    b->DeleteMe();
    // Done before the first ASSERT, which could leave the test early and keep the shared
    // descriptor pointing at a recorder that no longer exists.
    def.accessor = nullptr;
    ASSERT_EQ(block->Count(P_NODE_TAB), 3);
    EXPECT_EQ(block->GetINode(P_NODE_TAB, 0, 0), nullptr);
    EXPECT_EQ(block->GetINode(P_NODE_TAB, 0, 1), a);
    EXPECT_EQ(block->GetINode(P_NODE_TAB, 0, 2), nullptr);
    // Appending three nodes is reported once, with the index of the first new entry, while the
    // deletion is reported once per emptied entry.
    const std::vector<std::pair<tab_changes, int>> expected = {
        {tab_append, 0}, {tab_ref_deleted, 0}, {tab_ref_deleted, 2}};
    EXPECT_EQ(recorder.changes, expected);
}

TEST_F(ParamBlockTest, AccessorSeesAndMayChangeWrites) {
    struct Doubler : PBAccessor {
        // The value arrives by reference before it is stored, so what Set leaves in it is what the
        // block keeps: 1.5 becomes 3. A second call for the same write would give 6 and fail the
        // test.
        void Set(PB2Value& value, ReferenceMaker* owner, ParamID id, int, TimeValue) override {
            lastOwner = owner;
            value.f *= 2.f;
        }
        ReferenceMaker* lastOwner = nullptr;
    };
    INode* a = addThing(u"A");
    Doubler doubler;
    auto& def = const_cast<ParamDef&>(Thing::blockDesc().GetParamDef(P_WORLD));
    def.accessor = &doubler;
    blockOf(a)->SetValue(P_WORLD, 0, 1.5f);
    // The accessor is a local object, so the shared descriptor must let go of it before the test
    // returns.
    def.accessor = nullptr;
    EXPECT_EQ(blockOf(a)->GetFloat(P_WORLD), 3.f);
    // The owner handed to the accessor is the object that holds the block, not the scene node.
    EXPECT_EQ(doubler.lastOwner, a->GetObjectRef());
}

// Three writes between Begin and Accept form one record, so a single Undo has to bring back the
// number, the text and the material together.
TEST_F(ParamBlockTest, UndoPutsBackValuesAndReferences) {
    IParamBlock2* block = blockOf(addThing(u"A"));
    auto* first = new TestMtl();
    // Set before Begin, so this write is not part of the record and the undo returns to this
    // material, not to an empty parameter.
    block->SetValue(P_MTL, 0, static_cast<Mtl*>(first));
    theHold.Begin();
    block->SetValue(P_INT, 0, 99);
    block->SetValue(P_STRING, 0, u"changed");
    // The cast gives the null a type, so that the overload for materials is chosen among those
    // taking pointers.
    block->SetValue(P_MTL, 0, static_cast<Mtl*>(nullptr));
    theHold.Accept(u"Edit");
    EXPECT_EQ(theHold.LastRecordName(), u"Edit");
    // The record keeps the material the block let go.
    EXPECT_TRUE(IsLiveTarget(first));
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(block->GetInt(P_INT), 3);
    EXPECT_EQ(MSTR(block->GetStr(P_STRING)), u"default text");
    EXPECT_EQ(block->GetMtl(P_MTL), first);
}

TEST_F(ParamBlockTest, AnimatedValuesInterpolateNarrowValidityAndCloneIntoANewBlock) {
    INode* a = addThing(u"A");
    IParamBlock2* block = blockOf(a);
    // Without keys the value is the same at every time, so asking at 100 gives an unlimited
    // interval.
    EXPECT_EQ(block->GetValidity(100), FOREVER);
    SetAnimateMode(true);
    block->SetValue(P_ANIMATED, 960, 10.f);
    SetAnimateMode(false);
    // The first key keeps the value the parameter had before.
    EXPECT_EQ(block->KeyTimes(P_ANIMATED), (std::vector<TimeValue>{0, 960}));
    // The parameter was 0 before, so the keys are 0 at time 0 and 10 at 960, and 480 lies halfway
    // at 5. After the last key the value stays at 10.
    EXPECT_EQ(block->GetFloat(P_ANIMATED, 480), 5.f);
    EXPECT_EQ(block->GetFloat(P_ANIMATED, 5000), 10.f);
    // Between two keys the value changes all the time, so it is valid for the asked instant only.
    // After the last key it is constant, which gives an interval open to the end.
    EXPECT_EQ(block->GetValidity(480), Interval(480, 480));
    EXPECT_EQ(block->GetValidity(2000), Interval(960, TIME_PosInfinity));
    // Once a value has keys, every write sets a key.
    block->SetValue(P_ANIMATED, 1920, 0.f);
    EXPECT_EQ(block->KeyTimes(P_ANIMATED).size(), 3u);

    // The clone must get a block of its own with copied keys. Writing 100 at 480 in the clone
    // therefore leaves the 5 in the original untouched.
    auto* clone = static_cast<Thing*>(CloneRefHierarchy(static_cast<Thing*>(a->GetObjectRef())));
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone->pblock, block);
    EXPECT_EQ(clone->pblock->GetFloat(P_ANIMATED, 480), 5.f);
    clone->pblock->SetValue(P_ANIMATED, 480, 100.f);
    EXPECT_EQ(block->GetFloat(P_ANIMATED, 480), 5.f);
    // The clone was never put into the scene or given to another owner, so the test removes it
    // itself.
    clone->DeleteMe();
}

TEST_F(ParamBlockTest, AssignTakesValueKeysAndTargetsOfTheSameKindOnly) {
    IParamBlock2* from = blockOf(addThing(u"From"));
    IParamBlock2* to = blockOf(addThing(u"To"));
    INode* picked = addThing(u"Picked");
    SetAnimateMode(true);
    from->SetValue(P_ANIMATED, 960, 10.f);
    SetAnimateMode(false);
    from->SetValue(P_INT, 0, 7);
    from->SetValue(P_RGBA, 0, Color(0.1f, 0.2f, 0.3f));
    from->SetValue(P_NODE, 0, picked);
    EXPECT_TRUE(to->Assign(P_ANIMATED, from, P_ANIMATED));
    // Both hold floats, so a parameter can take the keys of another one: afterwards P_FLOAT reads
    // 10 at time 960.
    EXPECT_TRUE(to->Assign(P_FLOAT, from, P_ANIMATED));
    // Assign copies the stored number as it is. The bool ends up as 7, where SetValue would have
    // made it 1.
    EXPECT_TRUE(to->Assign(P_BOOL, from, P_INT));
    EXPECT_TRUE(to->Assign(P_RGBA, from, P_RGBA));
    EXPECT_TRUE(to->Assign(P_NODE, from, P_NODE));
    EXPECT_EQ(to->KeyTimes(P_ANIMATED), (std::vector<TimeValue>{0, 960}));
    EXPECT_EQ(to->GetFloat(P_ANIMATED, 480), 5.f);
    EXPECT_EQ(to->GetFloat(P_FLOAT, 960), 10.f);
    EXPECT_EQ(to->GetInt(P_BOOL), 7);
    EXPECT_EQ(to->GetColor(P_RGBA), Color(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(to->GetINode(P_NODE), picked);
    // The copy is the block's own: later keys of the source do not reach it.
    from->SetValue(P_ANIMATED, 1920, 0.f);
    EXPECT_EQ(to->KeyTimes(P_ANIMATED).size(), 2u);
    // Different kinds of value, or an id either block lacks, change nothing.
    const float before = to->GetFloat(P_WORLD);
    // Covers a colour for a float, a node for a map, an unknown id on either side and a null
    // source block. Each must return false.
    EXPECT_FALSE(to->Assign(P_WORLD, from, P_RGBA));
    EXPECT_FALSE(to->Assign(P_TEXMAP, from, P_NODE));
    EXPECT_FALSE(to->Assign(P_WORLD, from, ParamID(999)));
    EXPECT_FALSE(to->Assign(ParamID(999), from, P_FLOAT));
    EXPECT_FALSE(to->Assign(P_WORLD, nullptr, P_FLOAT));
    EXPECT_EQ(to->GetFloat(P_WORLD), before);
}

} // namespace
} // namespace Velmix::Host

namespace Velmix::Host {
namespace {

/// An owner whose reference 0 is its block and reference 1 a map that the block's parameter 5
/// names (an owner's reference).
class MapOwner : public ReferenceTarget {
public:
    SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
    int NumRefs() override { return 2; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? block : i == 1 ? map : nullptr; }
    // A target of another class clears slot 1 instead of keeping the old map. The failed write in
    // the test below relies on this and expects null afterwards.
    void SetReference(int i, RefTargetHandle target) override {
        if (i == 0) {
            block = static_cast<IParamBlock2*>(target);
        } else if (i == 1) {
            // Takes maps only, as owners that keep a typed pointer do.
            map = target && target->SuperClassID() == TEXMAP_CLASS_ID ? target : nullptr;
        }
    }
    IParamBlock2* block = nullptr;
    ReferenceTarget* map = nullptr;
};

// This is the id of the parameter in the block. The slot it names in the owner has a number of its
// own, refno 1, and the two need not match.
constexpr ParamID OWNED = 5;
constexpr ParamID PLAIN = 6;

// Blocks are created with a pointer to this descriptor, so it is static and outlives them.
ParamBlockDesc2& ownerRefDesc() {
    static ParamBlockDesc2 desc(0, u"owned", u"owned", nullptr, 0, 0, 0);
    // The static initialiser makes the parameters be added once, on the first call. Run on every
    // call, it would add the same ids again.
    static const bool declared = [] {
        ParamDef d = MakeParam(OWNED, u"owned", TYPE_REFTARG, PB2Value(), P_OWNERS_REF);
        // The slot number has to be in place before AddParam, which throws for an owner's
        // reference that has none.
        d.refno = 1;
        desc.AddParam(d);
        desc.AddParam(MakeParam(PLAIN, u"plain", TYPE_REFTARG));
        return true;
    }();
    (void)declared;
    return desc;
}

class OwnersReferenceTest : public ParamBlockTest {
public:
    void SetUp() override {
        // The base fixture has to be set up first, as the owner and its block are made on top of
        // it.
        ParamBlockTest::SetUp();
        owner = new MapOwner();
        // Goes through the reference system instead of setting the field, which ends in
        // SetReference(0) and fills owner->block.
        owner->ReplaceReference(0, CreateParameterBlock2(&ownerRefDesc(), owner));
        keeper = std::make_unique<TargetKeeperForTest>(owner);
    }
    /// Keeps the owner alive for the test.
    struct TargetKeeperForTest : ReferenceMaker {
        // The virtual calls made from here reach the overrides of this class, and target already
        // has its null from the member initialiser.
        explicit TargetKeeperForTest(ReferenceTarget* t) { ReplaceReference(0, t); }
        SClass_ID SuperClassID() override { return REF_TARGET_CLASS_ID; }
        // The reference must be dropped here and not in a base destructor, where calls to
        // GetReference and SetReference would no longer reach these overrides.
        ~TargetKeeperForTest() override { DeleteAllRefsFromMe(); }
        int NumRefs() override { return 1; }
        RefTargetHandle GetReference(int) override { return target; }
        void SetReference(int, RefTargetHandle t) override { target = t; }
        ReferenceTarget* target = nullptr;
    };
    MapOwner* owner = nullptr;
    std::unique_ptr<TargetKeeperForTest> keeper;
};

// OWNED has no storage in the block: reading it fetches slot 1 of the owner, and writing it
// replaces that slot. PLAIN is the one reference that the block counts itself.
TEST_F(OwnersReferenceTest, ReadsAndWritesGoToTheOwnersReference) {
    IParamBlock2* block = owner->block;
    // The block holds only its own reference parameter.
    EXPECT_EQ(block->NumRefs(), 1);
    TestTex* first = newTex(u"first");
    owner->ReplaceReference(1, first);
    // The map was given to the owner directly, without touching the block, yet the block must
    // return it.
    EXPECT_EQ(block->GetReferenceTarget(OWNED), first);

    TestTex* second = newTex(u"second");
    theHold.Begin();
    EXPECT_TRUE(block->SetValue(OWNED, 0, static_cast<ReferenceTarget*>(second)));
    theHold.Accept(u"Swap");
    EXPECT_EQ(owner->map, second);
    // The change happens in the owner's slot, but it is still announced under the parameter's id,
    // so listeners of the block can tell what changed.
    EXPECT_EQ(block->LastNotifyParamID(), OWNED);
    EXPECT_EQ(block->NumRefs(), 1);
    ASSERT_TRUE(theHold.Undo());
    EXPECT_EQ(owner->map, first);

    // A target the owner refuses is reported as a failed write.
    EXPECT_FALSE(block->SetValue(OWNED, 0, static_cast<ReferenceTarget*>(newMtl(u"m"))));
    // The refused write does not bring back the previous map: the owner emptied the slot when it
    // was handed the material.
    EXPECT_EQ(owner->map, nullptr);

    // Resetting and copying the block leave the owner's reference to the owner.
    TestTex* third = newTex(u"third");
    // Fills the slot again, so that the reset below would have something to lose.
    owner->ReplaceReference(1, third);
    block->ResetAll();
    EXPECT_EQ(owner->map, third);
    RemapDir remap;
    auto* copy = static_cast<IParamBlock2*>(block->Clone(remap));
    EXPECT_EQ(copy->NumRefs(), 1);
    // The copy has not been placed in a MapOwner, so there is no slot behind OWNED: it reads as
    // null, and assigning to it fails.
    EXPECT_EQ(copy->GetReferenceTarget(OWNED), nullptr);
    EXPECT_FALSE(copy->Assign(OWNED, block, OWNED));
    // Nothing refers to the copy, so it has to be released by hand.
    copy->MaybeAutoDelete();
}

// Needs no host or scene, because the rules are enforced by AddParam when the parameter is
// declared.
TEST(OwnersReferenceDeclarationTest, OnlyPlainReferenceParametersWithANumber) {
    ParamBlockDesc2 desc(0, u"bad", u"bad", nullptr, 0, 0, 0);
    ParamDef noNumber = MakeParam(1, u"a", TYPE_REFTARG, PB2Value(), P_OWNERS_REF);
    EXPECT_THROW(desc.AddParam(noNumber), Exception);
    ParamDef table = MakeParam(2, u"b", TYPE_REFTARG_TAB, PB2Value(), P_OWNERS_REF);
    // Here and for the int below the slot number is given, so the exception can come only from the
    // type and not from the missing number tested above.
    table.refno = 1;
    EXPECT_THROW(desc.AddParam(table), Exception);
    ParamDef number = MakeParam(3, u"c", TYPE_INT, PB2Value(), P_OWNERS_REF);
    number.refno = 1;
    EXPECT_THROW(desc.AddParam(number), Exception);
}

} // namespace
} // namespace Velmix::Host
