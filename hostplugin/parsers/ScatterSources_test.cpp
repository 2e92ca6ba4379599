// The entries the four scattered instance sources make: for each one, a table of the entries'
// fields (node, id, owner, instance index and id, colour, material, transform samples and where
// the transform puts the origin and the x axis), the copies left out, and the calls the source
// was given.

#include "hostplugin/parsers/ScatterSources.h"

#include "core/api/ICore.h"
#include "core/api/IGeometryGroup.h"
#include "host/app/DllDir.h"
#include "host/materials/MtlBase.h"
#include "host/materials/StdMaterials.h"
#include "host/objects/Instancers.h"
#include "host/objects/Node.h"
#include "hostplugin/HostConversions.h"
#include "hostplugin/parsers/ScatterPluginBinding.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/testing/TestScenes.h"
#include "hostplugin/velmixApi/RenderParams.h"
#include "hostutils/contract/HostClassIds.h"
#include "hostutils/contract/PluginContract.h"

#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace Velmix {
namespace {

using namespace Testing;

constexpr Host::TimeValue RENDER_TIME = 320;
constexpr float QUARTER_TURN = 1.57079632679f;

// Host matrices keep the image of each axis in a row. A quarter turn gives the rows (0, 1, 0) and
// (-1, 0, 0), which takes x to y and y to -x, and the last row is the position.
Host::Matrix3 turnAboutZ(float angle, const Host::Point3& at) {
    const float c = std::cos(angle), s = std::sin(angle);
    return Host::Matrix3({c, s, 0}, {-s, c, 0}, {0, 0, 1}, at);
}

Host::Matrix3 scaledAt(float scale, const Host::Point3& at) {
    return Host::Matrix3({scale, 0, 0}, {0, scale, 0}, {0, 0, scale}, at);
}

std::string name(Host::INode* node) { return node ? Host::fromHost(node->GetName()).toUtf8() : "none"; }

std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", std::abs(value) < 1e-5f ? 0.f : value);
    return text;
}

/// Where the transform takes the origin, and the image of the x axis.
std::string placement(const AffineTm& tm) {
    // AffineTm holds the position in column 3 and the image of the x axis in column 0, while the
    // host's matrices hold them in rows. Printing both therefore also checks the conversion
    // between the two.
    return "at " + number(tm[0][3]) + " " + number(tm[1][3]) + " " + number(tm[2][3]) + ", x " + number(tm[0][0]) +
           " " + number(tm[1][0]) + " " + number(tm[2][0]);
}

/// The entry's fields; ids relative to the first entry's.
std::string describe(const NodeEntry& e, int firstId) {
    // Ids are printed as a distance from the first entry's, so the expected lines do not depend on
    // where the parser's numbering starts.
    std::string text = name(e.node) + " +" + std::to_string(e.id - firstId) + " owner " + name(e.owner) + " index " +
                       std::to_string(e.instanceIndex) + " id " + std::to_string(e.instanceId) + " colour " +
                       number(e.instanceColor[0]) + " " + number(e.instanceColor[1]) + " " +
                       number(e.instanceColor[2]) + " " + number(e.instanceColor[3]) + " material " +
                       (e.instanceMaterial ? Host::fromHost(e.instanceMaterial->GetName()).toUtf8() : "none") +
                       " samples " + std::to_string(e.transform.getSamplesCount()) + " " +
                       placement(e.transform.getInlineValue());
    // The flag is printed only when it is missing, so an entry without it fails the comparison
    // with any expected line.
    return e.scattered ? text : text + " NOT SCATTERED";
}

// The first entry is read only inside the loop, so an empty stack gives an empty list.
std::vector<std::string> describe(const Stack<NodeEntry>& entries) {
    std::vector<std::string> lines;
    for (const NodeEntry& e : entries) {
        lines.push_back(describe(e, entries[0].id));
    }
    return lines;
}

