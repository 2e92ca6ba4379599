// The product's area light in the utilities plug-in: its shape meshes, mouse creation, the unit
// switch that keeps the radiance, the viewport drawing per shape (primitive counts and hit
// tests, drawn to a picture for a person to look at) and the IES states of its rollout.

#include "hostutils/Light/Light.h"

#include "base/io/FileSystem.h"
#include "host/app/HostApplication.h"
#include "host/objects/AssetEnum.h"
#include "host/objects/Lights.h"
#include "host/objects/Node.h"
#include "host/scene/AssetResolution.h"
#include "host/testing/HostTesting.h"
#include "host/ui/HostShell.h"
#include "host/ui/RenderItems.h"
#include "host/ui/UiDrawing.h"
#include "host/ui/UiScript.h"
#include "host/ui/Viewports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace Velmix {
namespace {

using namespace Host;
namespace E = LightEmission;

// Common ground for the tests below. The helpers work through node, the node of the light made
// last, and through the recording of the host's one viewport. A test with several lights keeps the
// pointers makeLight returns and must not expect node to point to an earlier one.
class LightTest : public Host::Testing::HostFixture {
public:
    // Creates the light through its class descriptor instead of a constructor, then writes shape
    // and size to the parameter block before the node exists. Width and height are raw parameters
    // whose meaning depends on the shape: a sphere takes width as its radius, a rectangle takes it
    // as a full side. Replaces node on each call.
    Light* makeLight(int shape, float width, float height, const MCHAR* name = u"Lamp") {
        auto* light = static_cast<Light*>(static_cast<Animatable*>(getLightCd()->Create(0)));
        light->pblock->SetValue(E::SHAPE, 0, shape);
        light->pblock->SetValue(E::WIDTH, 0, width);
        light->pblock->SetValue(E::HEIGHT, 0, height);
        node = host->CreateObjectNode(light, name);
        return light;
    }
    /// A view from the front and above onto the origin, 160 x 120 pixels.
    void lookFromFront() { Host::Testing::lookAt(host->viewport(), Point3(0.f, -120.f, 60.f), Point3(), 160, 120); }
    // Counts what the recording holds at this moment for the current node and one kind of
    // primitive; drawing done for other nodes is left out. A test that calls Display itself clears
    // the recording first, or the primitives of the earlier redraw would be counted with the new
    // ones.
    int count(ViewportPrimitive::Kind kind) {
        const ViewportRecording& r = host->viewport().getGW()->recording();
        return int(std::count_if(r.primitives.begin(), r.primitives.end(),
                                 [&](const ViewportPrimitive& p) { return p.node == node && p.kind == kind; }));
    }
    // Null until makeLight runs. After host->resetScene() it refers to a node of the old scene, so
    // a new light is made before node or count() is used again.
    INode* node = nullptr;
};

/// The edges of a sphere of 16 segments (32 around, 16 rings): 17 meridian pieces and 16 rings of 32.
constexpr int SPHERE_EDGES = 17 * 32 + 16 * 32;

// Compares mesh sizes with numbers worked out by hand. A sphere of 16 rings of 32 has 2 + 512 =
// 514 vertices; two caps of 32 triangles and 15 bands of 64 give 1024 faces. A disk is a centre
// and 16 rim points, a cylinder two rings of 16 without caps, hence 16 quads or 32 triangles.
TEST_F(LightTest, EveryShapeBuildsItsMeshAndBounds) {
    struct Case {
        int shape;
        // A visibleEdges of -1 means the edge count is not checked for that shape, which is so for
        // the sphere here; the viewport test counts its edges instead.
        int verts, faces, visibleEdges;
        Point3 boundsMax;
    } cases[] = {
        {E::SPHERE, 2 + 16 * 32, 2 * 16 * 32, -1, Point3(10, 10, 10)},
        {E::RECTANGLE, 4, 2, 4, Point3(10, 5, 0)},
        {E::DISK, 17, 16, 16, Point3(10, 10, 0)},
        {E::CYLINDER, 32, 32, 48, Point3(10, 10, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        // The rectangle gets 20 where the others get 10 because its width is a full side and
        // theirs a radius, so each shape reaches x = 10. Height differs too: a rectangle of height
        // 10 reaches y = 5, while a cylinder of height 10 reaches z = 10.
        Light* light = makeLight(c.shape, c.shape == E::RECTANGLE ? 20.f : 10.f, 10.f);
        const Mesh& mesh = light->shapeMesh(0);
        EXPECT_EQ(mesh.getNumVerts(), c.verts);
        EXPECT_EQ(mesh.getNumFaces(), c.faces);
        EXPECT_TRUE(mesh.isValid());
        if (c.visibleEdges >= 0) {
            int edges = 0;
            for (const Face& f : mesh.faces) {
                // Flags are counted per face, so an edge marked by both of its neighbours would
                // count twice. The expected 48 for the cylinder is 16 top, 16 bottom and 16
                // upright edges, which holds only if each upright is marked on one of its two
                // sides. The rectangle's 4 leave out its diagonal, the disk's 16 its spokes.
                edges += ((f.flags & EDGE_A) != 0) + ((f.flags & EDGE_B) != 0) + ((f.flags & EDGE_C) != 0);
            }
            EXPECT_EQ(edges, c.visibleEdges);
        }
        const Box3 bounds = light->shapeObject().getBounds();
        EXPECT_NEAR(bounds.pmax.x, c.boundsMax.x, 1e-4f);
        EXPECT_NEAR(bounds.pmax.y, c.boundsMax.y, 1e-4f);
        EXPECT_NEAR(bounds.pmax.z, c.boundsMax.z, 1e-4f);
    }
    // The cylinder's texture u runs from 0 to 15/32; the rectangle faces -z.
    Light* cylinder = makeLight(E::CYLINDER, 10.f, 10.f);
    // Map channel 1 carries the texture coordinates. With 16 columns stepping by 1/32, the last
    // one lies at 15/32, so the texture covers half of the u range rather than closing at 1.
    const MeshMap& map = cylinder->shapeMesh(0).maps[1];
    float highest = 0.f;
    for (const Point3& uv : map.tv) {
        highest = std::max(highest, uv.x);
    }
    EXPECT_FLOAT_EQ(highest, 15.f / 32.f);
    Light* rectangle = makeLight(E::RECTANGLE, 2.f, 2.f);
    const Mesh& flat = rectangle->shapeMesh(0);
    const Face& f = flat.faces[0];
    // The cross product of two edges from the first corner follows the winding of the face. A
    // negative z therefore shows that the rectangle faces down its local -z axis, the emitting
    // side that the target and the viewport tests also rely on.
    const Point3 normal = CrossProd(flat.verts[f.v[1]] - flat.verts[f.v[0]], flat.verts[f.v[2]] - flat.verts[f.v[0]]);
    EXPECT_LT(normal.z, 0.f);
    // Zero sizes never make a degenerate mesh, and the area of a 2 x 2 rectangle is 4.
    EXPECT_FLOAT_EQ(rectangle->computeEmitterArea(0, Matrix3()), 4.f);
    rectangle->pblock->SetValue(E::HEIGHT, 0, 0.f);
    // A valid mesh does not mean that there is something to light or draw: with height 0 the mesh
    // stays valid while hasSize says no. Code that needs a real area has to ask hasSize.
    EXPECT_FALSE(rectangle->hasSize(0));
    EXPECT_TRUE(rectangle->shapeMesh(0).isValid());
    // Height 0 does not matter to a sphere, whose size is its width alone, so hasSize depends on
    // the shape and not on both numbers.
    Light* sphere = makeLight(E::SPHERE, 3.f, 0.f);
    EXPECT_TRUE(sphere->hasSize(0));
}

// Drives the creation callback directly with a view that has no perspective, so the expected sizes
// are plain pixel arithmetic. The sphere's drag from (10, 10) to (13, 14) is a 3-4-5 triangle and
// gives radius 5. The rectangle's corners (10, -10) and (30, -50) give 20 x 40 with the placement
// at their middle, (20, -30).
TEST_F(LightTest, TheMouseCreatesEachShapeFromItsClicks) {
    // A view whose snapped points are the screen points in the plane (x, -y).
    class PlaneView : public HostViewport {
    public:
        // Flips y because screen y grows downwards and world y upwards: pixel (10, 10) becomes the
        // point (10, -10, 0).
        Point3 SnapPoint(IPoint2 in, IPoint2& out, Matrix3*, DWORD) override {
            out = in;
            return Point3(float(in.x), -float(in.y), 0.f);
        }
        // Stands in for the height drag of the cylinder: moving up the screen is positive. From
        // (6, 8) to (6, -12) it answers 8 - (-12) = 20, the height the last case expects.
        float GetCPDisp(const Point3&, const Point3&, IPoint2 a, IPoint2 b, BOOL) override {
            return float(a.y - b.y);
        }
    } view;
    struct Case {
        int shape;
        // One entry per mouse click, the first being the placement. The cylinder needs three, for
        // centre, radius and height; the other shapes finish on the second.
        std::vector<IPoint2> clicks;
        float width, height;
        Point3 placed;
    } cases[] = {
        {E::SPHERE, {{10, 10}, {13, 14}}, 5.f, 5.f, Point3(10, -10, 0)},
        {E::DISK, {{0, 0}, {0, 8}}, 8.f, 8.f, Point3(0, 0, 0)},
        {E::RECTANGLE, {{10, 10}, {30, 50}}, 20.f, 40.f, Point3(20, -30, 0)},
        {E::CYLINDER, {{0, 0}, {6, 8}, {6, -12}}, 10.f, 20.f, Point3(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        Light* light = makeLight(c.shape, 1.f, 1.f);
        CreateMouseCallBack* create = light->GetCreateMouseCallBack();
        ASSERT_NE(create, nullptr);
        Matrix3 mat;
        int answer = CREATE_CONTINUE;
        for (std::size_t i = 0; i < c.clicks.size(); ++i) {
            if (i > 0) {
                // A move to the coming click is sent before the click itself, as a real drag would
                // do, and must not end the creation. The first click has no move before it because
                // nothing has been placed yet.
                EXPECT_EQ(create->proc(&view, MOUSE_MOVE, int(i), 0, c.clicks[i], mat), CREATE_CONTINUE);
                if (c.shape == E::CYLINDER && i == 1) {
                    // Until the third click the height is a thousandth of the radius.
                    EXPECT_FLOAT_EQ(light->pblock->GetFloat(E::HEIGHT, 0), 0.01f);
                }
            }
            // The callback gets the running number of the click and has to answer CREATE_STOP on
            // exactly the last one; stopping earlier would leave a cylinder without its height.
            answer = create->proc(&view, MOUSE_POINT, int(i), 0, c.clicks[i], mat);
            EXPECT_EQ(answer, i + 1 == c.clicks.size() ? CREATE_STOP : CREATE_CONTINUE) << i;
        }
        EXPECT_FLOAT_EQ(light->pblock->GetFloat(E::WIDTH, 0), c.width);
        EXPECT_FLOAT_EQ(light->pblock->GetFloat(E::HEIGHT, 0), c.height);
        EXPECT_EQ(mat.GetTrans().x, c.placed.x);
        EXPECT_EQ(mat.GetTrans().y, c.placed.y);
        // An abort is answered with CREATE_ABORT even when the creation has already finished.
        EXPECT_EQ(create->proc(&view, MOUSE_ABORT, 0, 0, IPoint2{0, 0}, mat), CREATE_ABORT);
    }
}

TEST_F(LightTest, TheHostCreatesALightByMouseInTheViewport) {
    lookFromFront();
    HostViewport& view = host->viewport();
    // The inverse of a placement 200 up the z axis with unturned axes: the view looks straight
    // down on the construction plane, so a drag along the picture's x axis is a drag in that
    // plane.
    view.affineTM = Inverse(Matrix3({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 200}));
    MSTR error;
    // The press is at (80, 60), the centre of the 160 x 120 view, and the release 30 pixels to the
    // right. No shape is chosen beforehand, so this also covers the shape a new light starts with.
    INode* created = host->createByMouse(getLightCd(), {{MouseEvent::POINT, {80, 60}}, {MouseEvent::MOVE, {100, 60}},
                                                        {MouseEvent::POINT, {110, 60}}},
                                         error);
    ASSERT_NE(created, nullptr) << fromHost(error).toUtf8();
    auto* light = static_cast<Light*>(created->GetObjectRef());
    // A sphere whose radius is the drag in the construction plane; the panel showed its rollouts.
    EXPECT_GT(light->pblock->GetFloat(E::WIDTH, 0), 0.f);
    EXPECT_FLOAT_EQ(light->pblock->GetFloat(E::WIDTH, 0), light->pblock->GetFloat(E::HEIGHT, 0));
    // The two rollouts are still open after the creation and close only with endCommandPanelEdit,
    // which therefore comes before the next creation starts.
    EXPECT_EQ(host->commandPanel().GetNumPanels(), 2);
    host->endCommandPanelEdit();
    // Aborting after the first click must not hand back a half-made node.
    EXPECT_EQ(host->createByMouse(getLightCd(), {{MouseEvent::POINT, {80, 60}}, {MouseEvent::ABORT, {}}}, error),
              nullptr);
}

// Changing the units parameter rewrites the intensity in the block, so that the radiance worked
// out from both stays the same. The rewrite needs an emitter area, which the light has only after
// computeEmitterArea; until then a switch leaves the number alone. In millimetres, 1000 x 1000 is
// an emitter of 1 m2.
TEST_F(LightTest, SwitchingUnitsKeepsTheRadianceOnceTheAreaIsKnown) {
    Light* light = makeLight(E::RECTANGLE, 1000.f, 1000.f);
    IParamBlock2* block = light->pblock;
    block->SetValue(E::INTENSITY, 0, 2.f);
    // Before the light was measured, the number stays.
    block->SetValue(E::INTENSITY_UNITS, 0, int(E::LUMEN));
    EXPECT_FLOAT_EQ(block->GetFloat(E::INTENSITY, 0), 2.f);
    block->SetValue(E::INTENSITY_UNITS, 0, int(E::RADIANCE));
    light->computeEmitterArea(0, Matrix3());
    // The reference value is taken in radiance units with the measured area. The checks below go
    // through toRadiance with the same area, so they compare light output and not the stored
    // numbers, which differ from unit to unit.
    const float before = E::toRadiance(E::RADIANCE, light->emitterArea(), 2.f);
    // The units are switched in a chain without resetting the intensity, so rounding errors would
    // add up. The chain ends in radiance, where the stored number must be back at 2.
    for (const int units : {int(E::LUMEN), int(E::CANDELA), int(E::LUX), int(E::RADIANCE)}) {
        block->SetValue(E::INTENSITY_UNITS, 0, units);
        EXPECT_NEAR(E::toRadiance(units, light->emitterArea(), block->GetFloat(E::INTENSITY, 0)), before,
                    before * 1e-5f)
            << units;
    }
    EXPECT_NEAR(block->GetFloat(E::INTENSITY, 0), 2.f, 1e-5f);
    // A very large emitter (2000 m2) still converts without loss.
    block->SetValue(E::WIDTH, 0, 2e6f);
    // The area is measured again after the width has changed and before the units are switched;
    // otherwise the conversion could work with the area of the smaller rectangle.
    light->computeEmitterArea(0, Matrix3());
    block->SetValue(E::INTENSITY_UNITS, 0, int(E::LUMEN));
    EXPECT_NEAR(E::toRadiance(E::LUMEN, light->emitterArea(), block->GetFloat(E::INTENSITY, 0)), 2.f, 2e-5f);
    // Falloff follows the directionality.
    EXPECT_FLOAT_EQ(light->GetFallsize(0), 162.f);
    // The falloff angle is 18 + 144 x (1 - directionality): 162 at 0, 90 at 0.5 and 18 at 1.
    block->SetValue(E::DIRECTIONALITY, 0, 1.f);
    EXPECT_FLOAT_EQ(light->GetFallsize(0), 18.f);
    EXPECT_EQ(light->Type(), SPOT_LGT);
}

// Checks two drawing paths against the same numbers: the render items shown by RedrawViews and the
// direct call of Display. They record different kinds of primitive for the same lines, POLYLINE in
// the first and SEGMENT or MESH_EDGE in the second, so the counts are compared kind by kind.
TEST_F(LightTest, TheViewportShowsShapeAndGizmoAndHitsThem) {
    lookFromFront();
    struct Case {
        int shape;
        // The number of gizmo lines, which depends on the shape. The wireframe case keeps the 25
        // lines and 4 edges of the plain rectangle and loses just its 2 shaded faces.
        int segments;
        int edges;
        bool wireframe;
        int faces;
    } cases[] = {
        {E::SPHERE, 50, SPHERE_EDGES, false, 2 * 16 * 32},
        {E::RECTANGLE, 25, 4, false, 2},
        {E::DISK, 27, 16, false, 16},
        {E::CYLINDER, 45, 48, false, 32},
        {E::RECTANGLE, 25, 4, true, 0},
    };
    std::vector<UiPicture> pictures;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.shape) + (c.wireframe ? " wireframe" : ""));
        // Starts each case from an empty scene, so the light of the previous case can neither
        // cover the middle of the view nor be hit there.
        host->resetScene();
        Light* light = makeLight(c.shape, 20.f, 20.f);
        light->pblock->SetValue(E::INTENSITY, 0, 100.f);
        light->pblock->SetValue(E::VIEWPORT_WIREFRAME, 0, c.wireframe ? 1 : 0);
        if (c.shape == E::RECTANGLE || c.shape == E::DISK) {
            // Face the camera: the emitting side (-z) looks towards -y.
            node->SetNodeTM(0, Matrix3({1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0}));
        }
        HostViewport& view = host->viewport();
        GraphicsWindow& gw = *view.getGW();
        // The render items the viewport shows: edges and gizmo lines, and the shaded shape.
        host->RedrawViews(0);
        // Each visible edge and each gizmo line arrives as a polyline of its own, so the two
        // numbers add up: the disk gives 16 + 27 = 43.
        EXPECT_EQ(count(ViewportPrimitive::POLYLINE), c.edges + c.segments);
        EXPECT_EQ(count(ViewportPrimitive::MESH_FACE), c.faces);
        // The picture has to be drawn here, while the recording still holds the redraw; it is
        // cleared for the Display check just below.
        pictures.push_back(DrawViewport(gw, gw.recording()));
        // The graphics-window path draws the same shape and gizmo.
        gw.clearRecording();
        // Display is called directly and not by the host, so the window must be told whose
        // primitives follow. Without this they would not carry the node, and count() would not
        // find them.
        gw.setCurrentNode(node);
        EXPECT_EQ(light->Display(0, node, &view, 0), 0);
        EXPECT_EQ(count(ViewportPrimitive::SEGMENT), c.segments);
        EXPECT_EQ(count(ViewportPrimitive::MESH_FACE), c.faces);
        EXPECT_GT(count(ViewportPrimitive::MESH_EDGE), 0);
        EXPECT_FALSE(light->gizmoBounds().IsEmpty());
        // The middle of the view shows the light; a corner shows nothing.
        IPoint2 middle{80, 60};
        IPoint2 corner{2, 2};
        // The view looks at the origin, where the light stands, so (80, 60) falls on it. The
        // corner guards against a hit test that answers yes wherever it is asked.
        EXPECT_NE(light->HitTest(0, node, HITTYPE_POINT, 0, 0, &middle, &view), 0);
        EXPECT_EQ(light->HitTest(0, node, HITTYPE_POINT, 0, 0, &corner, &view), 0);
    }
    // A wireframe view shows no shaded shape.
    host->resetScene();
    makeLight(E::DISK, 20.f, 20.f);
    host->viewport().wireframe = true;
    host->RedrawViews(0);
    EXPECT_EQ(count(ViewportPrimitive::MESH_FACE), 0);
    EXPECT_EQ(count(ViewportPrimitive::POLYLINE), 16 + 27);
    // The viewport outlives resetScene, so the flag is set back by hand before the later drawings.
    host->viewport().wireframe = false;
    // Strong lights are capped at 250 x the gizmo size; size 0 draws every line with length 0.
    host->resetScene();
    Light* strong = makeLight(E::SPHERE, 10.f, 10.f);
    strong->pblock->SetValue(E::INTENSITY, 0, 999999.f);
    // Called for its effect and not for its result: it brings the shape object up to date with the
    // parameters before the object is asked for its lines directly.
    strong->shapeMesh(0);
    // The points come in pairs of start and end, so 100 points are the sphere's 50 lines. With
    // gizmo size 2 the cap is 250 x 2 = 500, far below what an intensity of 999999 would ask for.
    const std::vector<Point3> lines = strong->shapeObject().getDirectionLines(0, 2.f);
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_NEAR((lines[1] - lines[0]).Length(), 500.f, 1e-2f);
    // With size 0 both ends of a line fall on the same spot, so start and end points alike lie on
    // the sphere of radius 10.
    for (const Point3& p : strong->shapeObject().getDirectionLines(0, 0.f)) {
        EXPECT_NEAR(p.Length(), 10.f, 1e-4f);
    }
    // Too small to draw: nothing and no hit.
    host->resetScene();
    makeLight(E::RECTANGLE, 20.f, 0.f);
    host->RedrawViews(0);
    EXPECT_EQ(count(ViewportPrimitive::MESH_FACE) + count(ViewportPrimitive::SEGMENT), 0);

    // An IES light draws the web of its profile: a ring per vertical angle, 12 meridians in
    // pieces of at most 32 points.
    host->resetScene();
    Light* beam = makeLight(E::SPHERE, 10.f, 10.f);
    std::string table = "IESNA:LM-63-2002\n[TEST] web\nTILT=NONE\n1 -1 1 37 1 1 2 0.1 0.1 0\n1 1 0\n";
    std::string values;
    // Writes the angles and the candela values in one loop so that their number stays equal. From
    // 0 to 180 in steps of 5 makes 37, the count stated in the header line above; a different
    // number would not match the profile's own header.
    for (int a = 0; a <= 180; a += 5) {
        table += std::to_string(a) + (a == 180 ? "\n" : " ");
        // A beam downwards: 1300 candela at 0 degrees, falling towards 300 just before 90, and
        // nothing from 90 on.
        values += std::to_string(a < 90 ? 300.0 + 1000.0 * std::cos(a * 3.14159265 / 180.0) : 0.0) +
                  (a == 180 ? "\n" : " ");
    }
    const std::string web = (folder / String("web.ies")).str().toUtf8();
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before the parameter change makes the light look at it.
    std::ofstream(web) << table << "0\n" << values;
    beam->pblock->SetValue(E::IES_FILE, 0, toHost(String::fromUtf8(web)).c_str());
    host->RedrawViews(0);
    // There are 37 rings, one for each angle. A meridian has 37 points, more than the 32 a piece
    // may hold, so each of the 12 is split in two, giving 24. With the 1056 edges of the sphere
    // that makes 1117 polylines, and none of the straight gizmo lines remain.
    EXPECT_EQ(count(ViewportPrimitive::POLYLINE), SPHERE_EDGES + 37 + 24);
    for (const ViewportPrimitive& p : host->viewport().getGW()->recording().primitives) {
        EXPECT_LE(p.points.size(), 32u);
    }
    {
        GraphicsWindow& gw = *host->viewport().getGW();
        pictures.push_back(DrawViewport(gw, gw.recording()));
    }

    // The views side by side, for a person to look at.
    UiPicture sheet(160 * int(pictures.size()), 120, 0);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        for (int y = 0; y < 120; ++y) {
            for (int x = 0; x < 160; ++x) {
                sheet.set(int(i) * 160 + x, y, pictures[i].at(x, y));
            }
        }
    }
    MSTR error;
    const FilePath out = folder / String("light-shapes.png");
    ASSERT_TRUE(SavePicture(sheet, out, error)) << fromHost(error).toUtf8();
    EXPECT_TRUE(Io::fileExists(out));
    // The variable names a folder that receives a second copy, for looking at after the run. It is
    // optional, and the result of this copy does not decide the test.
    if (const char* keep = std::getenv("VELMIX_KEEP_PICTURES")) {
        SavePicture(sheet, FilePath(String::fromUtf8(keep)) / String("light-shapes.png"), error);
    }
}

// Works the controls as a user would and reads the parameter block back, then checks the other
// direction, that a parameter change enables or disables the controls that depend on it.
TEST_F(LightTest, TheRolloutsWriteTheParametersAndEnableWhatTheShapeUses) {
    Light* light = makeLight(E::SPHERE, 10.f, 10.f);
    host->editInCommandPanel(light);
    HostRollupWindow& panel = host->commandPanel();
    ASSERT_EQ(panel.GetNumPanels(), 2);
    EXPECT_EQ(fromHost(panel.GetPanelTitle(0)).toUtf8(), "Velmix Light");
    EXPECT_EQ(fromHost(panel.GetPanelTitle(1)).toUtf8(), "IES");
    HWND main = panel.GetPanelDlg(0);
    // Asks the window at each call, so the same lambda sees the state after each later change of
    // shape.
    const auto enabled = [&](int id) { return IsWindowEnabled(GetDlgItem(main, id)) != 0; };
    // The units list shows W/(sr.m^2), candela, lumen, lux and stores 0, 2, 1, 3.
    for (const auto& [index, stored] : {std::pair{1, 2}, std::pair{2, 1}, std::pair{3, 3}, std::pair{0, 0}}) {
        // Position in the list and stored value differ for the units: position 1 stores 2 and
        // position 2 stores 1. Treating the position as the value would swap candela and lumen.
        EXPECT_TRUE(UiSelect(main, Light::IDC_UNITS, index));
        EXPECT_EQ(light->pblock->GetInt(E::INTENSITY_UNITS, 0), stored) << index;
    }
    struct Case {
        int shape;
        // Which controls have a meaning for the shape. A sphere or cylinder shines all round and
        // has no directionality, and the two-sided box follows the same flag; a sphere and a disk
        // are sized by width alone, so their height is disabled.
        bool segments, directionality, height;
    } cases[] = {
        {E::SPHERE, true, false, false},
        {E::RECTANGLE, false, true, true},
        {E::DISK, true, true, false},
        {E::CYLINDER, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        EXPECT_TRUE(UiSelect(main, Light::IDC_SHAPE, c.shape));
        EXPECT_EQ(light->pblock->GetInt(E::SHAPE, 0), c.shape);
        // The shape object follows the list at once, without a call of shapeMesh in between.
        EXPECT_EQ(light->shapeObject().shape(), c.shape);
        EXPECT_EQ(enabled(Light::IDC_SEGMENTS_SPIN), c.segments);
        EXPECT_EQ(enabled(Light::IDC_DIRECTIONALITY_SPIN), c.directionality);
        EXPECT_EQ(enabled(Light::IDC_TWOSIDED), c.directionality);
        EXPECT_EQ(enabled(Light::IDC_HEIGHT_SPIN), c.height);
    }
    // The light is in a node, so it may be targeted; the black-body swatch only displays.
    EXPECT_TRUE(enabled(Light::IDC_TARGETED));
    EXPECT_FALSE(enabled(Light::IDC_KELVIN_SWATCH));
    EXPECT_TRUE(UiSetSpinner(main, Light::IDC_WIDTH_SPIN, 42.f));
    EXPECT_FLOAT_EQ(light->pblock->GetFloat(E::WIDTH, 0), 42.f);
    // The IES rollout names the state of the file; "Keep sharp patterns" follows "On".
    HWND ies = panel.GetPanelDlg(1);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(ies, Light::IDC_IES_SHARP)));
    // The box starts ticked, so one click turns IES off and the stored value becomes 0.
    EXPECT_TRUE(UiClick(ies, Light::IDC_IES_ON));
    EXPECT_EQ(light->pblock->GetInt(E::IES_ON, 0), 0);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(ies, Light::IDC_IES_SHARP)));
    MCHAR text[256] = {};
    GetWindowText(GetDlgItem(ies, Light::IDC_IES_INFO), text, 256);
    EXPECT_EQ(fromHost(MSTR(text)).toUtf8(), "No IES file selected.");
    host->endCommandPanelEdit();
}

