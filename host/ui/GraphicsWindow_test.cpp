// The graphics window's recording and hit tests, the viewport's drawing of a scene (objects'
// Display, render items, modifiers' gizmos), and mouse creation and pick modes driven by
// scripted events.

#include "host/ui/GraphicsWindow.h"

#include "host/objects/Primitives.h"
#include "host/testing/HostTesting.h"
#include "host/ui/CommandPanel.h"
#include "host/ui/RenderItems.h"
#include "host/ui/Viewports.h"

#include <cmath>

namespace Velmix::Host::Testing {
namespace {

// In radians, as setView expects. Half of it has a tangent of 1, so a 640 pixel wide window gets a
// focal length of 320 pixels.
constexpr float HALF_PI = 1.5707963f;

/// A camera 100 units above the origin looking down (-z), a 90 degree view of 640 x 480.
Matrix3 cameraAbove() { return Matrix3::Translation(Point3(0.f, 0.f, 100.f)); }

// cameraAbove places the camera in the world, while setView wants world to view, hence the
// inverse. The orthographic width of 0 plays no part in a perspective view.
void lookDown(GraphicsWindow& gw) { gw.setView(Inverse(cameraAbove()), true, HALF_PI, 0.f, 640, 480); }

// Compares each coordinate with an absolute tolerance. A failure is reported at these lines and
// not at the caller's.
void expectNear(const Point3& a, const Point3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-3f);
    EXPECT_NEAR(a.y, b.y, 1e-3f);
    EXPECT_NEAR(a.z, b.z, 1e-3f);
}

TEST(GraphicsWindowTest, RecordsWhatIsDrawnWithItsTransformAndColour) {
    GraphicsWindow gw;
    lookDown(gw);
    // Shifts what follows by 5 along x, which is why the expected world points start at x = 5
    // while the points passed in start at 0.
    gw.setTransform(Matrix3::Translation(Point3(5.f, 0.f, 0.f)));
    gw.setColor(LINE_COLOR, 1.f, 0.f, 0.f);
    gw.setColor(TEXT_COLOR, Point3(0.f, 1.f, 0.f));
    const Point3 line[2] = {{0, 0, 0}, {10, 0, 0}};
    // The two colours differ so that the check on the first one shows per-point colours taking
    // precedence over the red line colour.
    const Point3 perPoint[2] = {{0, 0, 1}, {1, 1, 1}};
    const Point3 at(0, 0, 10);
    const Point3 tri[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    gw.polyline(2, line, nullptr, 1, nullptr);
    gw.polyline(2, line, perPoint, 0, nullptr);
    gw.marker(&at, CIRCLE_MRKR);
    gw.text(&at, u"label");
    gw.segment(line, 1);
    gw.segment(line, 0);  // an invisible segment is not drawn
    // No corner colours, so the expected grey is the diffuse colour of the window's default
    // material.
    gw.triangle(tri, nullptr);
    struct Expected {
        ViewportPrimitive::Kind kind;
        std::vector<Point3> world;
        Point3 colour;
        bool closed;
    };
    const std::vector<Expected> expected = {
        {ViewportPrimitive::POLYLINE, {{5, 0, 0}, {15, 0, 0}}, {1, 0, 0}, true},
        {ViewportPrimitive::POLYLINE, {{5, 0, 0}, {15, 0, 0}}, {0, 0, 1}, false},
        {ViewportPrimitive::MARKER, {{5, 0, 10}}, {1, 0, 0}, false},
        {ViewportPrimitive::TEXT, {{5, 0, 10}}, {0, 1, 0}, false},
        {ViewportPrimitive::SEGMENT, {{5, 0, 0}, {15, 0, 0}}, {1, 0, 0}, false},
        {ViewportPrimitive::TRIANGLE, {{5, 0, 0}, {6, 0, 0}, {5, 1, 0}}, {0.5f, 0.5f, 0.5f}, false},
    };
    const auto& recorded = gw.recording().primitives;
    // Seven drawing calls must leave six primitives, since the invisible segment adds none. The
    // sizes have to agree before the loop indexes both lists.
    ASSERT_EQ(recorded.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(recorded[i].kind, expected[i].kind) << i;
        ASSERT_EQ(recorded[i].world.size(), expected[i].world.size()) << i;
        for (std::size_t k = 0; k < expected[i].world.size(); ++k) {
            expectNear(recorded[i].world[k], expected[i].world[k]);
        }
        // Compares the first colour only; the size check further down confirms that the second
        // polyline kept both of its colours.
        expectNear(recorded[i].colours.front(), expected[i].colour);
        EXPECT_EQ(recorded[i].closed, expected[i].closed) << i;
    }
    EXPECT_EQ(recorded[2].marker, CIRCLE_MRKR);
    EXPECT_EQ(recorded[3].text, u"label");
    EXPECT_EQ(recorded[1].colours.size(), 2u);
    // The primitive keeps the transform it was drawn with next to the world points already
    // computed from it.
    EXPECT_EQ(recorded[0].transform, Matrix3::Translation(Point3(5.f, 0.f, 0.f)));
    // Projection: the origin lies in the centre, 100 units away; a point behind the view is not on screen.
    Point3 screen;
    ASSERT_TRUE(gw.worldToScreen(Point3(0, 0, 0), screen));
    expectNear(screen, Point3(320, 240, 100));
    // This point lies 50 units in front of the camera and 50 to the side, so x = 320 + 50 / 50 *
    // 320 = 640, the right edge of the window.
    ASSERT_TRUE(gw.worldToScreen(Point3(50, 0, 50), screen));
    EXPECT_NEAR(screen.x, 320.f + 320.f, 1e-3f);
    // At z = 150 the point is 50 units above a camera that looks down.
    EXPECT_FALSE(gw.worldToScreen(Point3(0, 0, 150), screen));
}

TEST(GraphicsWindowTest, PickModeHitTestsInsteadOfRecording) {
    GraphicsWindow gw;
    lookDown(gw);
    // Projects to y = 240 from x = 160 to x = 480. A point at y = 242 is 2 pixels away and within
    // the epsilon of 4, while y = 250 is 10 away. The box starting at x = 380 holds just the right
    // end, and the one starting at x = 100 holds both.
    const Point3 line[2] = {{-50, 0, 0}, {50, 0, 0}};
    // Projects to (320, 240), (448, 240) and (320, 112). The missing case at (300, 260) is about
    // 28 pixels from the nearest corner, so the outline test cannot catch it either.
    const Point3 tri[3] = {{0, 0, 0}, {40, 0, 0}, {0, 40, 0}};
    // Projects to (224, 144), about 2.2 pixels from the tested point (225, 146).
    const Point3 dot(-30, 30, 0);
    struct Case {
        const char* what;
        int type;
        int crossing;
        std::vector<IPoint2> at;
        // Captures the window and shapes by reference; it runs in the loop below, after the pick
        // state for its case is set.
        std::function<void()> draw;
        bool hit;
    };
    // 3.2 pixels per unit: (x, y) on the plane is at (320 + 3.2 x, 240 - 3.2 y).
    const std::vector<Case> cases = {
        {"line under the point", HITTYPE_POINT, 0, {{400, 242}}, [&] { gw.polyline(2, line, nullptr, 0, nullptr); }, true},
        {"line 10 pixels off", HITTYPE_POINT, 0, {{400, 250}}, [&] { gw.polyline(2, line, nullptr, 0, nullptr); }, false},
        {"inside a triangle", HITTYPE_POINT, 0, {{340, 220}}, [&] { gw.triangle(tri, nullptr); }, true},
        {"outside a triangle", HITTYPE_POINT, 0, {{300, 260}}, [&] { gw.triangle(tri, nullptr); }, false},
        {"marker within 4 pixels", HITTYPE_POINT, 0, {{225, 146}}, [&] { gw.marker(&dot, POINT_MRKR); }, true},
        {"box crossing part of the line", HITTYPE_BOX, 1, {{380, 230}, {700, 250}}, [&] { gw.polyline(2, line, nullptr, 0, nullptr); }, true},
        {"box not holding all of it", HITTYPE_BOX, 0, {{380, 230}, {700, 250}}, [&] { gw.polyline(2, line, nullptr, 0, nullptr); }, false},
        {"box holding all of it", HITTYPE_BOX, 0, {{100, 230}, {700, 250}}, [&] { gw.polyline(2, line, nullptr, 0, nullptr); }, true},
    };
    for (const Case& c : cases) {
        HitRegion region;
        MakeHitRegion(region, c.type, c.crossing, 4, c.at.data());
        gw.setRndLimits(GW_PICK);
        gw.setHitRegion(&region);
        // Hits stay set until cleared, so without this a hit in one case would make the following
        // misses fail.
        gw.clearHitCode();
        c.draw();
        EXPECT_EQ(gw.checkHitCode() != 0, c.hit) << c.what;
        if (c.hit) {
            // The shapes lie in the plane z = 0 and the camera is at z = 100, so each hit has the
            // same depth wherever it falls.
            EXPECT_NEAR(gw.getHitDistance(), 100.f, 1e-2f) << c.what;
        }
    }
    // Holds after all cases, hits and misses alike: nothing drawn while picking reaches the
    // recording.
    EXPECT_TRUE(gw.recording().primitives.empty());
    // A mesh is selected through its faces, and through its edges in wireframe.
    Mesh box;
    BuildBoxMesh(box, 20.f);
    HitRegion region;
    const IPoint2 centre(320, 240), corner(330, 250), outside(400, 240);
    MakeHitRegion(region, HITTYPE_POINT, 0, 4, &centre);
    gw.setRndLimits(0);
    EXPECT_TRUE(box.select(&gw, gw.getMaterial(), &region, 1));
    // select returns the window's hit code without clearing it first, so an earlier hit would be
    // returned by the next call as well.
    gw.clearHitCode();
    gw.setRndLimits(GW_WIREFRAME);
    // The point is 10 pixels right of and below the centre, and epsilon drops to 2 so that no
    // projected triangle side comes close enough.
    MakeHitRegion(region, HITTYPE_POINT, 0, 2, &corner);
    EXPECT_FALSE(box.select(&gw, gw.getMaterial(), &region, 1)) << "the middle of a face is not an edge";
    gw.clearHitCode();
    MakeHitRegion(region, HITTYPE_POINT, 0, 4, &outside);
    // Back to filled faces, so this miss also covers the inside test and not just the outlines.
    gw.setRndLimits(0);
    EXPECT_FALSE(box.select(&gw, gw.getMaterial(), &region, 1));
    // select switches GW_PICK on for its own run; a value of 0 shows that the flag did not stay
    // behind.
    EXPECT_EQ(gw.getRndLimits(), 0u) << "select restores the limits";
}

/// An object that shows itself through render items: a spline cross and a marker per node.
class ItemObject : public GeomObject, public IObjectDisplay2 {
public:
    BaseInterface* GetInterface(Interface_ID id) override {
        // With several base classes the cast picks the IObjectDisplay2 part of the object. Other
        // ids go on to the base class, so its own interfaces remain reachable.
        return id == IOBJECT_DISPLAY2_INTERFACE_ID ? static_cast<IObjectDisplay2*>(this) : GeomObject::GetInterface(id);
    }
    using GeomObject::GetInterface;
    // Adds one item without a matrix and one with an absolute matrix, so that a single node shows
    // both ways of placing an item.
    bool UpdatePerNodeItems(const UpdateDisplayContext&, UpdateNodeContext&, IRenderItemContainer& target) override {
        auto lines = std::make_shared<SplineRenderItem>();
        const Point3 cross[2] = {{-1, 0, 0}, {1, 0, 0}};
        lines->AddLineStrip(cross, Color(1, 1, 0), 2, false, false);
        target.AddRenderItem(RenderItemHandle(lines));
        auto dots = std::make_shared<MarkerRenderItem>();
        dots->AddMarker(Point3(0, 0, 0), DOT_MRKR, Color(0, 1, 0));
        RenderItemHandle placed(dots);
        // An absolute matrix replaces the node's transform, so the marker stays at (0, 0, 7)
        // wherever the node is put.
        placed.SetAbsoluteMatrix(Matrix3::Translation(Point3(0, 0, 7)));
        target.AddRenderItem(placed);
        return true;
    }
};

/// A gizmo drawn by a modifier: a closed square around the node.
class SquareModifier : public Modifier {
public:
    // Sets a colour but no transform, so the square is drawn in the frame the window holds when
    // the modifier is called. Closing the four points gives one polyline and not four segments.
    int Display(TimeValue, INode*, ViewExp* vpt, int, ModContext*) override {
        const Point3 square[4] = {{-2, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, 2, 0}};
        vpt->getGW()->setColor(LINE_COLOR, 0.f, 0.f, 1.f);
        vpt->getGW()->polyline(4, square, nullptr, 1, nullptr);
        return 1;
    }
};

class ViewportTest : public HostFixture {
public:
    void SetUp() override {
        // Must come first, because the lines after it already use host.
        HostFixture::SetUp();
        HostViewport& view = host->viewport();
        // The same camera, angle and size as lookDown, so the scale of 3.2 pixels per unit at z =
        // 0 applies to these tests too.
        view.affineTM = Inverse(cameraAbove());
        view.fov = HALF_PI;
        view.width = 640;
        view.height = 480;
    }
    INode* addBox(const MCHAR* name, const Point3& at) {
        TriObject* box = CreateNewTriObject();
        BuildBoxMesh(box->mesh, 20.f);
        INode* node = host->CreateObjectNode(box, name);
        node->SetNodeTM(0, Matrix3::Translation(at));
        return node;
    }
};

TEST_F(ViewportTest, TheViewportRecordsEveryShownNodeThroughItsOwnPath) {
    INode* box = addBox(u"Box", Point3(0, 0, 0));
    INode* items = host->CreateObjectNode(new ItemObject(), u"Items");
    items->SetNodeTM(0, Matrix3::Translation(Point3(30, 0, 0)));
    // The base object is a fresh mesh that no geometry is added to, which leaves the modifier's
    // square as the primitive to look for under this node.
    IDerivedObject* stack = CreateDerivedObject(CreateNewTriObject());
    stack->AddModifier(new SquareModifier());
    INode* gizmo = host->CreateObjectNode(stack, u"Gizmo");
    INode* hidden = addBox(u"Hidden", Point3(0, 30, 0));
    hidden->Hide(1);
    host->RedrawViews(0);
    const ViewportRecording& r = host->viewport().getGW()->recording();
    // Counts by node as well as kind, because the recording holds the primitives of all nodes in
    // one list.
    auto of = [&](INode* node, ViewportPrimitive::Kind kind) {
        return std::count_if(r.primitives.begin(), r.primitives.end(),
                             [&](const ViewportPrimitive& p) { return p.node == node && p.kind == kind; });
    };
    // Six sides of two triangles each.
    EXPECT_EQ(of(box, ViewportPrimitive::MESH_FACE), 12);
    // A lower bound only: mesh rendering records edges per face, so an edge flagged in two
    // neighbouring faces counts twice and the total exceeds the box's 12 edges.
    EXPECT_GT(of(box, ViewportPrimitive::MESH_EDGE), 12);
    EXPECT_EQ(of(items, ViewportPrimitive::POLYLINE), 1);
    EXPECT_EQ(of(items, ViewportPrimitive::MARKER), 1);
    EXPECT_EQ(of(gizmo, ViewportPrimitive::POLYLINE), 1);
    EXPECT_EQ(of(hidden, ViewportPrimitive::MESH_FACE), 0);
    for (const ViewportPrimitive& p : r.primitives) {
        if (p.node == items && p.kind == ViewportPrimitive::POLYLINE) {
            // The strip starts at x = -1 and the node stands at x = 30, which gives 29.
            expectNear(p.world[0], Point3(29, 0, 0));  // under the node's transform
        }
        if (p.node == items && p.kind == ViewportPrimitive::MARKER) {
            expectNear(p.world[0], Point3(0, 0, 7));  // the decorator's own transform
        }
    }
}

// Legacy viewports (retained mode off) draw no render items: every object draws itself, and an
// object that only has render items shows nothing.
TEST_F(ViewportTest, RenderItemsShowOnlyInRetainedMode) {
    INode* box = addBox(u"Box", Point3(0, 0, 0));
    INode* items = host->CreateObjectNode(new ItemObject(), u"Items");
    IDisplayManager* manager = GetIDisplayManager();
    ASSERT_NE(manager, nullptr);
    // The display manager does not belong to this test, so its setting is kept and put back at the
    // end; otherwise the last case would leave retained mode off for whatever runs next.
    const bool retainedBefore = manager->IsRetainedModeEnabled();
    struct Case {
        bool retained;
        long itemPrimitives;
    };
    // Retained mode yields two primitives for the item object, its line strip and its marker;
    // legacy mode yields none.
    for (const Case& c : {Case{true, 2}, Case{false, 0}}) {
        SCOPED_TRACE(c.retained);
        manager->SetRetainedModeEnabled(c.retained);
        // The recording reflects the last redraw, so the mode has to be switched before this call
        // to affect the counts.
        host->RedrawViews(0);
        const ViewportRecording& r = host->viewport().getGW()->recording();
        const auto of = [&](INode* node) {
            return std::count_if(r.primitives.begin(), r.primitives.end(),
                                 [&](const ViewportPrimitive& p) { return p.node == node; });
        };
        EXPECT_EQ(of(items), c.itemPrimitives);
        // The box draws itself as a mesh and must show its 12 faces in both modes.
        EXPECT_EQ(std::count_if(r.primitives.begin(), r.primitives.end(),
                                [&](const ViewportPrimitive& p) {
                                    return p.node == box && p.kind == ViewportPrimitive::MESH_FACE;
                                }),
                  12);
    }
    manager->SetRetainedModeEnabled(retainedBefore);
}

/// A disc created by two presses: the first places it, moving sets its radius, the second ends.
class Disc : public GeomObject, public CreateMouseCallBack {
public:
    // The object is its own callback, so the test can read the radius and the messages from the
    // created object afterwards.
    CreateMouseCallBack* GetCreateMouseCallBack() override { return this; }
    int proc(ViewExp* vpt, int msg, int point, int, IPoint2 m, Matrix3& mat) override {
        // Stored before any early return, so the opening and closing messages are kept although
        // proc does nothing else with them.
        messages.push_back(msg);
        if (msg == MOUSE_ABORT) {
            return CREATE_ABORT;
        }
        if (msg != MOUSE_POINT && msg != MOUSE_MOVE) {
            return CREATE_CONTINUE;
        }
        IPoint2 snapped;
        const Point3 p = vpt->SnapPoint(m, snapped);
        // During the first point the matrix carries the placement back to the caller. From then on
        // the position is fixed and the mouse changes just the radius.
        if (point == 0) {
            mat = Matrix3::Translation(p);
            start = p;
            return CREATE_CONTINUE;
        }
        radius = (p - start).Length();
        // Moving updates the radius and keeps going; only a further press ends the creation.
        return msg == MOUSE_POINT ? CREATE_STOP : CREATE_CONTINUE;
    }
    // The centre in the same coordinates as the snapped points, kept so that later events can
    // measure from it.
    Point3 start;
    float radius = 0.f;
    std::vector<int> messages;
};

class DiscDesc : public SimpleClassDesc<Disc> {
public:
    DiscDesc() : SimpleClassDesc<Disc>(u"Disc", GEOMOBJECT_CLASS_ID, Class_ID(0x7e570020, 1)) {}
};

TEST_F(ViewportTest, MouseCreationFollowsTheScriptedEvents) {
    DiscDesc desc;
    struct Case {
        const char* what;
        std::vector<MouseEvent> events;
        bool created;
        Point3 at;
        float radius;
    };
    using E = MouseEvent;
    // 3.2 pixels per unit on the plane z = 0 under the camera.
    const std::vector<Case> cases = {
        {"press, drag, release", {{E::POINT, {352, 240}}, {E::MOVE, {368, 240}}, {E::POINT, {384, 240}}}, true, {10, 0, 0}, 10.f},
        {"aborted while dragging", {{E::POINT, {320, 240}}, {E::MOVE, {336, 240}}, {E::ABORT, {}}}, false, {}, 0.f},
        {"never finished", {{E::POINT, {320, 240}}, {E::MOVE, {336, 240}}}, false, {}, 0.f},
    };
    for (const Case& c : cases) {
        // Counted afresh for each case, since a successful creation leaves its node in the scene.
        // The aborted and unfinished cases must not add one.
        const int before = host->GetRootNode()->NumberOfChildren();
        MSTR error;
        INode* node = host->createByMouse(&desc, c.events, error);
        EXPECT_EQ(node != nullptr, c.created) << c.what;
        EXPECT_EQ(host->GetRootNode()->NumberOfChildren(), before + (c.created ? 1 : 0)) << c.what;
        if (node) {
            expectNear(node->GetNodeTM(0).GetTrans(), c.at);
            auto* disc = static_cast<Disc*>(node->GetObjectRef());
            EXPECT_NEAR(disc->radius, c.radius, 1e-3f) << c.what;
            // The host has to frame the scripted events with these two messages, which the script
            // itself does not contain.
            EXPECT_EQ(disc->messages.front(), MOUSE_INIT);
            EXPECT_EQ(disc->messages.back(), MOUSE_UNINIT);
        } else {
            EXPECT_FALSE(error.empty()) << c.what;
        }
    }
    MSTR error;
    EXPECT_EQ(host->createByMouse(&thingDesc(), {{E::POINT, {1, 1}}}, error), nullptr) << "no creation callback";
}

class NodePick : public PickModeCallback, public PickNodeCallback {
public:
    // Passes itself as the filter, so refused nodes drop out during the hit test and Pick sees the
    // closest of those accepted.
    BOOL HitTest(IObjParam*, HWND, ViewExp* vpt, IPoint2 m, int) override { return vpt->PickNode(m, this) ? 1 : 0; }
    BOOL Pick(IObjParam*, ViewExp* vpt) override {
        picked = vpt->GetClosestHit();
        // A nonzero result tells the host that the pick is complete, and the test below expects
        // the mode to end with it.
        return 1;
    }
    void EnterMode(IObjParam*) override { ++entered; }
    void ExitMode(IObjParam*) override { ++left; }
    PickNodeCallback* GetFilter() override { return this; }
    // While refused is null every node is accepted.
    BOOL Filter(INode* node) override { return node != refused; }
    INode* picked = nullptr;
    INode* refused = nullptr;
    int entered = 0;
    int left = 0;
};

TEST_F(ViewportTest, PickModesTakeTheNearestNodeTheirFilterAccepts) {
    INode* low = addBox(u"Low", Point3(0, 0, 0));
    // Both boxes are centred under the camera, but this one is 40 units closer to it, so the same
    // click meets both and depth has to decide.
    INode* high = addBox(u"High", Point3(0, 0, 40));
    NodePick pick;
    EXPECT_FALSE(host->pickAt(IPoint2(320, 240))) << "no pick mode";
    host->SetPickMode(&pick);
    EXPECT_EQ(pick.entered, 1);
    // A click that hits nothing must leave the mode active, as the next check confirms.
    EXPECT_FALSE(host->pickAt(IPoint2(20, 20))) << "nothing there";
    EXPECT_EQ(host->GetCurPickMode(), &pick);
    EXPECT_TRUE(host->pickAt(IPoint2(320, 240)));
    EXPECT_EQ(pick.picked, high) << "the nearer box";
    EXPECT_EQ(host->GetCurPickMode(), nullptr) << "the pick ended the mode";
    EXPECT_EQ(pick.left, 1);
    pick.refused = high;
    // The successful pick ended the mode, so it has to be set again. With the upper box refused,
    // the same click must reach the lower one behind it.
    host->SetPickMode(&pick);
    EXPECT_TRUE(host->pickAt(IPoint2(320, 240)));
    EXPECT_EQ(pick.picked, low);
}

} // namespace
} // namespace Velmix::Host::Testing