/// A stand-in for the utilities plug-in's scatter object: its class publishes the interface the
/// renderer updates it through and reads its instances from.
class ScatterDouble : public Host::WithParamBlock<Host::GeomObject> {
public:
    struct Instance {
        Host::INode* source;
        Host::Matrix3 tm;
    };
    // One object serves all scatter doubles. The instances live in the scatter object that is
    // passed in, whereas the log of updates is shared and has to be cleared by the test that
    // compares it.
    class Ops : public Contract::ScatterFpOps {
    public:
        Host::FPInterfaceDesc* GetDesc() override { return &m_desc; }
        Host::FPStatus Invoke(Host::FunctionID, Host::FPValue&, Host::FPParams*) override { return Host::FPS_FAIL; }
        // Logs the camera position and time as text, for example "7 8 9 @320", and answers 0,
        // which expandScatter takes as success.
        int update(Host::Object* scatter, const Host::Point3& camera, Host::TimeValue t) override {
            updates.push_back(number(camera.x) + " " + number(camera.y) + " " + number(camera.z) + " @" +
                              std::to_string(t));
            return scatter->ClassID() == Contract::SCATTER_CLASS_ID ? 0 : 1;
        }
        int convertToGeometry(Host::Object*, Host::TimeValue) override { return 1; }
        // The cast relies on the class check that expandScatter makes before it asks for the
        // interface.
        int getNumInstances(Host::Object* scatter) override {
            return int(static_cast<ScatterDouble*>(scatter)->instances.size());
        }
        // at() throws for a number outside the list, so reading past the reported count would not
        // go unnoticed.
        Host::INode* getInstanceObject(Host::Object* scatter, int i) override {
            return static_cast<ScatterDouble*>(scatter)->instances.at(std::size_t(i)).source;
        }
        Host::Matrix3 getInstanceTm(Host::Object* scatter, int i) override {
            return static_cast<ScatterDouble*>(scatter)->instances.at(std::size_t(i)).tm;
        }
        std::vector<std::string> updates;

    private:
        Host::FPInterfaceDesc m_desc{ID, u"scatterOps"};
    };

    // Gives the object its parameter block 0, whose descriptor is the way by which expandScatter
    // gets to the class and its interface.
    ScatterDouble() { classDesc().MakeAutoParamBlocks(this); }
    Host::Class_ID ClassID() override { return Contract::SCATTER_CLASS_ID; }
    void GetClassName(Host::MSTR& name) override { name = u"ScatterDouble"; }
    Host::ReferenceTarget* Clone(Host::RemapDir&) override { return new ScatterDouble(); }

    // The class descriptor is built before the block descriptor, which is given its address. As
    // both are function statics, they are destroyed in the opposite order, the block first.
    static Host::ClassDesc2& classDesc() {
        static Host::SimpleClassDesc<ScatterDouble> desc(u"ScatterDouble", Host::GEOMOBJECT_CLASS_ID,
                                                         Contract::SCATTER_CLASS_ID);
        // The initialiser also publishes the interface on the class. Being the initialiser of a
        // static, it runs once, however often the descriptor is asked for.
        static const std::unique_ptr<Host::ParamBlockDesc2> block = [] {
            auto b = std::make_unique<Host::ParamBlockDesc2>(0, u"scatter", u"Scatter", &desc, Host::P_AUTO_CONSTRUCT,
                                                             0, 0);
            b->AddParam(Host::MakeParam(1, u"count", Host::TYPE_INT, Host::IntValue(0)));
            desc.AddInterface(&ops());
            return b;
        }();
        (void)block;
        return desc;
    }
    static Ops& ops() {
        static Ops instance;
        return instance;
    }

    std::vector<Instance> instances;
};

// Provides two nodes to copy, a spare material and a parser whose render time and camera position
// are known, so that each test needs to build only its instancing source.
class ScatterSourcesTest : public RendererFixture {
public:
    void SetUp() override {
        RendererFixture::SetUp();
        // Both nodes stand at z = -1000, a value that no expected line contains, so a copy that
        // took its source's position instead of its own would show up.
        ball = addSphere(*host, u"Ball", 5.f, Host::Point3(0, 0, -1000));
        ball->SetMtl(standardMaterial(u"Red", Host::Color(1, 0, 0)));
        ball->SetWireColor(0x336699);
        crate = addBox(*host, u"Crate", 4.f, Host::Point3(0, 0, -1000));
        crate->SetMtl(standardMaterial(u"Wood", Host::Color(0.6f, 0.4f, 0.2f)));
        // Only the lowest byte is set, which is red, so the crate's copies are expected with
        // colour 1 0 0.
        crate->SetWireColor(0x0000ff);
        blue = standardMaterial(u"Blue", Host::Color(0, 0, 1));
        renderer = makeRenderer();
        core = MaxEnvironment::get()->mainCore();
        scene = core->createScene();
        Host::RendParams rp;
        rp.width = 32;
        rp.height = 24;
        params.setupFromOpen(renderer, host->GetRootNode(), nullptr, rp, 0, nullptr, renderer->settings());
        // Time and camera are written after setupFromOpen, so that the values the tests expect are
        // the ones in force.
        params.time = RENDER_TIME;
        params.camToWorld = Host::Matrix3::Translation(Host::Point3(7, 8, 9));
        parser = std::make_unique<SceneParser>(TranslationContext{core, scene, &renderer->settings()}, params, nullptr);
    }
    // The parser goes before the scene it was built with, and the base fixture is taken down last.
    // The blue material is used only in records and is never set on a node, so it is deleted here.
    void TearDown() override {
        parser.reset();
        core->destroyScene(scene);
        blue->DeleteThis();
        RendererFixture::TearDown();
    }