// Takes one light through the states no file, missing, loaded and invalid. The label and the info
// text are read after refreshIes, which looks at the file again.
TEST_F(LightTest, TheIesRolloutNamesTheFileState) {
    Light* light = makeLight(E::SPHERE, 10.f, 10.f);
    light->refreshIes();
    EXPECT_EQ(light->iesLabel().toUtf8(), "None");
    EXPECT_EQ(light->iesInfo().toUtf8(), "No IES file selected.");
    const std::string missing = (folder / String("later.ies")).str().toUtf8();
    light->pblock->SetValue(E::IES_FILE, 0, toHost(String::fromUtf8(missing)).c_str());
    light->refreshIes();
    EXPECT_EQ(light->iesLabel().toUtf8(), "[MISSING FILE]");
    EXPECT_EQ(light->iesInfo().toUtf8(), "File \"" + missing + "\" was not found.");
    // A missing file stays pending, so a later refresh tries again. An invalid one does not, as
    // the end of this test shows; that difference keeps a broken file from being read over and
    // over.
    EXPECT_TRUE(light->iesReloadPending());
    // Picked up once it exists, with IES off too (the rollout shows it; the gizmo does not use it).
    std::ofstream(missing) << "IESNA:LM-63-2002\n[TEST] probe\nTILT=NONE\n1 -1 1 3 1 1 2 0.1 0.1 0\n1 1 0\n"
                              "0 90 180\n0\n100 50 0\n";
    light->pblock->SetValue(E::IES_ON, 0, 0);
    light->refreshIes();
    EXPECT_EQ(light->iesLabel().toUtf8(), "later.ies");
    EXPECT_TRUE(light->iesProfile());
    Light::Gizmo lines = light->buildGizmo(0);
    // The list holds end points, two for each of the sphere's 50 lines. The profile is loaded
    // here, yet with IES off the gizmo still shows the plain lines.
    EXPECT_EQ(lines.segments.size(), 100u);
    light->pblock->SetValue(E::IES_ON, 0, 1);
    // No refresh is needed in between: the profile is already held, and the switch only decides
    // which gizmo is built. Its meridians have 3 points each, so unlike the 37-point web they are
    // not split.
    Light::Gizmo web = light->buildGizmo(0);
    // Three rings of 12 points and 12 meridians.
    EXPECT_EQ(web.polylines.size(), 3u + 12u);
    EXPECT_TRUE(web.segments.empty());
    // An invalid file is said once and not read again until the file changes.
    const std::string invalid = (folder / String("bad.ies")).str().toUtf8();
    std::ofstream(invalid) << "garbage";
    light->pblock->SetValue(E::IES_FILE, 0, toHost(String::fromUtf8(invalid)).c_str());
    light->refreshIes();
    EXPECT_EQ(light->iesLabel().toUtf8(), "[INVALID FILE]");
    // The profile reader's own reason: a text without a TILT line is not a profile.
    EXPECT_EQ(light->iesInfo().toUtf8(), "File \"" + invalid + "\" is invalid: Error in IES file: missing TILT line");
    EXPECT_FALSE(light->iesReloadPending());
    EXPECT_FALSE(light->iesProfile());
}

