// The scatter object: its parameter block, the companion tables, which changes regenerate, the
// renderer's update, the published functions, the instance-count limit, older blocks, the
// rollouts driven as a user does, the viewport's previews and hits, and the conversion to nodes.

#include "hostutils/Scatter/ScatterObject.h"

#include "host/app/FunctionPublishing.h"
#include "host/materials/TextureMaps.h"
#include "host/objects/Hold.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/objects/Primitives.h"
#include "host/testing/HostTesting.h"
#include "host/ui/CommandPanel.h"
#include "host/ui/Dialogs.h"
#include "host/ui/GraphicsWindow.h"
#include "host/ui/ParamMap2.h"
#include "host/ui/UiDrawing.h"
#include "host/ui/UiScript.h"
#include "host/ui/Viewports.h"
#include "hostutils/PluginTemplate/PluginHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <unistd.h>

namespace Velmix {
namespace {

using Host::Point3;
using C = Scatter;

// Fixture for all the tests below. Each test starts with the scatter class registered in the class
// directory, and the helpers build small scenes through the same node and block calls a user's
// actions would make. The three node pointers at the end name what the helpers made last, so a
// second call replaces the earlier pointer without removing the node from the scene.
class ScatterTest : public Host::Testing::HostFixture {
public:
    void SetUp() override {
        HostFixture::SetUp();
        Host::GetClassDirectory().AddClass(getScatterCd(), u"utilities");
    }
    // The order matters: editing ends before the scene's objects go, and the scene is emptied
    // while the class that made the scatters is still registered. The base teardown comes last
    // because the steps before it still use host.
    void TearDown() override {
        // The answer is set through a free function, so without this reset an IDOK set in one test
        // could carry over into a later one. With 0 the conversion's question counts as cancelled.
        Host::SetMessageBoxAnswer(0);
        host->endCommandPanelEdit();
        host->resetScene();
        Host::GetClassDirectory().RemoveModule(u"utilities");
        HostFixture::TearDown();
    }
    // Scatter has several bases, so the created object is first taken as an Animatable and then
    // cast down, which lets the compiler adjust the address. The tests read scatterNode for
    // drawing and hit testing, and it refers to the newest scatter.
    Scatter* newScatter(const Host::MCHAR* name = u"Scatter") {
        auto* scatter = static_cast<Scatter*>(static_cast<Host::Animatable*>(getScatterCd()->Create(0)));
        scatterNode = host->CreateObjectNode(scatter, name);
        return scatter;
    }
    /// A square of side size in the z = 0 plane, centred on the origin (two faces).
    Host::INode* planeNode(const Host::MCHAR* name, float size) {
        Host::TriObject* plane = Host::CreateNewTriObject();
        // Size 100 puts the corners at -50 and 50, the bounds that the placement checks rely on.
        // Both faces share the diagonal from vertex 0 to vertex 2 and run counter-clockwise seen
        // from above, so their normals point along +z.
        const float h = size / 2.f;
        plane->mesh.verts = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
        Host::Face a, b;
        a.v[0] = 0, a.v[1] = 1, a.v[2] = 2;
        b.v[0] = 0, b.v[1] = 2, b.v[2] = 3;
        plane->mesh.faces = {a, b};
        return host->CreateObjectNode(plane, name);
    }
    Host::INode* boxNode(const Host::MCHAR* name, float size) {
        Host::TriObject* box = Host::CreateNewTriObject();
        // The mesh is centred on its origin with 12 faces and 8 vertices, and size 2 reaches from
        // -1 to 1 on each axis. The conversion and viewport tests count on these numbers.
        Host::BuildBoxMesh(box->mesh, size);
        return host->CreateObjectNode(box, name);
    }
    /// A scatter of count instances of a box on a plane.
    Scatter* scatterOnPlane(int count, float planeSize = 100.f) {
        plane = planeNode(u"Plane", planeSize);
        box = boxNode(u"Box", 2.f);
        Scatter* scatter = newScatter();
        // The count is written while both tables are still empty, so the first generation that
        // yields instances, at the append of the box, already uses it. The companion density and
        // frequency rows are not written here; the block's set hook adds them with the value 1.
        scatter->pblock->SetValue(C::COUNT, 0, count);
        scatter->pblock->Append(C::DISTRIBUTION_OBJECTS, 1, &plane);
        scatter->pblock->Append(C::SCATTERED_OBJECTS, 1, &box);
        return scatter;
    }
    // Runs a published function from its script text, as a script would. The outcome holds a flag
    // and the result as text, in which strings carry their own quotation marks.
    Host::CallOutcome call(const std::string& expression) {
        return Host::CallPublishedFunction(Host::toHost(String::fromUtf8(expression)));
    }
    // Searches the whole log, including lines written earlier in the same test. It can show that a
    // message appeared, but to show that none did, compare only the lines added since a marked
    // point.
    bool logHas(const std::string& part) {
        for (const Host::MSTR& line : host->logLines()) {
            if (Host::fromHost(line).toUtf8().find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    Host::INode* scatterNode = nullptr;
    Host::INode* plane = nullptr;
    Host::INode* box = nullptr;
};

TEST_F(ScatterTest, ParameterBlockDeclaresIdsTypesDefaultsRangesAndRollouts) {
    Scatter* scatter = newScatter();
    Host::ParamBlockDesc2* desc = scatter->pblock->GetDesc();
    EXPECT_EQ(desc->int_name, u"VelmixScatterPb");
    EXPECT_EQ(desc->version, 1236);
    ASSERT_EQ(desc->NumRollouts(), 4);
    const Host::MCHAR* titles[] = {u"Objects", u"Scattering", u"Transformations", u"Display"};
    // The templates follow the rollout order on the panel, not their numbers: Objects (5514) comes
    // before Scattering (5513). The index into this array is the same number that the map field
    // below and the rollout test's pages use.
    const int templates[] = {5514, 5513, 5515, 5516};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(desc->GetRollout(i).title, titles[i]);
        EXPECT_EQ(desc->GetRollout(i).dialogTemplate, templates[i]);
    }
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case {
        Host::ParamID id;
        const char* name;
        int type;
        float def;
        float low;
        float high;
        // Index of the rollout that shows the parameter: 0 Objects, 1 Scattering, 2
        // Transformations, 3 Display.
        int map;
        // Whether writes pass through the set hook that can regenerate. The parameters of the
        // Display rollout have none, since they change only what is shown and not the instances.
        bool accessor;
    };
    // def/low/high: the float or int value; NaN where the parameter has none.
    const float none = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {101, "distributionObjects", Host::TYPE_INODE_TAB, none, none, none, 0, true},
        {102, "distributionObjectsDensity", Host::TYPE_FLOAT_TAB, 1.f, 0.f, inf, 0, true},
        {103, "scatteredObjects", Host::TYPE_INODE_TAB, none, none, none, 0, true},
        {104, "scatteredObjectsFrequency", Host::TYPE_FLOAT_TAB, 1.f, 0.f, inf, 0, true},
        {203, "randomType", Host::TYPE_INT, 1, 0, 1, 1, true},
        {201, "count", Host::TYPE_INT, 10, 1, 1e9f, 1, true},
        {202, "seed", Host::TYPE_INT, 1, 1, 31337, 1, true},
        {204, "scatterType", Host::TYPE_INT, 66, 66, 67, 1, true},
        {321, "alignNormals", Host::TYPE_BOOL, 1, none, none, 2, true},
        {401, "previzType", Host::TYPE_INT, 3, 0, 5, 3, false},
        {402, "displayedFraction", Host::TYPE_FLOAT, 100.f, 0.f, 100.f, 3, false},
        {404, "iconSize", Host::TYPE_FLOAT, 1.f, 0.0001f, inf, 3, false},
        {405, "translateMin", Host::TYPE_POINT3, 0.f, -inf, inf, 2, true},
        {406, "translateMax", Host::TYPE_POINT3, 0.f, -inf, inf, 2, true},
        {407, "rotateMin", Host::TYPE_POINT3, 0.f, -inf, inf, 2, true},
        {408, "rotateMax", Host::TYPE_POINT3, 0.f, -inf, inf, 2, true},
        {409, "scaleMin", Host::TYPE_POINT3, 1.f, -inf, inf, 2, true},
        {410, "scaleMax", Host::TYPE_POINT3, 1.f, -inf, inf, 2, true},
        {411, "Uniform Scaling", Host::TYPE_BOOL, 1, none, none, 2, true},
        {105, "distributionObjectDensityMap", Host::TYPE_TEXMAP, none, none, none, 1, true},
        {106, "Scale Map X", Host::TYPE_TEXMAP, none, none, none, 2, true},
        {107, "Scale Map Y", Host::TYPE_TEXMAP, none, none, none, 2, true},
        {108, "Scale Map Z", Host::TYPE_TEXMAP, none, none, none, 2, true},
        {205, "Collision Detect", Host::TYPE_BOOL, 0, none, none, 1, true},
        {206, "enable", Host::TYPE_BOOL, 1, none, none, 1, true},
        {413, "collisionStrictness", Host::TYPE_PCNT_FRAC, 1.f, 1.f, 10000.f, 1, true},
        {414, "automaticUpdates", Host::TYPE_BOOL, 1, none, none, 3, false},
        {501, "density", Host::TYPE_FLOAT, 0.01f, 0.0001f, 100000.f, 1, true},
        {502, "instancesMode", Host::TYPE_INT, 0, 0, 1, 1, true},
        {415, "pointCloudFraction", Host::TYPE_PCNT_FRAC, 1.f, 0.f, 100.f, 3, false},
    };
    // Picks the member of the value that the type uses. Float tables and percent fractions fall
    // through to the float member. For points only x is compared, so one number per row is enough.
    // The count's limit of 1e9 survives the conversion to float exactly.
    auto number = [](const Host::PB2Value& v, int type) {
        const int base = Host::BaseType(type);
        return base == Host::TYPE_INT || base == Host::TYPE_BOOL ? float(v.i)
               : base == Host::TYPE_POINT3 || base == Host::TYPE_WORLD ? v.p.x
                                                                        : v.f;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Host::ParamDef* def = desc->FindParamDef(c.id);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(Host::fromHost(def->int_name).toUtf8(), c.name);
        EXPECT_EQ(def->type, c.type);
        EXPECT_EQ(def->mapId, c.map);
        EXPECT_EQ(def->accessor != nullptr, c.accessor);
        // A NaN is unequal even to itself, so the missing-value mark can be recognised only with
        // isnan, never with a comparison against none.
        if (!std::isnan(c.def)) {
            EXPECT_FLOAT_EQ(number(def->def, c.type), c.def);
        }
        // Default and range are separate questions: the switches have a default but no range, so
        // this follows the low column and not the default.
        EXPECT_EQ(def->hasRange, !std::isnan(c.low));
        if (!std::isnan(c.low)) {
            EXPECT_FLOAT_EQ(number(def->range_low, c.type), c.low);
            EXPECT_FLOAT_EQ(number(def->range_high, c.type), c.high);
        }
    }
    // The camera starts unset (the NaN pattern 0x7fc00001) and the older ids stay declared.
    const Point3 camera = scatter->pblock->GetPoint3(C::LAST_RENDER_CAMERA, 0);
    // The bits are compared because a NaN never equals anything as a float. The last bit tells
    // this pattern from the usual quiet NaN, 0x7fc00000.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(camera.x), 0x7fc00001u);
    // Covers every id from 301 to 320, although the enum names only the first of each x, y, z
    // group: 301 stands for 301 to 303. Removing one of these declarations would leave the load
    // conversion nothing to read from an older block.
    for (Host::ParamID id = 301; id <= 320; ++id) {
        ASSERT_NE(desc->FindParamDef(id), nullptr) << id;
        EXPECT_NE(desc->FindParamDef(id)->flags & Host::P_OBSOLETE, 0);
    }
    // A new scatter has nothing to show and no instances.
    EXPECT_EQ(call("ScatterOps.getNumInstances(\"Scatter\")").text, u"0");
}

TEST_F(ScatterTest, CompanionTablesFollowTheNodeTablesAndInstancesFollowTheParameters) {
    Scatter* scatter = scatterOnPlane(10);
    Host::IParamBlock2* b = scatter->pblock;
    // The helper appended only the nodes, so both of these rows come from the hook that keeps each
    // companion table as long as its node table.
    EXPECT_EQ(b->Count(C::DISTRIBUTION_DENSITY), 1);
    EXPECT_EQ(b->Count(C::SCATTERED_FREQUENCY), 1);
    EXPECT_EQ(scatter->instanceCount(), 10);
    // The count written is the count generated (the set hook runs before the block stores it).
    b->SetValue(C::COUNT, 0, 25);
    EXPECT_EQ(scatter->instanceCount(), 25);
    // Every instance lies on the plane, on one of the scattered nodes.
    for (int i = 0; i < scatter->instanceCount(); ++i) {
        // The translation ranges are zero by default, so the instance's origin is the sampled
        // point itself. On a plane of side 100 at z = 0 that means x and y within 50 and z at 0.
        const Point3 p = scatter->instanceTm(i).GetTrans();
        EXPECT_LE(std::abs(p.x), 50.f);
        EXPECT_LE(std::abs(p.y), 50.f);
        EXPECT_NEAR(p.z, 0.f, 1e-4f);
        EXPECT_EQ(scatter->instanceNode(i), box);
    }
    // A second scattered node gets frequency 1; deleting row 0 deletes its frequency.
    Host::INode* ball = host->CreateObjectNode(new Host::SphereObject(), u"Ball");
    // The frequencies go from [1] to [1, 3], and deleting row 0 must leave [3]. If the hook
    // shortened the table at its end instead, the ball would be left with the box's 1.
    b->Append(C::SCATTERED_OBJECTS, 1, &ball);
    b->SetValue(C::SCATTERED_FREQUENCY, 0, 3.f, 1);
    ASSERT_EQ(b->Count(C::SCATTERED_FREQUENCY), 2);
    b->Delete(C::SCATTERED_OBJECTS, 0, 1);
    ASSERT_EQ(b->Count(C::SCATTERED_FREQUENCY), 1);
    EXPECT_FLOAT_EQ(b->GetFloat(C::SCATTERED_FREQUENCY, 0, 0), 3.f);
    EXPECT_EQ(scatter->instanceNode(0), ball);
    // An entry inserted before it gets its own frequency 1 and leaves the ball's in place.
    b->Insert(C::SCATTERED_OBJECTS, 0, 1);
    // The inserted entry has no node yet but takes its place at once, so the frequencies read [1,
    // 3] with the ball's 3 moved to row 1. Deleting the entry afterwards restores the single ball
    // row for the reference check below.
    ASSERT_EQ(b->Count(C::SCATTERED_FREQUENCY), 2);
    EXPECT_FLOAT_EQ(b->GetFloat(C::SCATTERED_FREQUENCY, 0, 0), 1.f);
    EXPECT_FLOAT_EQ(b->GetFloat(C::SCATTERED_FREQUENCY, 0, 1), 3.f);
    b->Delete(C::SCATTERED_OBJECTS, 0, 1);
    b->SetCount(C::DISTRIBUTION_OBJECTS, 3);
    EXPECT_EQ(b->Count(C::DISTRIBUTION_DENSITY), 3);
    // References: the four maps, then the distribution and the scattered nodes.
    EXPECT_EQ(scatter->NumRefs(), 1 + 4 + 3 + 1);
    // Reference 0 is the block, 1 to 4 are the maps, 5 to 7 the distribution rows and 8 the one
    // scattered node, nine in all. Rows 6 and 7 hold no node yet still occupy their slots,
    // otherwise the ball would slide to index 6.
    EXPECT_EQ(scatter->GetReference(5), plane);
    EXPECT_EQ(scatter->GetReference(8), ball);
    // Switched off, or without distribution objects, there are no instances; a density of 0 on
    // the only surface gives none either.
    b->SetValue(C::ENABLE, 0, 0);
    EXPECT_EQ(scatter->instanceCount(), 0);
    b->SetValue(C::ENABLE, 0, 1);
    // The count of 25 written earlier is still in the block, so switching on again brings back the
    // same number without another write.
    EXPECT_EQ(scatter->instanceCount(), 25);
    b->SetValue(C::DISTRIBUTION_DENSITY, 0, 0.f, 0);
    EXPECT_EQ(scatter->instanceCount(), 0);
    b->SetCount(C::DISTRIBUTION_OBJECTS, 0);
    EXPECT_EQ(b->Count(C::DISTRIBUTION_DENSITY), 0);
    EXPECT_EQ(scatter->instanceCount(), 0);
}

TEST_F(ScatterTest, RegeneratesOnlyWhenItsInputsChange) {
    Scatter* scatter = scatterOnPlane(20);
    Host::IParamBlock2* b = scatter->pblock;
    // Runs one change and tells whether the generation counter moved. The stored counter is
    // brought up to date only inside a call, so a regeneration caused by a statement between two
    // calls is reported by the next one. Keep that in mind when adding writes outside the lambda.
    auto regenerated = [&, last = scatter->generationCount()](auto&& change) mutable {
        change();
        const bool did = scatter->generationCount() != last;
        last = scatter->generationCount();
        return did;
    };
    // Transformations apply when read unless collisions need the boxes.
    EXPECT_FALSE(regenerated([&] { b->SetValue(C::UNIFORM_SCALING, 0, 0); }));
    EXPECT_FALSE(regenerated([&] { b->SetValue(C::ROTATE_MAX, 0, Point3(1, 2, 3)); }));
    EXPECT_TRUE(regenerated([&] { b->SetValue(C::COLLISION_DETECT, 0, 1); }));
    // The same parameter as in the first check, now with collisions on. The scale decides the size
    // of the boxes that are tested against each other, so the stored instances no longer fit and
    // must be generated again.
    EXPECT_TRUE(regenerated([&] { b->SetValue(C::UNIFORM_SCALING, 0, 1); }));
    EXPECT_TRUE(regenerated([&] { b->SetValue(C::SEED, 0, 7); }));
    EXPECT_FALSE(regenerated([&] { b->SetValue(C::DISPLAYED_FRACTION, 0, 50.f); }));
    // The renderer's update: the first at another time than the last generation regenerates,
    // the same again does not, a moved camera only when a map is set.
    const Point3 camera(0, -100, 20);
    // The block writes above were made at time 0, so 160 is a new time and the instances must be
    // generated for it. The repeat at 160 finds nothing changed, and the moved camera after it
    // matters only once a map is set.
    EXPECT_TRUE(regenerated([&] { scatter->updateForRender(160, camera); }));
    EXPECT_FALSE(regenerated([&] { scatter->updateForRender(160, camera); }));
    EXPECT_FALSE(regenerated([&] { scatter->updateForRender(160, Point3(5, 5, 5)); }));
    auto* map = new Host::CheckerTex();
    b->SetValue(C::SCALE_MAP_X, 0, static_cast<Host::Texmap*>(map));
    // The block is reference 0 and the density map reference 1, which puts the x scale map at 2.
    EXPECT_EQ(scatter->GetReference(2), map);
    EXPECT_TRUE(regenerated([&] { scatter->updateForRender(160, Point3(9, 9, 9)); }));
    EXPECT_FALSE(regenerated([&] { scatter->updateForRender(160, Point3(9, 9, 9)); }));
    // An edited node marks the scatter dirty only with automatic updates on.
    b->SetValue(C::AUTOMATIC_UPDATES, 0, 0);
    // The plane moves while the switch is off, so the instances stay where they are until
    // something else regenerates them.
    plane->SetNodeTM(0, Host::Matrix3::Translation(Point3(0, 0, 5)));
    EXPECT_FALSE(scatter->dirty());
    b->SetValue(C::AUTOMATIC_UPDATES, 0, 1);
    plane->SetNodeTM(0, Host::Matrix3::Translation(Point3(0, 0, 10)));
    // An edited node only marks the scatter; nothing is generated yet. The next update has the
    // same time and camera as the one before it, so the mark alone makes it regenerate. The
    // instances then lie at the plane's new height of 10.
    EXPECT_TRUE(scatter->dirty());
    EXPECT_TRUE(regenerated([&] { scatter->updateForRender(160, Point3(9, 9, 9)); }));
    EXPECT_NEAR(scatter->instanceTm(0).GetTrans().z, 10.f, 1e-4f);
    // The snapshot takes the percent and uniform-scaling rules.
    const ScatterParams& s = scatter->snapshot();
    // The block stores the share as a percentage and the snapshot as a fraction: 50 becomes 0.5.
    // The rotation check below reads the y part of the maximum (1, 2, 3) written earlier, with the
    // minimum still at 0.
    EXPECT_FLOAT_EQ(s.displayedFraction, 0.5f);
    EXPECT_FLOAT_EQ(s.rotateRange[1], 2.f);
}

TEST_F(ScatterTest, PublishedFunctionsAnswerForScattersAndRefuseOtherObjects) {
    Scatter* scatter = scatterOnPlane(5);
    // Read before the update calls below. They use time 0 and no map is set, so the instances stay
    // as they are and this transform still holds when the later calls return it.
    const Host::Matrix3 tm = scatter->instanceTm(4);
    struct Case {
        std::string call;
        bool ok;
        std::string result;
    };
    // The rows separate three outcomes. A bad index on a scatter gives undefined or the identity.
    // A node that is no scatter gives 1 from the actions and -1 from the count, which keeps it
    // apart from a scatter with 0 instances. A name without a node makes the call itself fail.
    const Case cases[] = {
        {"ScatterOps.update(\"Scatter\", [0, 0, 100], 0)", true, "0"},
        {"ScatterOps.getNumInstances(\"Scatter\")", true, "5"},
        {"ScatterOps.getInstanceObject(\"Scatter\", 4)", true, "Box"},
        {"ScatterOps.getInstanceObject(\"Scatter\", 5)", true, "undefined"},
        {"ScatterOps.getInstanceObject(\"Scatter\", -1)", true, "undefined"},
        {"ScatterOps.getInstanceTm(\"Scatter\", 5)", true, "\"(matrix3 [1,0,0] [0,1,0] [0,0,1] [0,0,0])\""},
        {"ScatterOps.getInstanceTm(\"Scatter\", 4)", true,
         "\"" + Host::fromHost(formatScatterMatrix(tm)).toUtf8() + "\""},
        {"ScatterOps.update(\"Box\", [0, 0, 100], 0)", true, "1"},
        {"ScatterOps.convertToGeometry(\"Box\", 0)", true, "1"},
        {"ScatterOps.getNumInstances(\"Box\")", true, "-1"},
        {"ScatterOps.getInstanceObject(\"Box\", 0)", true, "undefined"},
        {"ScatterOps.getNumInstances(\"Nobody\")", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const Host::CallOutcome outcome = call(c.call);
        ASSERT_EQ(outcome.ok, c.ok) << Host::fromHost(outcome.text).toUtf8();
        if (c.ok) {
            EXPECT_EQ(Host::fromHost(outcome.text).toUtf8(), c.result);
        }
    }
    // The renderer's path: the class's interface, called directly.
    auto* ops = static_cast<Contract::ScatterFpOps*>(getScatterCd()->GetInterface(Contract::ScatterFpOps::ID));
    ASSERT_NE(ops, nullptr);
    // Here the functions take objects instead of node names, and 0 means success. The camera
    // handed over is kept in the block. The last two calls show that an object of another class
    // and a null pointer are answered with -1 and the identity.
    EXPECT_EQ(ops->update(scatter, Point3(1, 2, 3), 0), 0);
    EXPECT_EQ(scatter->pblock->GetPoint3(C::LAST_RENDER_CAMERA, 0), Point3(1, 2, 3));
    EXPECT_EQ(ops->getNumInstances(scatter), 5);
    EXPECT_EQ(ops->getInstanceObject(scatter, 0), box);
    EXPECT_EQ(ops->getInstanceTm(scatter, 4), tm);
    EXPECT_EQ(ops->getNumInstances(box->GetObjectRef()), -1);
    EXPECT_TRUE(ops->getInstanceTm(nullptr, 0).IsIdentity());
}

TEST_F(ScatterTest, AScriptMakesAScatterThroughTheHostsFunctions) {
    planeNode(u"Ground", 50.f);
    boxNode(u"Pebble", 1.f);
    const std::string calls[] = {
        "fakehost.createObject(\"VxScatter\", \"Scatter\")",
        "fakehost.setObjectParameter(\"Scatter\", \"distributionObjects\", \"Ground\")",
        "fakehost.setObjectParameter(\"Scatter\", \"scatteredObjects\", \"Pebble\")",
        "fakehost.setObjectParameter(\"Scatter\", \"count\", \"300\")",
    };
    // The calls build on one another, since the parameters can be set only on a scatter that
    // exists. Parameters are addressed by their names in the block, and a node table takes the
    // name of a node, which is why both nodes are made first.
    for (const std::string& c : calls) {
        const Host::CallOutcome outcome = call(c);
        ASSERT_TRUE(outcome.ok) << c << ": " << Host::fromHost(outcome.text).toUtf8();
    }
    EXPECT_EQ(call("ScatterOps.getNumInstances(\"Scatter\")").text, u"300");
    EXPECT_EQ(call("ScatterOps.getInstanceObject(\"Scatter\", 299)").text, u"Pebble");
    // A node table refuses a name that names no node, and says which parameter.
    const Host::CallOutcome bad = call("fakehost.setObjectParameter(\"Scatter\", \"scatteredObjects\", \"Nobody\")");
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(Host::fromHost(bad.text).toUtf8().find("scatteredObjects"), std::string::npos);
}

TEST_F(ScatterTest, AnInstanceCountAboveTheLimitIsClampedWithAWarningNamingScatterAndParameter) {
    Scatter* scatter = scatterOnPlane(10);
    // Must come before the count is written: the setter only stores the limit and regenerates
    // nothing, while the write of the count generates at once. In the other order the generation
    // would start with a billion instances under the usual limit.
    scatter->setInstanceLimit(100);
    scatter->pblock->SetValue(C::COUNT, 0, 1'000'000'000);
    EXPECT_EQ(scatter->instanceCount(), 100);
    EXPECT_TRUE(logHas("Velmix Scatter \"Scatter\": parameter count asks for 1000000000 instances; only the first"));
    // In density mode the area decides: 10,000 units x 100,000 per unit, in 64 bits.
    scatter->pblock->SetValue(C::INSTANCES_MODE, 0, 1);
    scatter->pblock->SetValue(C::DENSITY, 0, 100000.f);
    EXPECT_EQ(scatter->instanceCount(), 100);
    EXPECT_TRUE(logHas("parameter density asks for 1000000000 instances"));
    // Below the limit nothing is said.
    const std::size_t lines = host->logLineCount();
    // The density is 1/256, which a float holds exactly, so 10,000 / 256 = 39.0625 gives 39
    // instances without rounding noise. Only the log lines after the mark are searched, because
    // the warnings from the two cases above are still in the log.
    scatter->pblock->SetValue(C::DENSITY, 0, 0.00390625f);
    EXPECT_EQ(scatter->instanceCount(), 39);
    for (const Host::MSTR& line : host->logLinesSince(lines)) {
        EXPECT_EQ(Host::fromHost(line).toUtf8().find("asks for"), std::string::npos);
    }
    // A table larger than the machine's memory is refused before it is allocated.
    const double memory = double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGESIZE));
    // On a machine with that much memory the request would be carried out instead of refused, so
    // the rest of the test is skipped there. The product is formed in double, which cannot
    // overflow at this size. The clamping checks above have already run by then.
    if (memory >= 1e9 * double(sizeof(ScatterInstance))) {
        GTEST_SKIP() << "this machine could hold 1,000,000,000 instances";
    }
    // The limit is now 2,147,483,647, above the billion asked for, so clamping no longer steps in
    // and the memory check has to decide. The count of 1,000,000,000 is still stored, so switching
    // back to count mode in the next statement is what starts the request.
    scatter->setInstanceLimit(std::numeric_limits<std::int32_t>::max());
    scatter->pblock->SetValue(C::INSTANCES_MODE, 0, 0);
    EXPECT_EQ(scatter->instanceCount(), 0);
    EXPECT_TRUE(logHas("Velmix Scatter \"Scatter\": parameter count asks for 1000000000 instances, more than this "
                       "computer's memory can hold; no instances were made"));
}

TEST_F(ScatterTest, OlderBlocksHaveTheirTransformationsConverted) {
    struct Case {
        int version;
        Point3 rotateMin;
        Point3 scaleMin;
        bool uniform;
    };
    // Stored: rotation 90 (degrees or radians), scale 50 (percent or fraction), multiplier 200.
    const Case cases[] = {
        {-1, Point3(90 * 0.017453292f, 0, 0), Point3(0.5f * 2.f, 0.5f * 2.f, 0.5f * 2.f), false},
        {1000, Point3(90 * 0.017453292f, 0, 0), Point3(1.f, 1.f, 1.f), false},
        {1234, Point3(1, 1, 1), Point3(200.f, 200.f, 200.f), false},
        {1235, Point3(1, 1, 1), Point3(1, 1, 1), true},
        {1236, Point3(1, 1, 1), Point3(1, 1, 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // Each case needs a fresh block, because the conversion writes its results into the same
        // parameters the next case would start from.
        Scatter* scatter = newScatter();
        Host::IParamBlock2* b = scatter->pblock;
        // The 1s show whether the conversion touched the rotation. Where it leaves it alone, 1
        // remains; where it converts, x becomes 90 * 0.017453292 = 1.5708, and y becomes 0 because
        // only the old x was set.
        b->SetValue(C::ROTATE_MIN, 0, Point3(1, 1, 1));
        b->SetValue(C::SCALE_MIN, 0, Point3(1, 1, 1));
        b->SetValue(C::OLD_ROTATE_MIN_X, 0, 90.f);
        // The older versions kept the axes as separate float parameters with consecutive ids, here
        // 307, 308 and 309, where today's block has one point. The sum of an enum value and an int
        // is an int, hence the cast.
        for (int k = 0; k < 3; ++k) {
            b->SetValue(Host::ParamID(C::OLD_SCALE_MIN_X + k), 0, 50.f);
        }
        b->SetValue(C::OLD_SCALE_MIN_MULTIPLIER, 0, 200.f);
        // The conversion is called directly with the version as an argument, so a block made today
        // can stand for an older one without a saved file.
        convertOldScatterBlock(b, c.version);
        const Point3 rotate = b->GetPoint3(C::ROTATE_MIN, 0);
        const Point3 scale = b->GetPoint3(C::SCALE_MIN, 0);
        EXPECT_NEAR(rotate.x, c.rotateMin.x, 1e-5f);
        EXPECT_NEAR(rotate.y, c.rotateMin.y, 1e-5f);
        EXPECT_NEAR(scale.x, c.scaleMin.x, 1e-4f);
        EXPECT_NEAR(scale.z, c.scaleMin.z, 1e-4f);
        // A new block has uniform scaling on. The conversion turns it off for the three older
        // cases, whose axes had scales of their own, and leaves it on for 1235 and 1236.
        EXPECT_EQ(b->GetInt(C::UNIFORM_SCALING, 0) != 0, c.uniform);
    }
}

TEST_F(ScatterTest, RolloutsEnableByModeWriteTheSelectedRowAndRunTheirButtons) {
    Scatter* scatter = scatterOnPlane(6);
    host->editInCommandPanel(scatter);
    // Runs one user-interface command on the command panel and reports the command with its error
    // text if it fails. The failure does not end the test, so the checks after it may fail as a
    // consequence: look at the first message.
    auto ui = [this](const std::string& command) {
        Host::UiScript script(host->commandPanel());
        Host::MSTR error;
        const bool ok = script.run(Host::toHost(String::fromUtf8(command)), error);
        EXPECT_TRUE(ok) << command << ": " << Host::fromHost(error).toUtf8();
        return ok;
    };
    auto page = [this](int i) { return host->commandPanel().GetPanelDlg(i); };
    // A control is looked up on its own page because ids repeat between the templates: 5350 is the
    // density edit under Scattering and the preview list under Display. For the same reason the
    // select command below names the Display page.
    auto enabled = [&](int pageIndex, int id) {
        return Host::IsWindowEnabled(Host::GetDlgItem(page(pageIndex), id)) != 0;
    };
    Host::IParamBlock2* b = scatter->pblock;
    // Scattering (page 1): count in count mode, density in density mode.
    EXPECT_TRUE(enabled(1, C::IDC_COUNT_SPIN));
    EXPECT_FALSE(enabled(1, C::IDC_DENSITY_SPIN));
    ui("click 16059");
    EXPECT_EQ(b->GetInt(C::INSTANCES_MODE, 0), 1);
    EXPECT_FALSE(enabled(1, C::IDC_COUNT_SPIN));
    EXPECT_TRUE(enabled(1, C::IDC_DENSITY_SPIN));
    // Back to count mode first, since the count spinner is disabled in density mode. The 12 set
    // next stays for the rest of the test and is the number of nodes the conversion makes at the
    // end.
    ui("click 16058");
    ui("spinner 5349 12");
    EXPECT_EQ(scatter->instanceCount(), 12);
    // Transformations (page 2): the y and z scales only without uniform scaling.
    EXPECT_FALSE(enabled(2, C::IDC_SCALE_MIN_Y_SPIN));
    EXPECT_FALSE(enabled(2, C::IDC_SCALE_MAP_Z));
    ui("click 5825");
    EXPECT_EQ(b->GetInt(C::UNIFORM_SCALING, 0), 0);
    EXPECT_TRUE(enabled(2, C::IDC_SCALE_MIN_Y_SPIN));
    EXPECT_TRUE(enabled(2, C::IDC_SCALE_MAP_Z));
    // Rotation spinners show degrees and store radians.
    ui("spinner 5358 90");
    // Controls 5357 to 5362 are edit and spinner pairs for x, y and z, so 5358 is the x spinner.
    // 90 degrees is stored as pi / 2 = 1.5708.
    EXPECT_NEAR(b->GetPoint3(C::ROTATE_MIN, 0).x, 1.5707964f, 1e-5f);
    // Display (page 3): the points share only for point clouds; "Update now" regenerates.
    EXPECT_FALSE(enabled(3, C::IDC_POINTS_SPIN));
    ui("select Display:5350 5");
    EXPECT_EQ(b->GetInt(C::PREVIZ_TYPE, 0), 5);
    EXPECT_TRUE(enabled(3, C::IDC_POINTS_SPIN));
    const int generations = scatter->generationCount();
    ui("click 16057");
    // Nothing has changed since the last generation, so this shows that the button regenerates
    // without asking whether it is needed, and exactly once.
    EXPECT_EQ(scatter->generationCount(), generations + 1);
    // Objects (page 0): the frequency spinner writes the selected row and regenerates.
    ui("select 5329 0");
    // The spinner writes to the row selected in its list, so the selection has to come first. The
    // table has one row, index 0.
    ui("spinner 5328 4");
    EXPECT_FLOAT_EQ(b->GetFloat(C::SCATTERED_FREQUENCY, 0, 0), 4.f);
    ui("spinner 5115 2.5");
    EXPECT_FLOAT_EQ(b->GetFloat(C::DISTRIBUTION_DENSITY, 0, 0), 2.5f);
    // "Convert to max geometry" asks first; cancelled, nothing is made.
    const int nodes = host->GetRootNode()->NumberOfChildren();
    // No answer has been set, so the box returns 0 and the conversion stops before it touches the
    // scene. The question must have been shown all the same, which the next check makes sure of
    // before reading its text.
    ui("click 5750");
    ASSERT_FALSE(Host::MessageBoxesShown().empty());
    EXPECT_EQ(Host::fromHost(Host::MessageBoxesShown().back()).toUtf8(),
              "Velmix warning: Really convert this scatter to 3ds Max objects? Converting large number of scatter "
              "instances to geometry can slow down or freeze 3ds Max.");
    EXPECT_EQ(host->GetRootNode()->NumberOfChildren(), nodes);
    Host::SetMessageBoxAnswer(Host::IDOK);
    ui("click 5750");
    EXPECT_EQ(host->GetRootNode()->NumberOfChildren(), nodes + 12);
    // A drawing of the rollouts for a person to look at.
    Host::MSTR error;
    // Only the saving is checked; the picture goes to the test's own folder.
    EXPECT_TRUE(Host::SavePicture(Host::DrawRollupWindow(host->commandPanel()), folder / "rollouts.png", error))
        << Host::fromHost(error).toUtf8();
}

TEST_F(ScatterTest, ConversionAddsOneInstanceNodePerInstanceInOneUndoStep) {
    Scatter* scatter = scatterOnPlane(7);
    // A source turned and moved off its pivot: each copy's object transform is the instance's.
    box->SetNodeTM(0, Host::Matrix3({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {30, 0, 0}));
    // The object offset separates the node's transform from its object's transform. A conversion
    // that gave the instance's transform to the copy's node as it stands would end up one unit off
    // along the instance's z axis, which is why the loop below compares object transforms.
    box->SetObjectOffset(Host::Matrix3::Translation(Point3(0, 0, 1)));
    // Turns of up to 3 radians and scales between 1 and 2 make the transforms differ between
    // instances, so copies in the wrong order or without rotation or scale would show.
    scatter->pblock->SetValue(C::ROTATE_MAX, 0, Point3(0, 0, 3));
    scatter->pblock->SetValue(C::SCALE_MAX, 0, Point3(2, 2, 2));
    const int nodes = host->GetRootNode()->NumberOfChildren();
    const int undoSteps = Host::theHold.UndoCount();
    ASSERT_EQ(scatter->convertToGeometry(0), 7);
    EXPECT_EQ(host->GetRootNode()->NumberOfChildren(), nodes + 7);
    EXPECT_EQ(Host::theHold.UndoCount(), undoSteps + 1);
    EXPECT_EQ(Host::theHold.LastRecordName(), C::CONVERT_UNDO_NAME);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        // New nodes are added after the existing children, so copy i is found at nodes + i. This
        // also requires the conversion to go through the instances in order.
        Host::INode* copy = host->GetRootNode()->GetChildNode(nodes + i);
        // The names end in a three-digit number starting at 001. The fixed "00" works only up to
        // nine copies, so a larger count in this test needs a different way to build the name.
        EXPECT_EQ(Host::fromHost(copy->GetName()).toUtf8(), "VxScatter_convert_Box00" + std::to_string(i + 1));
        // The copy shares the source's object instead of holding a duplicate, so a later edit of
        // the box shows in every copy.
        EXPECT_EQ(copy->GetObjectRef(), box->GetObjectRef());
        const Host::Matrix3 expected = scatter->instanceTm(i);
        const Host::Matrix3 got = copy->GetObjectTM(0);
        // Rows 0 to 2 are the axes and row 3 the translation, so a failure's row number tells
        // whether rotation and scale or the position is wrong.
        for (int r = 0; r < 4; ++r) {
            EXPECT_NEAR((got.GetRow(r) - expected.GetRow(r)).Length(), 0.f, 1e-3f) << r;
        }
    }
    // As geometry: the copies' meshes hold every instance's triangles.
    int triangles = 0;
    for (int i = 0; i < 7; ++i) {
        Host::INode* copy = host->GetRootNode()->GetChildNode(nodes + i);
        bool mustDelete = false;
        Host::TriObject* tri = getTriObjectFromNode(copy, 0, mustDelete);
        ASSERT_NE(tri, nullptr);
        triangles += tri->GetMesh().getNumFaces();
        // The conversion to triangles may hand back a temporary object, which then belongs to the
        // caller, or the node's own object, which must not be deleted. The flag tells which of the
        // two it is.
        if (mustDelete) {
            tri->DeleteThis();
        }
    }
    EXPECT_EQ(triangles, 7 * 12);
    // The scatter stays; one undo takes every copy away.
    EXPECT_EQ(scatter->instanceCount(), 7);
    ASSERT_TRUE(Host::theHold.Undo());
    EXPECT_EQ(host->GetRootNode()->NumberOfChildren(), nodes);
}

TEST_F(ScatterTest, CreatedByMouseTheIconTakesTheDraggedSize) {
    host->viewport().affineTM = Host::Inverse(Host::Matrix3::Translation(Point3(0, 0, 100)));
    Host::MSTR error;
    Host::INode* made = Host::Testing::createByDragging(*host, getScatterCd(), {320, 240}, {360, 240}, error);
    ASSERT_NE(made, nullptr) << Host::fromHost(error).toUtf8();
    auto* scatter = dynamic_cast<Scatter*>(made->GetObjectRef());
    ASSERT_NE(scatter, nullptr);
    // The drag covers 40 pixels seen from a height of 100. Only a size above the default of 1 is
    // required, which shows that the drag set it, without tying the test to the viewport's scale.
    EXPECT_GT(scatter->pblock->GetFloat(C::ICON_SIZE, 0), 1.f);
    EXPECT_TRUE(made->GetNodeTM(0).GetRow(0) == Point3(1, 0, 0));
    // A click without a drag keeps the smallest size.
    made = host->createByMouse(getScatterCd(),
                               {{Host::MouseEvent::POINT, {100, 100}}, {Host::MouseEvent::POINT, {100, 100}}}, error);
    ASSERT_NE(made, nullptr) << Host::fromHost(error).toUtf8();
    // Both points of the click are the same, so the dragged size is zero and the parameter's lower
    // limit of 0.0001 takes its place, not the default of 1.
    EXPECT_FLOAT_EQ(dynamic_cast<Scatter*>(made->GetObjectRef())->pblock->GetFloat(C::ICON_SIZE, 0), 0.0001f);
}

TEST_F(ScatterTest, ViewportShowsEachPreviewCountsItAndHitsIt) {
    Scatter* scatter = scatterOnPlane(40, 40.f);
    // Hidden nodes are still scattered and still serve as surfaces. Hiding them keeps them out of
    // the saved pictures and leaves the scatter's own drawing on view.
    plane->Hide(1);
    box->Hide(1);
    Host::HostViewport& viewport = host->viewport();
    viewport.perspective = true;
    // Looking down at the plane at 45 degrees.
    const float r = std::sqrt(0.5f);
    // The rows are the view's axes and its position, and the viewport wants the way from world to
    // view, hence the inverse. The position (0, -45, 45) lies along the third axis from the
    // origin, so the view looks straight at the plane's centre.
    viewport.affineTM = Host::Inverse(Host::Matrix3({1, 0, 0}, {0, r, r}, {0, -r, r}, {0, -45, 45}));
    scatter->pblock->SetValue(C::ICON_SIZE, 0, 3.f);
    // One hundredth of the 10,000 points in a cloud gives 100 points per instance, so 40 instances
    // show 4,000 markers.
    scatter->pblock->SetValue(C::POINT_CLOUD_FRACTION, 0, 0.01f);
    auto record = [&] { return Host::Testing::redrawnPrimitivesOf(*host, scatterNode); };
    const auto count = Host::Testing::countOfKind;
    const int boxFaces = box->EvalWorldState(0).obj ? [&] {
        Host::TriObject* tri = static_cast<Host::TriObject*>(box->GetObjectRef());
        return tri->mesh.getNumFaces();
    }() : 0;
    const int boxVerts = static_cast<Host::TriObject*>(box->GetObjectRef())->mesh.getNumVerts();
    struct Case {
        int preview;
        int polylines;
        int markers;
        int meshFaces;
        int faces;
        int vertices;
        /// The graphics-window drawing: polylines (a wire box is one strip there).
        int legacyPolylines;
    };
    // The icon: three circles, the square and two glyphs (6 polylines, 100 counted vertices).
    // The render items give the wire boxes as one list of 12 segments a box.
    const Case cases[] = {
        {0, 6, 0, 0, 0, 100, 6},
        {1, 6, 40, 0, 0, 140, 6},
        {2, 6, 0, 40 * 12, 40 * 12, 100 + 40 * 8, 6},
        {3, 6 + 40 * 12, 0, 0, 0, 100 + 40 * 8, 6 + 40},
        {4, 6, 0, 40 * boxFaces, 40 * boxFaces, 100 + 40 * boxVerts, 6},
        {5, 6, 40 * 100, 0, 0, 100 + 40 * 100, 6},
    };
    // Calls the graphics-window drawing directly. The recording is cleared first, so it holds this
    // one call and nothing of the redraw before it, and the counts need no filter by node.
    auto legacy = [&] {
        Host::GraphicsWindow* gw = viewport.getGW();
        gw->clearRecording();
        scatter->Display(0, scatterNode, &viewport, 0);
        return gw->recording().primitives;
    };
    Host::IPoint2 corner(3, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preview);
        scatter->pblock->SetValue(C::PREVIZ_TYPE, 0, c.preview);
        const std::vector<Host::ViewportPrimitive> drawn = record();
        EXPECT_EQ(count(drawn, Host::ViewportPrimitive::POLYLINE), c.polylines);
        EXPECT_EQ(count(drawn, Host::ViewportPrimitive::MARKER), c.markers);
        // A face may be recorded as a mesh face or as a single triangle depending on the drawing
        // path, so the two kinds are added together.
        EXPECT_EQ(count(drawn, Host::ViewportPrimitive::MESH_FACE) + count(drawn, Host::ViewportPrimitive::TRIANGLE),
                  c.meshFaces);
        const std::vector<Host::ViewportPrimitive> drawnLegacy = legacy();
        EXPECT_EQ(count(drawnLegacy, Host::ViewportPrimitive::POLYLINE), c.legacyPolylines);
        EXPECT_EQ(count(drawnLegacy, Host::ViewportPrimitive::MARKER), c.markers);
        EXPECT_EQ(count(drawnLegacy, Host::ViewportPrimitive::MESH_FACE) +
                      count(drawnLegacy, Host::ViewportPrimitive::TRIANGLE),
                  c.meshFaces);
        int faces = 0, vertices = 0;
        ASSERT_TRUE(scatter->PolygonCount(0, faces, vertices));
        // For wire boxes this means 0 faces, since they are lines, but 100 + 40 * 8 = 420
        // vertices.
        EXPECT_EQ(faces, c.faces);
        EXPECT_EQ(vertices, c.vertices);
        // Hit at an instance (its position on screen), not in the view's corner.
        // (A wire box shows only its edges: aim at a corner of the box.)
        Point3 screen;
        // The box has side 2, so (1, 1, 1) is one of its corners and lies on its edges, while the
        // instance's origin is inside the box, where a wire box draws nothing. For the other
        // previews the origin is the place to aim at.
        const Point3 aim = c.preview == 3 ? scatter->instanceTm(0).PointTransform(Point3(1, 1, 1))
                                          : scatter->instanceTm(0).GetTrans();
        ASSERT_TRUE(viewport.getGW()->worldToScreen(aim, screen));
        Host::IPoint2 at(int(std::lround(screen.x)), int(std::lround(screen.y)));
        if (c.preview != 0) {
            EXPECT_NE(scatter->HitTest(0, scatterNode, Host::HITTYPE_POINT, 0, 0, &at, &viewport), 0);
        }
        EXPECT_EQ(scatter->HitTest(0, scatterNode, Host::HITTYPE_POINT, 0, 0, &corner, &viewport), 0);
        // The direct drawing above replaced the recording, so the viewport is redrawn to get the
        // full scene back for the picture.
        record();
        const char* out = std::getenv("VELMIX_SCATTER_VIEWPORT_PNG");
        // The variable's value is used as the beginning of a path: the preview number and .png are
        // added straight to it, so it must end in a separator if it is meant as a folder.
        const FilePath png = out ? FilePath(String::fromUtf8(std::string(out) + std::to_string(c.preview) + ".png"))
                                 : folder / ("preview" + toString(c.preview) + ".png");
        Host::MSTR error;
        EXPECT_TRUE(Host::SavePicture(Host::DrawViewport(*viewport.getGW(), viewport.getGW()->recording()), png, error))
            << Host::fromHost(error).toUtf8();
    }
    // Boxes: None is the icon alone; Dot covers the positions; Wire box the instances' boxes.
    Host::Box3 local;
    scatter->pblock->SetValue(C::PREVIZ_TYPE, 0, 0);
    scatter->GetLocalBoundBox(0, scatterNode, &viewport, local);
    EXPECT_EQ(local.pmin, Point3(-3, -3, 0));
    EXPECT_EQ(local.pmax, Point3(3, 3, 3));
    scatter->pblock->SetValue(C::PREVIZ_TYPE, 0, 1);
    // The box depends on the preview type stored in the block, so the type is set before each
    // call. Dots cover only the positions, which lie at z = 0 with x up to 20. The wire boxes add
    // half the box's side, which brings the top to 1.
    Host::Box3 dots = scatter->instancesBoundingBox(0);
    scatter->pblock->SetValue(C::PREVIZ_TYPE, 0, 3);
    Host::Box3 boxes = scatter->instancesBoundingBox(0);
    EXPECT_NEAR(dots.pmax.z, 0.f, 1e-4f);
    EXPECT_NEAR(boxes.pmax.z, 1.f, 1e-3f);
    EXPECT_LE(dots.pmax.x, 20.f);
    EXPECT_GT(boxes.pmax.x, dots.pmax.x);
    Host::Box3 world;
    scatter->GetWorldBoundBox(0, scatterNode, &viewport, world);
    // The world box has to hold both the instances and the icon. The icon of size 3 reaches z = 3,
    // higher than the instances' boxes.
    EXPECT_LE(world.pmin.x, boxes.pmin.x);
    EXPECT_GE(world.pmax.z, 3.f);
    // Displayed 0 % shows and counts no instance; changing it does not regenerate.
    const int generations = scatter->generationCount();
    scatter->pblock->SetValue(C::DISPLAYED_FRACTION, 0, 0.f);
    EXPECT_EQ(count(record(), Host::ViewportPrimitive::POLYLINE), 6);
    int faces = 0, vertices = 0;
    scatter->PolygonCount(0, faces, vertices);
    EXPECT_EQ(vertices, 100);
    scatter->pblock->SetValue(C::DISPLAYED_FRACTION, 0, 50.f);
    scatter->PolygonCount(0, faces, vertices);
    const int half = scatter->displayedInstances().size();
    // Half of 40 would be 20, but each instance is shown or not by its own random number, so the
    // test accepts a wide band and then uses the actual number for the exact vertex count.
    EXPECT_GT(half, 5);
    EXPECT_LT(half, 35);
    EXPECT_EQ(vertices, 100 + 8 * half);
    EXPECT_EQ(scatter->generationCount(), generations);
}

TEST_F(ScatterTest, ALargeScatterDrawsAnEvenShareOfItsInstancesWithinTheViewportsBudget) {
    // 30,000 boxes (12 faces, 8 vertices) with clouds of 100 points: as dots all fit the budget,
    // as boxes a third of them does, and as full meshes or clouds they would pass it.
    constexpr int N = 30000;
    constexpr int BUDGET = Scatter::VIEWPORT_PRIMITIVE_BUDGET;
    // A box costs 12 primitives, so 120,000 / 12 = 10,000 of the 30,000 boxes are drawn.
    constexpr int BOXES = BUDGET / 12;
    Scatter* scatter = scatterOnPlane(N, 100.f);
    plane->Hide(1);
    box->Hide(1);
    scatter->pblock->SetValue(C::POINT_CLOUD_FRACTION, 0, 0.01f);
    Host::HostViewport& viewport = host->viewport();
    auto legacy = [&] {
        Host::GraphicsWindow* gw = viewport.getGW();
        gw->clearRecording();
        scatter->Display(0, scatterNode, &viewport, 0);
        return gw->recording().primitives;
    };
    const auto count = Host::Testing::countOfKind;
    const struct {
        const char* what;
        int preview;
        int markers;
        int meshFaces;
        /// Besides the icon's 6.
        int itemLines;
        int legacyLines;
        int faces;
        int vertices;
    } cases[] = {
        {"dots", 1, N, 0, 0, 0, 0, 100 + N},
        {"boxes", 2, 0, 12 * BOXES, 0, 0, 12 * BOXES, 100 + 8 * BOXES},
        // The render items give a wire box as 12 segments, the graphics window as one strip.
        {"wire boxes", 3, 0, 0, 12 * BOXES, BOXES, 0, 100 + 8 * BOXES},
        {"full meshes: a wire box per instance", 4, 0, 0, 12 * BOXES, BOXES, 0, 100 + 8 * BOXES},
        {"point clouds: a wire box per instance", 5, 0, 0, 12 * BOXES, BOXES, 0, 100 + 8 * BOXES},
    };
    // Dots cost one primitive each, so all 30,000 fit. Full meshes would need 30,000 * 12 =
    // 360,000 and clouds 30,000 * 100 = 3,000,000, so both fall back to wire boxes, which are then
    // cut to 10,000 themselves. The three last cases therefore expect the same numbers.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scatter->pblock->SetValue(C::PREVIZ_TYPE, 0, c.preview);
        const std::vector<Host::ViewportPrimitive> items = Host::Testing::redrawnPrimitivesOf(*host, scatterNode);
        EXPECT_EQ(count(items, Host::ViewportPrimitive::MARKER), c.markers);
        EXPECT_EQ(count(items, Host::ViewportPrimitive::MESH_FACE) + count(items, Host::ViewportPrimitive::TRIANGLE),
                  c.meshFaces);
        EXPECT_EQ(count(items, Host::ViewportPrimitive::POLYLINE), 6 + c.itemLines);
        const std::vector<Host::ViewportPrimitive> drawn = legacy();
        EXPECT_EQ(count(drawn, Host::ViewportPrimitive::MARKER), c.markers);
        EXPECT_EQ(count(drawn, Host::ViewportPrimitive::POLYLINE), 6 + c.legacyLines);
        int faces = 0, vertices = 0;
        ASSERT_TRUE(scatter->PolygonCount(0, faces, vertices));
        EXPECT_EQ(faces, c.faces);
        EXPECT_EQ(vertices, c.vertices);
        // The share drawn is spread over the whole plane, and the box is that of what is drawn.
        const Host::Box3 shown = scatter->instancesBoundingBox(0);
        EXPECT_LT(shown.pmin.x, -45.f);
        EXPECT_GT(shown.pmax.x, 45.f);
        EXPECT_LT(shown.pmin.y, -45.f);
        EXPECT_GT(shown.pmax.y, 45.f);
    }
    // This is the number the displayed fraction lets through, not the number drawn, so the
    // budget's cut must leave it at 30,000.
    EXPECT_EQ(scatter->displayedCount(), N);
    // A displayed share that fits the budget is drawn whole.
    scatter->pblock->SetValue(C::PREVIZ_TYPE, 0, 3);
    scatter->pblock->SetValue(C::DISPLAYED_FRACTION, 0, 20.f);
    const std::vector<Host::ViewportPrimitive> fifth = Host::Testing::redrawnPrimitivesOf(*host, scatterNode);
    const std::int64_t displayed = scatter->displayedCount();
    // A fifth of 30,000 is about 6,000, and the random choice is allowed to vary between 5,000 and
    // 7,500. Even the upper end needs only 7,500 * 12 = 90,000 primitives, below the budget, so
    // every displayed box must be drawn.
    EXPECT_GT(displayed, N / 6);
    EXPECT_LT(displayed, N / 4);
    EXPECT_EQ(count(fifth, Host::ViewportPrimitive::POLYLINE), 6 + 12 * displayed);
}

TEST_F(ScatterTest, ADependentNodeTakesTheDependencyColourOnlyInItsRenderItems) {
    Scatter* scatter = scatterOnPlane(10, 40.f);
    scatter->pblock->SetValue(C::PREVIZ_TYPE, 0, 1);
    // The packed colour keeps blue in its highest byte, so this value is pure blue and matches the
    // point (0, 0, 1) below.
    scatterNode->SetWireColor(0x00ff0000);
    scatterNode->SetDependent(1);
    const Point3 wire(0, 0, 1);
    const Point3 dependency = Host::GetColorManColor(Host::COLORMAN_SHOW_DEPENDENCIES);
    // If the two colours were equal, the checks below would pass whichever one was used, so the
    // test stops here.
    ASSERT_NE(dependency, wire);
    Host::HostViewport& viewport = host->viewport();
    host->RedrawViews(0);
    int items = 0;
    for (const Host::ViewportPrimitive& p : viewport.getGW()->recording().primitives) {
        // The redraw covers the whole scene, and the plane and the box are visible in this test,
        // so primitives of other nodes are left out.
        if (p.node == scatterNode) {
            ++items;
            EXPECT_EQ(p.colours.at(0), dependency) << int(p.kind);
        }
    }
    // The icon alone gives 6, so more than 6 means the dots were checked too, and the loop cannot
    // pass by finding nothing.
    EXPECT_GT(items, 6) << "the icon and the dots";
    Host::GraphicsWindow* gw = viewport.getGW();
    gw->clearRecording();
    scatter->Display(0, scatterNode, &viewport, 0);
    ASSERT_FALSE(gw->recording().primitives.empty());
    for (const Host::ViewportPrimitive& p : gw->recording().primitives) {
        EXPECT_EQ(p.colours.at(0), wire) << "the graphics window shows no dependents";
    }
}

} // namespace
} // namespace Velmix