    Host::INode* ball = nullptr;
    Host::INode* crate = nullptr;
    Host::Mtl* blue = nullptr;
    VelmixMax* renderer = nullptr;
    ICore* core = nullptr;
    IScene* scene = nullptr;
    RenderParams params;
    std::unique_ptr<SceneParser> parser;
};

TEST_F(ScatterSourcesTest, ScatterInstancesBecomeEntriesExceptSingularOnes) {
    auto* scatter = new ScatterDouble();
    Host::INode* field = host->CreateObjectNode(scatter, u"Field");
    // Two of the five are left out: the second has a zero z axis and so a determinant of 0, and
    // the third has no source node. The others keep their numbers 0, 3 and 4, while their ids run
    // on without a gap.
    scatter->instances = {
        {ball, Host::Matrix3::Translation(Host::Point3(1, 2, 3))},
        {crate, Host::Matrix3({1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {5, 5, 5})},
        {nullptr, Host::Matrix3()},
        {ball, turnAboutZ(QUARTER_TURN, Host::Point3(4, 5, 6))},
        {crate, scaledAt(3.f, Host::Point3(0, 0, 1))},
    };
    // The log belongs to the shared interface object and may hold updates from elsewhere.
    ScatterDouble::ops().updates.clear();
    Stack<NodeEntry> entries;
    expandScatter(*parser, field, entries);
    const std::vector<std::string> expected = {
        "Ball +0 owner Field index 0 id 0 colour 0.6 0.4 0.2 1 material Red samples 0 at 1 2 3, x 1 0 0",
        "Ball +1 owner Field index 3 id 0 colour 0.6 0.4 0.2 1 material Red samples 0 at 4 5 6, x 0 1 0",
        "Crate +2 owner Field index 4 id 0 colour 1 0 0 1 material Wood samples 0 at 0 0 1, x 3 0 0",
    };
    EXPECT_EQ(describe(entries), expected);
    // Updated once, for the render's camera position and time.
    EXPECT_EQ(ScatterDouble::ops().updates, std::vector<std::string>{"7 8 9 @320"});
}

TEST_F(ScatterSourcesTest, RecordInstancerCopiesTakeTheirRecordsAndTheInstancersPlace) {
    auto* instancer = new Host::RecordInstancer();
    Host::INode* row = host->CreateObjectNode(instancer, u"Row");
    row->SetNodeTM(0, turnAboutZ(QUARTER_TURN, Host::Point3(100, 0, 0)));
    // Starts from a zeroed record, so whatever is not set below is 0.
    const auto record = [](Host::INode* source, Host::Mtl* material, int id, const Host::Matrix3& tm, float r,
                           float g, float b) {
        Host::InstanceRecord made{};
        made.setTransform(tm);
        made.source = source;
        made.material = material;
        made.id = id;
        made.colour[0] = r;
        made.colour[1] = g;
        made.colour[2] = b;
        return made;
    };
    // The ball has no material in its record and falls back to its own Red. The crate's record
    // names Blue, which has to win over its Wood. The middle record has a material and an id but
    // no source, so it makes no entry.
    instancer->SetRecords({
        record(ball, nullptr, 11, scaledAt(2.f, Host::Point3(0, 5, 0)), 0.1f, 0.2f, 0.3f),
        record(nullptr, blue, 99, Host::Matrix3(), 1, 1, 1),
        record(crate, blue, 12, Host::Matrix3::Translation(Host::Point3(0, 10, 0)), 0.4f, 0.5f, 0.6f),
    });
    // Cleared so that the comparison sees the calls of the expansion alone.
    Host::RecordInstancer::CallLog().clear();
    Stack<NodeEntry> entries;
    expandInstancerA(*parser, row, entries);
    // The record's transform applies first, the instancer node's after it.
    const std::vector<std::string> expected = {
        "Ball +0 owner Row index 0 id 11 colour 0.1 0.2 0.3 1 material Red samples 0 at 95 0 0, x 0 2 0",
        "Crate +1 owner Row index 2 id 12 colour 0.4 0.5 0.6 1 material Blue samples 0 at 90 0 0, x 0 1 0",
    };
    // The crate at (0, 10, 0) is turned to (-10, 0, 0) and moved by 100 to x = 90. The ball's x
    // axis comes out as (0, 2, 0), doubled by the record and turned by the instancer node.
    EXPECT_EQ(describe(entries), expected);
    // Release and end come last because the scope guard makes them, after the records have been
    // read.
    const std::vector<std::string> calls = {"begin", "prepare 320", "mesh 320", "instances", "release", "end 320"};
    EXPECT_EQ(Host::RecordInstancer::CallLog(), calls);

    // Without copies the instancer is still prepared, released and ended.
    instancer->SetRecords({});
    Host::RecordInstancer::CallLog().clear();
    Stack<NodeEntry> none;
    expandInstancerA(*parser, row, none);
    // The call list is the same as before although no entry is made, since the early return also
    // passes through the guard.
    EXPECT_EQ(none.size(), 0);
    EXPECT_EQ(Host::RecordInstancer::CallLog(), calls);
}

TEST_F(ScatterSourcesTest, MatrixInstancerCopiesTakeBothMatricesAndTheReferenceNodesPlace) {
    auto* instancer = new Host::MatrixInstancer();
    Host::INode* spread = host->CreateObjectNode(instancer, u"Spread");
    // The instancer's own node is put far away on purpose for the comparison: the copies follow
    // the reference node, so -500 must not appear in any entry.
    spread->SetNodeTM(0, Host::Matrix3::Translation(Host::Point3(-500, 0, 0)));
    Host::INode* anchor = addBox(*host, u"Anchor", 1.f, Host::Point3());
    anchor->SetNodeTM(0, turnAboutZ(QUARTER_TURN, Host::Point3(0, 0, 50)));
    Host::IParamBlock2* block = instancer->GetParamBlock(0);
    block->SetValue(Host::MatrixInstancer::REFERENCE, 0, anchor);
    block->SetValue(Host::MatrixInstancer::SOURCE, 0, ball);
    block->SetValue(Host::MatrixInstancer::COUNT, 0, 3);
    block->SetValue(Host::MatrixInstancer::SPACING, 0, 10.f);
    block->SetValue(Host::MatrixInstancer::TURN, 0, QUARTER_TURN);
    Stack<NodeEntry> entries;
    // Copy 2 by numbers: two quarter turns take x to -x, the step puts it at (20, 0, 0), and the
    // anchor's quarter turn and height move it to (0, 20, 50) with the x axis along -y.
    expandInstancerB(*parser, spread, entries);
    // Copy i: turned by i quarter turns, then stepped 10 i along x, then placed by the anchor.
    const std::vector<std::string> expected = {
        "Ball +0 owner Spread index 0 id 0 colour 0.6 0.4 0.2 1 material Red samples 0 at 0 0 50, x 0 1 0",
        "Ball +1 owner Spread index 1 id 0 colour 0.6 0.4 0.2 1 material Red samples 0 at 0 10 50, x -1 0 0",
        "Ball +2 owner Spread index 2 id 0 colour 0.6 0.4 0.2 1 material Red samples 0 at 0 20 50, x 0 -1 0",
    };
    EXPECT_EQ(describe(entries), expected);

    // Nothing without a source node or without copies.
    struct Case {
        const char* what;
        Host::INode* source;
        int count;
    };
    // Each case sets both the source and the count, because the block keeps its values from one
    // case to the next.
    for (const Case& c : {Case{"no source", nullptr, 3}, Case{"no copies", ball, 0}, Case{"a negative count", ball, -4}}) {
        SCOPED_TRACE(c.what);
        block->SetValue(Host::MatrixInstancer::SOURCE, 0, c.source);
        block->SetValue(Host::MatrixInstancer::COUNT, 0, c.count);
        Stack<NodeEntry> none;
        expandInstancerB(*parser, spread, none);
        EXPECT_EQ(none.size(), 0);
    }
}

TEST_F(ScatterSourcesTest, TheOutsideModulesRecordsBecomeEntriesAndItsCopiesAreReleased) {
    void* module = dlopen(VELMIX_SCATTER_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    // These two functions belong to the tests' module and are not among the four that get bound.
    // One sets the list the module will hand out, the other returns its log of calls.
    const auto setRecords = reinterpret_cast<void (*)(const void*, int)>(dlsym(module, "scatterTestSetRecords"));
    const auto takeCalls = reinterpret_cast<const char* (*)()>(dlsym(module, "scatterTestTakeCalls"));
    ASSERT_TRUE(setRecords && takeCalls);
    Host::DllDir directory;
    directory.Add(u"MultiScatter.dlo", module);
    ScatterPluginBinding binding;
    ASSERT_TRUE(binding.isAvailable(directory));

    const auto record = [](Host::INode* node, int index, const Host::Matrix3& tm, float r, float g, float b) {
        ScatterProxyRecord made;
        // The flags and the unused fields keep this filling, so the expected entries also show
        // that the expansion does not depend on them.
        std::memset(&made, 0xee, sizeof made);  // the bytes not read
        // The record stores the host's matrix row by row, the three axes first and the position
        // last, which is the order transform() reads back.
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 3; ++column) {
                made.rows[row][column] = tm.GetRow(row)[column];
            }
        }
        made.node = node;
        made.index = index;
        made.colour[0] = r;
        made.colour[1] = g;
        made.colour[2] = b;
        return made;
    };
    // The indices 7, 8 and 9 differ from the positions 0, 1 and 2, so the test can tell the
    // record's own index from the loop counter.
    const ScatterProxyRecord records[] = {
        record(ball, 7, scaledAt(2.f, Host::Point3(1, 1, 1)), 0.1f, 0.2f, 0.3f),
        record(nullptr, 8, Host::Matrix3(), 1, 1, 1),
        record(crate, 9, turnAboutZ(QUARTER_TURN, Host::Point3(2, 2, 2)), 0.7f, 0.8f, 0.9f),
    };
    setRecords(records, 3);
    // Empties the log, so the next take returns only what the expansion called.
    takeCalls();
    Stack<NodeEntry> entries;
    expandMultiScatter(*parser, binding, entries);
    // Owner and node are the same in each line, as a record says nothing about which node placed
    // the copy.
    const std::vector<std::string> expected = {
        "Ball +0 owner Ball index 7 id 0 colour 0.1 0.2 0.3 1 material Red samples 0 at 1 1 1, x 2 0 0",
        "Crate +1 owner Crate index 9 id 0 colour 0.7 0.8 0.9 1 material Wood samples 0 at 2 2 2, x 0 1 0",
    };
    EXPECT_EQ(describe(entries), expected);
    EXPECT_STREQ(takeCalls(), "calculate 320;count;records;free");
    // The record without a node leaves no trace here; only the two nodes that were really copied
    // are registered.
    EXPECT_EQ(parser->index().scatterSources, (std::set<Host::ULONG>{ball->GetHandle(), crate->GetHandle()}));

    // No copies: asked and released all the same.
    setRecords(nullptr, 0);
    Stack<NodeEntry> none;
    expandMultiScatter(*parser, binding, none);
    EXPECT_EQ(none.size(), 0);
    EXPECT_STREQ(takeCalls(), "calculate 320;count;records;free");
    dlclose(module);
}