// Runs the right-click menu of the IES button through UI scripts. A script first states the answer
// to the menu and then clicks, because the menu asks for its answer while the click is being
// handled.
TEST_F(LightTest, TheIesButtonsMenuClearsTheFileOrShowsItsFolder) {
    Light* light = makeLight(E::SPHERE, 10.f, 10.f);
    const std::string profile = (folder / String("probe.ies")).str().toUtf8();
    std::ofstream(profile) << "IESNA:LM-63-2002\n[TEST] probe\nTILT=NONE\n1 -1 1 3 1 1 2 0.1 0.1 0\n1 1 0\n"
                              "0 90 180\n0\n100 50 0\n";
    const std::string gone = (folder / String("gone.ies")).str().toUtf8();
    std::vector<std::pair<ShellRequest, std::string>> requests;
    // Takes the place of the system shell: the request is noted with its path and reported as
    // done, so no folder window opens during the test.
    SetShellHook([&](ShellRequest request, const MSTR& path) {
        requests.emplace_back(request, fromHost(path).toUtf8());
        return true;
    });
    host->editInCommandPanel(light);
    HostRollupWindow& panel = host->commandPanel();
    ASSERT_EQ(panel.GetNumPanels(), 2);
    UiScript script(panel);
    // The order matters, since scripts may choose by position: 0 is Clear and 1 is the folder
    // entry.
    const std::vector<MSTR> items{u"Clear", u"Open in folder..."};
    const struct {
        const char* script;
        std::string file;
        std::string fileAfter;
        std::vector<std::pair<ShellRequest, std::string>> expected;
        // False only for a light without a file, where the click must not bring up a menu. For a
        // file that does not exist the menu does appear, but choosing the folder entry sends no
        // request.
        bool menuShown;
    } cases[] = {
        {"menu Clear; rightclick 5142", profile, "", {}, true},
        {"menu 1; rightclick 5142", profile, profile, {{ShellRequest::SHOW_IN_FOLDER, profile}}, true},
        {"menu cancel; rightclick 5142", profile, profile, {}, true},
        {"rightclick 5142", profile, profile, {}, true},
        {"menu 1; rightclick 5142", gone, gone, {}, true},
        {"menu 0; rightclick 5142", "", "", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        requests.clear();
        light->pblock->SetValue(E::IES_FILE, 0, toHost(String::fromUtf8(c.file)).c_str());
        DoPopupMenu(nullptr, {}); // forgets the last menu's items
        MSTR error;
        EXPECT_TRUE(script.runAll(toHost(String::fromUtf8(c.script)), error)) << fromHost(error).toUtf8();
        // The parameter may hold a null string, which is read here as an empty one, so both count
        // as no file.
        EXPECT_EQ(fromHost(MSTR(light->pblock->GetStr(E::IES_FILE, 0) ? light->pblock->GetStr(E::IES_FILE, 0) : u"")).toUtf8(),
                  c.fileAfter);
        EXPECT_EQ(requests, c.expected);
        EXPECT_EQ(LastPopupMenuItems(), c.menuShown ? items : std::vector<MSTR>());
        // In the last case no menu takes the prepared answer. Dropping it here keeps it from
        // answering a menu that opens later.
        ClearPopupMenuChoice();
    }
    // Cleared, the rollout says so and the profile is gone.
    light->pblock->SetValue(E::IES_FILE, 0, toHost(String::fromUtf8(profile)).c_str());
    light->refreshIes();
    EXPECT_TRUE(light->iesProfile());
    MSTR error;
    EXPECT_TRUE(script.runAll(u"menu Clear; rightclick 5142", error)) << fromHost(error).toUtf8();
    light->refreshIes();
    EXPECT_FALSE(light->iesProfile());
    EXPECT_EQ(light->iesLabel().toUtf8(), "None");
    host->endCommandPanelEdit();
}

/// Records every asset and every accessor's asset.
class LightAssets : public AssetEnumCallback {
public:
    void RecordAsset(const AssetUser& asset) override {
        recorded.push_back(fromHost(asset.GetFileName()).toUtf8());
        types.push_back(asset.GetType());
    }
    // Notes the old name before renaming, so declared shows what the light held when it was asked.
    // With renameTo empty it just records; otherwise it sets the new file through the accessor, as
    // a path editor would, and expects that to succeed.
    void DeclareAsset(IAssetAccessor& accessor) override {
        declared.push_back(fromHost(accessor.GetAsset().GetFileName()).toUtf8());
        types.push_back(accessor.GetAssetType());
        if (!renameTo.empty()) {
            EXPECT_TRUE(accessor.SetAsset(AssetUser(renameTo, accessor.GetAssetType())));
        }
    }
    std::vector<std::string> recorded;
    std::vector<std::string> declared;
    std::vector<int> types;
    MSTR renameTo;
};

TEST_F(LightTest, TheLightNamesItsIesFileAsAPhotometricAsset) {
    const std::string found = (folder / String("found.ies")).str().toUtf8();
    // The enumeration is concerned with whether the file exists, not with what it says, so a
    // header line is enough.
    std::ofstream(found) << "IESNA:LM-63-2002\n";
    const std::string gone = (folder / String("gone.ies")).str().toUtf8();
    Light* present = makeLight(E::SPHERE, 10.f, 10.f, u"Present");
    present->pblock->SetValue(E::IES_FILE, 0, toHost(String::fromUtf8(found)).c_str());
    Light* missing = makeLight(E::SPHERE, 10.f, 10.f, u"Missing");
    missing->pblock->SetValue(E::IES_FILE, 0, toHost(String::fromUtf8(gone)).c_str());
    // Switching IES off does not take the file out of the list: this light is still expected to
    // name it in the first two cases.
    missing->pblock->SetValue(E::IES_ON, 0, 0);
    Light* none = makeLight(E::SPHERE, 10.f, 10.f, u"None");
    const struct {
        const char* what;
        DWORD flags;
        std::vector<std::string> presentFiles, missingFiles;
    } cases[] = {
        {"every file a render needs", FILE_ENUM_ALL, {found}, {gone}},
        {"missing files only", FILE_ENUM_ALL | FILE_ENUM_MISSING_ONLY, {}, {gone}},
        {"viewport files only", FILE_ENUM_VP, {}, {}},
    };
    for (const auto& c : cases) {
        LightAssets presentAssets, missingAssets, noAssets;
        EnumerateAssets(*present, presentAssets, c.flags);
        EnumerateAssets(*missing, missingAssets, c.flags);
        EnumerateAssets(*none, noAssets, c.flags);
        EXPECT_EQ(presentAssets.recorded, c.presentFiles) << c.what;
        EXPECT_EQ(missingAssets.recorded, c.missingFiles) << c.what;
        EXPECT_TRUE(noAssets.recorded.empty()) << c.what;
        for (int type : presentAssets.types) {
            EXPECT_EQ(type, kPhotometricAsset) << c.what;
        }
        // The same light is enumerated once per case, so a mark left behind by one pass would
        // still be there for the next.
        EXPECT_FALSE(present->TestAFlag(A_WORK1)) << c.what << ": the marks are cleared";
    }
    // A file-path editor renames through the accessor; the light reads the new file.
    LightAssets editor;
    editor.renameTo = toHost(String::fromUtf8(found));
    // With the accessor flag the light answers through DeclareAsset instead of RecordAsset, which
    // is why recorded stays empty and declared holds the old path.
    EnumerateAssets(*missing, editor, FILE_ENUM_RENDER | FILE_ENUM_ACCESSOR_INTERFACE);
    EXPECT_EQ(editor.declared, std::vector<std::string>{gone});
    EXPECT_TRUE(editor.recorded.empty());
    EXPECT_EQ(fromHost(MSTR(missing->pblock->GetStr(E::IES_FILE, 0))).toUtf8(), found);
}

// Ticking the parameter creates a target node and turns the light's node into a look-at; unticking
// undoes both without moving the light. The distance travels both ways: it places the target at
// first and is read back from the target's position when that goes.
TEST_F(LightTest, TargetedMakesAYellowTargetAlongMinusZAndUntickingRemovesIt) {
    Light* light = makeLight(E::RECTANGLE, 20.f, 10.f, u"Lamp");
    IParamBlock2* block = light->pblock;
    // The light stands at (10, 20, 30), turned so that its -z looks along world +x.
    const Matrix3 placed(Point3(0, 1, 0), Point3(0, 0, 1), Point3(-1, 0, 0), Point3(10, 20, 30));
    node->SetNodeTM(0, placed);
    // The distance is set before the tick, because the tick places the target by it: 50 along
    // world +x from (10, 20, 30) is (60, 20, 30).
    block->SetValue(E::TARGET_DISTANCE, 0, 50.f);
    block->SetValue(E::TARGETED, 0, 1);
    INode* target = host->GetINodeByName(u"Lamp.Target");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(node->GetTarget(), target);
    EXPECT_TRUE(target->IsTarget());
    ASSERT_NE(target->GetObjectRef(), nullptr);
    EXPECT_EQ(target->GetObjectRef()->ClassID(), TARGET_CID);
    // Windows colours are stored as 0x00bbggrr, so 0x0000ffff is full green and full red, which is
    // yellow.
    EXPECT_EQ(target->GetWireColor(), DWORD(0x0000ffff));
    const Point3 at = target->GetNodeTM(0).GetTrans();
    EXPECT_NEAR((at - Point3(60, 20, 30)).Length(), 0.f, 1e-4f);
    // The look-at keeps the light where it was, its -z on the target.
    const Matrix3 looking = node->GetNodeTM(0);
    EXPECT_NEAR((looking.GetTrans() - Point3(10, 20, 30)).Length(), 0.f, 1e-4f);
    // Row 2 is the light's local z axis in world space. It must point away from the target, at
    // (-1, 0, 0), since the light shines along -z; normalising leaves any scale out of the
    // comparison.
    EXPECT_NEAR((Normalize(looking.GetRow(2)) - Point3(-1, 0, 0)).Length(), 0.f, 1e-4f);
    // The local box reaches the target; a second tick makes no second target.
    Box3 box;
    light->GetLocalBoundBox(0, node, &host->viewport(), box);
    EXPECT_NEAR(box.pmin.z, -50.f, 1e-3f);
    block->SetValue(E::TARGETED, 0, 1);
    int targets = 0;
    for (int i = 0; i < host->GetRootNode()->NumberOfChildren(); ++i) {
        // Targets sit directly under the root node, so counting the root's children is enough to
        // find a second one.
        targets += host->GetRootNode()->GetChildNode(i)->IsTarget() ? 1 : 0;
    }
    EXPECT_EQ(targets, 1);

    // Moving the target 30 further and unticking: the target goes, the light keeps its
    // placement and remembers the distance.
    target->SetNodeTM(0, Matrix3::Translation(Point3(90, 20, 30)));
    block->SetValue(E::TARGETED, 0, 0);
    EXPECT_EQ(host->GetINodeByName(u"Lamp.Target"), nullptr);
    EXPECT_EQ(node->GetTarget(), nullptr);
    // The light stands at x = 10 and the target was moved to x = 90, so the remembered distance is
    // 80. The target node is gone by now, and its pointer must not be used below.
    EXPECT_NEAR(block->GetFloat(E::TARGET_DISTANCE, 0), 80.f, 1e-3f);
    const Matrix3 kept = node->GetNodeTM(0);
    EXPECT_NEAR((kept.GetTrans() - Point3(10, 20, 30)).Length(), 0.f, 1e-4f);
    EXPECT_NEAR((Normalize(kept.GetRow(2)) - Point3(-1, 0, 0)).Length(), 0.f, 1e-4f);
}

TEST_F(LightTest, ATargetedLightDrawsAndHitsItsTargetLine) {
    Light* light = makeLight(E::DISK, 10.f, 10.f);
    // Gizmo size 0 shrinks the direction lines to points, so they do not get in the way of the hit
    // tests on the target line.
    light->pblock->SetValue(E::GIZMO_SIZE, 0, 0.f);
    lookFromFront();
    GraphicsWindow* gw = host->viewport().getGW();
    // Recognises the target line by its form and colour: a polyline of two points in a single
    // colour. The colour is compared with a small tolerance because it went through a division by
    // 255.
    const auto targetLines = [&] {
        int lines = 0;
        for (const ViewportPrimitive& p : gw->recording().primitives) {
            lines += p.kind == ViewportPrimitive::POLYLINE && p.points.size() == 2 &&
                     p.colours.size() == 1 && (p.colours[0] - Point3(76.f, 180.f, 252.f) * (1.f / 255.f)).Length() < 1e-5f;
        }
        return lines;
    };
    host->RedrawViews(0);
    EXPECT_EQ(targetLines(), 0);
    light->pblock->SetValue(E::TARGET_DISTANCE, 0, 40.f);
    light->pblock->SetValue(E::TARGETED, 0, 1);
    gw->clearRecording();
    EXPECT_EQ(light->Display(0, node, &host->viewport(), 0), 0);
    EXPECT_EQ(targetLines(), 1);
    // A click on the middle of the line picks the light.
    Point3 screen;
    // The target is 40 along -z, so local z = -20 is the middle of the line, clear of both the
    // disk and the target itself.
    const Point3 middle = node->GetNodeTM(0).PointTransform(Point3(0.f, 0.f, -20.f));
    ASSERT_TRUE(gw->worldToScreen(middle, screen));
    IPoint2 p(int(std::lround(screen.x)), int(std::lround(screen.y)));
    EXPECT_NE(light->HitTest(0, node, HITTYPE_POINT, 0, 0, &p, &host->viewport()), 0);
    // ... together with its target; a click on the light itself picks the light alone.
    EXPECT_EQ(node->GetTargetNodePair(), 1);
    INode* target = node->GetTarget();
    ASSERT_NE(target, nullptr);
    INodeTab picked = host->selectAt(p);
    ASSERT_EQ(picked.Count(), 2);
    EXPECT_EQ(picked[0], node);
    EXPECT_EQ(picked[1], target);
    EXPECT_TRUE(node->Selected() && target->Selected());
    ASSERT_TRUE(gw->worldToScreen(node->GetNodeTM(0).GetTrans(), screen));
    picked = host->selectAt(IPoint2(int(std::lround(screen.x)), int(std::lround(screen.y))));
    ASSERT_EQ(picked.Count(), 1);
    EXPECT_EQ(picked[0], node);
    EXPECT_EQ(node->GetTargetNodePair(), 0);
    EXPECT_FALSE(target->Selected());
    // A click on nothing also clears the earlier selection.
    EXPECT_EQ(host->selectAt(IPoint2(2, 2)).Count(), 0);
    EXPECT_FALSE(node->Selected());

    // Among render items the target line marks the pair when the viewport reports it hit, and
    // the next realisation clears the mark.
    auto* display = dynamic_cast<IObjectDisplay2*>(light->GetInterface(IOBJECT_DISPLAY2_INTERFACE_ID));
    ASSERT_NE(display, nullptr);
    UpdateDisplayContext context;
    UpdateNodeContext nodeContext{node};
    RenderItemContainer items;
    // The item with index 2 is read below as the target line, so the order in which the light adds
    // its items is part of what is tested; the size check comes first to keep that access in
    // range.
    ASSERT_TRUE(display->UpdatePerNodeItems(context, nodeContext, items));
    ASSERT_GE(items.GetNumberOfRenderItems(), 3u);
    ICustomRenderItem* line = items.GetRenderItem(2).Get();
    DrawContext draw{node, 0};
    line->HitTest(draw);
    EXPECT_EQ(node->GetTargetNodePair(), 1);
    line->Realize(draw);
    EXPECT_EQ(node->GetTargetNodePair(), 0);
    // The item holds one line, the one to the target, and not the gizmo.
    EXPECT_EQ(static_cast<SplineRenderItem*>(line)->NumLines(), 1u);
}

// The tick is stored in the parameter block and is copied and saved with it, while the target is a
// node of the scene. Copying or loading the stored tick must therefore not act like a user ticking
// the box.
TEST_F(LightTest, ACloneOfATargetedLightHasNoTargetOfItsOwnAndLoadingMakesNone) {
    // The scene file needs the light's class listed.
    struct Listed {
        // Listed for the length of the test. The destructor removes the class again even if one of
        // the fatal checks leaves the test early.
        Listed() { GetClassDirectory().AddClass(static_cast<ClassDesc2*>(getLightCd()), u"light-test"); }
        ~Listed() { GetClassDirectory().RemoveModule(u"light-test"); }
    } listed;
    Light* light = makeLight(E::SPHERE, 10.f, 10.f, u"Bulb");
    light->pblock->SetValue(E::TARGETED, 0, 1);
    ASSERT_NE(host->GetINodeByName(u"Bulb.Target"), nullptr);
    RemapDir remap;
    auto* copy = static_cast<Light*>(light->Clone(remap));
    // The copy keeps the tick, yet its new node has no target: the value alone does not create
    // one.
    EXPECT_EQ(copy->pblock->GetInt(E::TARGETED, 0), 1);
    INode* copyNode = host->CreateObjectNode(copy, u"Copy");
    EXPECT_EQ(copyNode->GetTarget(), nullptr);
    EXPECT_EQ(host->GetINodeByName(u"Copy.Target"), nullptr);

    const std::string path = testing::TempDir() + "targeted-light.vxs";
    ASSERT_TRUE(host->SaveToFile(toHost(String::fromUtf8(path)).c_str())) << fromHost(host->GetLastFileError()).toUtf8();
    ASSERT_TRUE(host->LoadFromFile(toHost(String::fromUtf8(path)).c_str()));
    int targets = 0;
    for (int i = 0; i < host->GetRootNode()->NumberOfChildren(); ++i) {
        targets += host->GetRootNode()->GetChildNode(i)->IsTarget() ? 1 : 0;
    }
    // The one target comes from the file. Had loading also acted on the stored tick, there would
    // be two.
    EXPECT_EQ(targets, 1);
    // Loading replaces the scene, so the nodes are looked up again by name instead of using the
    // earlier pointers.
    INode* bulb = host->GetINodeByName(u"Bulb");
    ASSERT_NE(bulb, nullptr);
    EXPECT_EQ(bulb->GetTarget(), host->GetINodeByName(u"Bulb.Target"));
    std::remove(path.c_str());
}

TEST_F(LightTest, HostQueriesWithoutStateAnswerTheViewportStateAndTheSharedEmptyList) {
    Light* light = makeLight(E::DISK, 10.f, 10.f);
    Interval valid = FOREVER;
    LightState state;
    // The state is evaluated first and serves as the reference; the getters must agree with it
    // whatever the setters were given.
    ASSERT_EQ(light->EvalLightState(0, valid, &state), REF_SUCCEED);
    // Attenuation: what the viewport's state says, and nothing set sticks.
    const std::pair<int, float> ranges[] = {{ATTEN1_START, state.nearAttenStart},
                                            {ATTEN1_END, state.nearAttenEnd},
                                            {ATTEN_START, state.attenStart},
                                            {ATTEN_END, state.attenEnd}};
    for (const auto& [which, expected] : ranges) {
        // Writes a value that would show up if it were kept, then expects the answer of the state
        // all the same.
        light->SetAtten(0, which, 7.f);
        EXPECT_EQ(light->GetAtten(0, which), expected) << which;
    }
    // These calls are accepted without effect. The light has no such settings, so the getters
    // below answer fixed values, not the numbers passed here.
    light->SetUseAtten(1);
    light->SetAttenDisplay(1);
    light->SetMapBias(0, 3.f);
    light->SetMapSize(0, 512);
    light->SetProjector(1);
    light->SetConeDisplay(1);
    light->SetAbsMapBias(1);
    EXPECT_EQ(light->GetUseAtten(), state.useAtten);
    EXPECT_EQ(light->GetUseAttenNear(), state.useNearAtten);
    EXPECT_EQ(light->GetAttenDisplay(), 0);
    EXPECT_EQ(light->GetMapBias(0), 0.f);
    EXPECT_EQ(light->GetMapRange(0), 0.f);
    EXPECT_EQ(light->GetMapSize(0), 0);
    EXPECT_EQ(light->GetRayBias(0), 0.f);
    EXPECT_EQ(light->GetAbsMapBias(), 0);
    EXPECT_EQ(light->GetProjector(), 0);
    EXPECT_EQ(light->GetConeDisplay(), 0);
    EXPECT_EQ(light->GetShadowMethod(), 0);
    EXPECT_EQ(light->GetShadowType(), 1);
    // Colour and intensity setters write the block.
    light->SetRGBColor(0, Point3(0.25f, 0.5f, 1.f));
    light->SetIntensity(0, 12.f);
    EXPECT_EQ(light->pblock->GetPoint3(E::COLOR, 0), Point3(0.25f, 0.5f, 1.f));
    EXPECT_EQ(light->pblock->GetFloat(E::INTENSITY, 0), 12.f);
    // One empty list for every light, excluding nothing from light and shadows, whatever a
    // caller did to it.
    Light* other = makeLight(E::SPHERE, 10.f, 10.f, u"Other");
    ExclList& list = light->GetExclusionList();
    EXPECT_EQ(&list, &other->GetExclusionList());
    // The getter hands out a reference that can be changed, so a caller could alter what the other
    // lights see. The node and the include flag added here must be gone at the next request.
    list.Append(node);
    list.SetFlag(NT_INCLUDE);
    ExclList wanted;
    wanted.Append(node);
    // Setting a list has no effect either: the shared list stays empty.
    light->SetExclusionList(wanted);
    const ExclList& again = other->GetExclusionList();
    EXPECT_EQ(again.Count(), 0);
    EXPECT_EQ(again.Flags(), NT_AFFECT_ILLUM | NT_AFFECT_SHADOWCAST);
    EXPECT_EQ(light->Include(), 0);
}

TEST_F(LightTest, TheLightStateAndDisplayColourForTheViewport) {
    Light* light = makeLight(E::RECTANGLE, 100.f, 100.f);
    IParamBlock2* block = light->pblock;
    block->SetValue(E::COLOR, 0, Color(0.25f, 0.5f, 1.f));
    block->SetValue(E::DIRECTIONALITY, 0, 0.5f);
    light->computeEmitterArea(0, Matrix3());
    struct Case {
        bool gamma;
        float displayGamma;
    };
    // The gamma manager is global, so its settings are remembered here and put back after the
    // loop; other tests would otherwise run with the last case's values.
    const bool wasOn = gammaMgr.IsEnabled();
    const float was = gammaMgr.GetDisplayGamma();
    for (const Case c : {Case{false, 2.2f}, Case{true, 2.2f}, Case{true, 1.8f}}) {
        SCOPED_TRACE(c.displayGamma);
        gammaMgr.Enable(c.gamma);
        gammaMgr.SetDisplayGamma(c.displayGamma);
        Interval valid = FOREVER;
        const Point3 colour = light->GetRGBColor(0, valid);
        const float k = c.gamma ? 1.f / c.displayGamma : 1.f;
        EXPECT_NEAR(colour.x, std::pow(0.25f, k), 2e-4f);
        EXPECT_NEAR(colour.y, std::pow(0.5f, k), 2e-4f);
        EXPECT_NEAR(colour.z, 1.f, 2e-4f);
        LightState state;
        // A bit set beforehand by the caller: the light must add its own bit 0x20 and keep this
        // one, which gives 288 and not 32.
        state.extra = 256;
        ASSERT_EQ(light->EvalLightState(0, valid, &state), REF_SUCCEED);
        EXPECT_EQ(state.type, SPOT_LGT);
        EXPECT_EQ(state.shape, RECT_LIGHT);
        EXPECT_NEAR(state.color.r, colour.x, 1e-6f);
        EXPECT_FLOAT_EQ(state.hotsize, 0.5f);
        // At directionality 0.5 this is 18 + 72 = 90 degrees, while the hot spot passes the
        // directionality on unchanged.
        EXPECT_FLOAT_EQ(state.fallsize, 18.f + 144.f * 0.5f);
        EXPECT_FLOAT_EQ(state.intens, light->GetIntensity(0, valid));
        EXPECT_GT(state.intens, 0.f);
        EXPECT_TRUE(state.on && state.shadow && state.affectDiffuse && state.affectSpecular);
        EXPECT_FALSE(state.overshoot || state.ambientOnly || state.useNearAtten || state.useAtten);
        EXPECT_FLOAT_EQ(state.nearAttenEnd, 100.f);
        EXPECT_FLOAT_EQ(state.attenStart, 100.f);
        EXPECT_FLOAT_EQ(state.attenEnd, 200.f);
        EXPECT_EQ(state.extra, DWORD(256 | 0x20));
    }
    gammaMgr.Enable(wasOn);
    gammaMgr.SetDisplayGamma(was);
    // Spheres and cylinders are omni lights with a circular shape; off means no intensity.
    block->SetValue(E::SHAPE, 0, int(E::SPHERE));
    block->SetValue(E::ON, 0, 0);
    block->SetValue(E::VISIBLE_REFL, 0, 0);
    LightState state;
    Interval valid = FOREVER;
    ASSERT_EQ(light->EvalLightState(0, valid, &state), REF_SUCCEED);
    EXPECT_EQ(state.type, OMNI_LGT);
    EXPECT_EQ(state.shape, CIRCLE_LIGHT);
    EXPECT_FALSE(state.on);
    // Being off is shown twice, by the on flag and by an intensity of 0, so a reader of either
    // sees a dark light.
    EXPECT_EQ(state.intens, 0.f);
    EXPECT_FALSE(state.affectSpecular);
    EXPECT_EQ(state.extra, DWORD(0));
}

} // namespace
} // namespace Velmix