/// An object of the outside scatter plug-in's class: the module, not the object, lists its copies.
class OutsideScatterObject : public Host::GeomObject {
public:
    // The object reports the outside plug-in's class id and adds nothing else; the translation is
    // expected to list its node in multiScatterNodes.
    Host::Class_ID ClassID() override { return HostClassIds::MULTISCATTER; }
    void GetClassName(Host::MSTR& name) override { name = u"OutsideScatter"; }
    Host::ReferenceTarget* Clone(Host::RemapDir&) override { return new OutsideScatterObject(); }
};

// Runs a whole translation instead of a single expander, so it also covers how the sources are
// found, how the process-wide binding is made and how the entries end up in geometry groups.
TEST_F(ScatterSourcesTest, ATranslatedSceneInstancesTheCopiesOfInstancersAndOfTheBoundModule) {
    void* module = dlopen(VELMIX_SCATTER_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    const auto setRecords = reinterpret_cast<void (*)(const void*, int)>(dlsym(module, "scatterTestSetRecords"));
    ASSERT_NE(setRecords, nullptr);
    // The host lists the module among its plug-in modules; the translation binds it.
    Host::DllDir::GetInstance().Add(u"MultiScatter.dlo", module);
    ScatterProxyRecord records[2];
    std::memset(records, 0, sizeof records);
    for (int i = 0; i < 2; ++i) {
        // Each record is an unturned, unscaled copy; the first stands at the origin and the second
        // at x = 20. Both repeat the crate.
        records[i].rows[0][0] = records[i].rows[1][1] = records[i].rows[2][2] = 1.f;
        records[i].rows[3][0] = float(20 * i);
        records[i].node = crate;
    }
    setRecords(records, 2);
    Host::INode* outside = host->CreateObjectNode(new OutsideScatterObject(), u"Outside");

    auto* instancer = new Host::RecordInstancer();
    host->CreateObjectNode(instancer, u"Row");
    Host::IParamBlock2* block = instancer->GetParamBlock(0);
    block->SetValue(Host::RecordInstancer::SOURCE, 0, ball);
    block->SetValue(Host::RecordInstancer::COUNT, 0, 3);

    parser->translateAll();
    // The directory belongs to the process and outlives this test, so the entry is taken out
    // before its handle is closed. The binding does not need it any more, having stored the
    // functions.
    Host::DllDir::GetInstance().Remove(module);
    SceneIndex& index = parser->index();
    // Each copied node's one group holds the node's own instance and its copies'.
    const auto instancesOf = [&](Host::INode* node) {
        const auto found = index.nodeGroups.find(node->GetHandle());
        if (found == index.nodeGroups.end() || found->second.size() != 1) {
            return -1;
        }
        return (*found->second.begin())->instanceCount();
    };
    // One for the ball as a node of the scene and three for the copies in the row. The crate is
    // counted in the same way with the module's two records.
    EXPECT_EQ(instancesOf(ball), 1 + 3);
    EXPECT_EQ(instancesOf(crate), 1 + 2);
    // Both kinds of source register the nodes they copy, the ball through the instancer and the
    // crate through the module.
    EXPECT_EQ(index.scatterSources, (std::set<Host::ULONG>{ball->GetHandle(), crate->GetHandle()}));
    EXPECT_EQ(index.multiScatterNodes, std::set<Host::ULONG>{outside->GetHandle()});
    // Shows that the translation itself asked the process-wide binding; the test has not called it
    // before this line.
    EXPECT_TRUE(scatterPlugin().searched());
    dlclose(module);
}

TEST(ScatterTransformTest, TheCopysMatrixAppliesBeforeEveryTransformSample) {
    // The still value 9 differs from all the samples 0, 1 and 2, so a result that mixed the two up
    // would be noticed.
    AnimatedType<AffineTm> samples(AffineTm::translation(Dir(9, 0, 0)));
    samples.setSamplesCount(3);
    for (int i = 0; i < 3; ++i) {
        samples.setSample(i, AffineTm::translation(Dir(float(i), 0, 0)));
    }
    const AffineTm copy = toAffineTm(scaledAt(2.f, Host::Point3(0, 1, 0)));
    const AnimatedType<AffineTm> product = timesOnTheRight(samples, copy);
    ASSERT_EQ(product.getSamplesCount(), 3);
    EXPECT_EQ(placement(product.getInlineValue()), "at 9 1 0, x 2 0 0");
    for (int i = 0; i < 3; ++i) {
        // The copy takes the origin to (0, 1, 0) and the sample then adds i along x. In the
        // opposite order the scale would double the sample's step, and sample 2 would end at x =
        // 4.
        EXPECT_EQ(placement(product.getSample(i)), "at " + std::to_string(i) + " 1 0, x 2 0 0");
    }
    // Without samples the product must not become animated; only its still value carries the
    // copy's matrix.
    const AnimatedType<AffineTm> still = timesOnTheRight(AnimatedType<AffineTm>(AffineTm::IDENTITY), copy);
    EXPECT_FALSE(still.isAnimated());
    EXPECT_EQ(placement(still.getInlineValue()), "at 0 1 0, x 2 0 0");
}

} // namespace
} // namespace Velmix
