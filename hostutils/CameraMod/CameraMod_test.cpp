// The camera modifier: the orthonormalisation of the focus plane's frame, the focus plane it
// draws and bounds, its rollout driven by scripted events with the enabling rules (also against
// the product renderer's exposure type), and the correction of blocks saved by older versions.

#include "hostutils/CameraMod/CameraMod.h"

#include "host/app/Renderer.h"
#include "host/objects/BlockClass.h"
#include "host/objects/HostText.h"
#include "host/testing/HostTesting.h"
#include "host/ui/GraphicsWindow.h"
#include "host/ui/UiScript.h"
#include "host/ui/Viewports.h"

#include <cmath>
#include <string>
#include <vector>

namespace Velmix {
namespace {

using namespace CameraModUi;

// Rows are the images of the x, y and z axes, matching the row layout that orthonormalizeMatrix
// takes. Each row has unit length and is perpendicular to the others, so the result serves both as
// input and as expected output.
std::array<Host::Point3, 3> rotation(float angle, float tilt) {
    const float c = std::cos(angle), s = std::sin(angle), ct = std::cos(tilt), st = std::sin(tilt);
    // About z by angle, then about x by tilt.
    return {Host::Point3(c, s * ct, s * st), Host::Point3(-s, c * ct, c * st), Host::Point3(0.f, -st, ct)};
}

// Compares component by component and names the row on failure, so a wrong axis can be told from a
// general loss of precision.
void expectRowsNear(const std::array<Host::Point3, 3>& a, const std::array<Host::Point3, 3>& b, float tolerance) {
    for (int r = 0; r < 3; ++r) {
        EXPECT_NEAR(a[r].x, b[r].x, tolerance) << "row " << r;
        EXPECT_NEAR(a[r].y, b[r].y, tolerance) << "row " << r;
        EXPECT_NEAR(a[r].z, b[r].z, tolerance) << "row " << r;
    }
}

// Feeds matrices whose answer is known beforehand, then a sheared one for which only the
// properties of the result are checked.
TEST(CameraModMatrix, OrthonormalizationKeepsRotationsAndRemovesScaleAndShear) {
    const std::array<Host::Point3, 3> r = rotation(0.7f, -0.4f);
    // A rotation stays, a uniform or per-axis scale goes.
    expectRowsNear(orthonormalizeMatrix(r), r, 1e-5f);
    // Factors above and below 1 take different routes: 3 shrinks towards 1, while 0.25 first jumps
    // to (0.25 + 4) / 2 = 2.125 and then shrinks.
    expectRowsNear(orthonormalizeMatrix({r[0] * 3.f, r[1] * 3.f, r[2] * 3.f}), r, 1e-5f);
    expectRowsNear(orthonormalizeMatrix({r[0] * 0.25f, r[1] * 0.25f, r[2] * 0.25f}), r, 1e-5f);
    // With a diagonal input each axis converges by itself, for instance 2 to 1.25 to 1.025, so
    // unequal scales must still end at the identity.
    const std::array<Host::Point3, 3> identity = {Host::Point3(1, 0, 0), Host::Point3(0, 1, 0), Host::Point3(0, 0, 1)};
    expectRowsNear(orthonormalizeMatrix({Host::Point3(2, 0, 0), Host::Point3(0, 5, 0), Host::Point3(0, 0, 0.5f)}),
                   identity, 1e-5f);
    // A sheared matrix becomes orthonormal and keeps its handedness.
    const std::array<Host::Point3, 3> q =
        orthonormalizeMatrix({Host::Point3(1, 0.4f, 0), Host::Point3(0, 1, 0.3f), Host::Point3(0.2f, 0, 1)});
    // The nine dot products cover unit length (i equal to k) and perpendicularity (i different
    // from k).
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(Host::DotProd(q[i], q[k]), i == k ? 1.f : 0.f, 1e-5f) << i << " " << k;
        }
    }
    // A mirrored frame would pass the dot products as well; the sign of the triple product is what
    // tells the two apart.
    EXPECT_GT(Host::DotProd(Host::CrossProd(q[0], q[1]), q[2]), 0.f);
}

// Puts one modifier on one camera in a scene, and gives the tests short ways to draw, to script
// the rollout and to query its controls.
class CameraModTest : public Host::Testing::HostFixture {
public:
    void SetUp() override {
        HostFixture::SetUp();
        // Undoes the conversion in Create: the void* holds an Animatable*, so it must be cast to
        // that type before going down to CameraMod*.
        modifier = static_cast<CameraMod*>(static_cast<Host::Animatable*>(getCameraModCd()->Create(0)));
        camera = new Host::GenCamera();
        // At 90 degrees the tangent of the half angle is 1, so the plane's half width equals the
        // focus distance, which keeps the expected numbers simple.
        camera->SetFOV(0, 3.14159265f / 2.f);
        Host::IDerivedObject* derived = Host::CreateDerivedObject(camera);
        derived->AddModifier(modifier);
        node = host->CreateObjectNode(derived, u"Cam");
        // Three different offsets, so that swapped axes would show up in the world coordinates.
        node->SetNodeTM(0, Host::Matrix3::Translation(Host::Point3(10, 20, 30)));
        // The render size sets the plane's height: 1080 / 1920 = 0.5625 of its width.
        host->SetRendWidth(1920);
        host->SetRendHeight(1080);
    }
    void TearDown() override {
        // Editing ends before the scene is reset, so that the rollout is closed while the modifier
        // it edits still exists.
        host->endCommandPanelEdit();
        host->resetScene();
        HostFixture::TearDown();
    }
    Host::IParamBlock2* block() { return modifier->pblock; }
    /// The modifier's polylines when it displays in the host's viewport.
    std::vector<Host::ViewportPrimitive> drawn() {
        Host::GraphicsWindow* gw = host->viewport().getGW();
        // Drops what earlier calls drew, so the returned primitives come from this Display call
        // alone.
        gw->clearRecording();
        EXPECT_EQ(modifier->Display(0, node, &host->viewport(), 0), 1);
        return gw->recording().primitives;
    }
    // Runs one scripted event on the command panel and reports whether it was accepted. The error
    // text is dropped, so a test shows just the command through its trace.
    bool ui(const std::string& command) {
        Host::UiScript script(host->commandPanel());
        Host::MSTR error;
        return script.run(Host::toHost(String::fromUtf8(command)), error);
    }
    // Looks in the first panel, so the modifier must already be open for editing.
    bool enabled(int id) { return Host::IsWindowEnabled(Host::GetDlgItem(host->commandPanel().GetPanelDlg(0), id)) != 0; }

    // Plain pointers into the scene, with no ownership here; loading or resetting the scene leaves
    // them stale.
    CameraMod* modifier = nullptr;
    Host::GenCamera* camera = nullptr;
    Host::INode* node = nullptr;
};

// Also shows that the camera evaluated through the modifier keeps its own field of view: the
// settings live in the block and not in the camera object.
TEST_F(CameraModTest, ANewModifierHasTheBlocksDefaultsAndChangesNothingOfTheCamera) {
    EXPECT_EQ(block()->GetVersion(), CAMERA_MOD_BLOCK_VERSION);
    EXPECT_EQ(block()->GetInt(CM_TYPE_OVERRIDE, 0), 2);
    EXPECT_FLOAT_EQ(block()->GetFloat(CM_F_STOP, 0), 16.f);
    EXPECT_FLOAT_EQ(block()->GetFloat(CM_WHITE_BALANCE, 0), 6500.f);
    // 63 mm in scene units: the host's units are millimetres.
    EXPECT_FLOAT_EQ(block()->GetFloat(CM_VR_EYE_SEPARATION, 0), 63.f);
    EXPECT_EQ(block()->GetInt(CM_OVERRIDE_SIMPLE_EXPOSURE, 0), 0);
    // Evaluating the node runs the modifier, so this is the camera as the rest of the host sees
    // it.
    auto* evaluated = dynamic_cast<Host::GenCamera*>(node->EvalWorldState(0).obj);
    ASSERT_NE(evaluated, nullptr);
    EXPECT_FLOAT_EQ(evaluated->GetFOV(0), camera->GetFOV(0));
    EXPECT_EQ(modifier->ChannelsUsed(), 0x33u);
    EXPECT_EQ(modifier->InputType(), Host::defObjectClassID);
}

// Walks through the conditions of focusPlane one at a time, checking the local points, the world
// points and the bounding box against hand-computed values.
TEST_F(CameraModTest, TheFocusPlaneIsTheFrustumsSectionAtTheFocusDistance) {
    block()->SetValue(CM_USE_OVERRIDE_FOCUS, 0, 1);
    // Neither selected nor showing its cone: nothing.
    EXPECT_TRUE(drawn().empty());
    // The node is not selected, so the cone state alone has to let the plane through.
    camera->SetConeState(1);
    struct Case {
        const char* name;
        Host::Point3 scale;
    };
    // Every scale is expected to give the same plane, since the node's axes are orthonormalised
    // before use. Without that, the case scaled by 2 along x would put the world corner at 210
    // instead of 110.
    for (const Case& c : {Case{"unscaled", {1, 1, 1}}, Case{"scaled along x", {2, 1, 1}}, Case{"scaled", {3, 0.5f, 4}}}) {
        SCOPED_TRACE(c.name);
        Host::Matrix3 tm(Host::Point3(c.scale.x, 0, 0), Host::Point3(0, c.scale.y, 0), Host::Point3(0, 0, c.scale.z),
                         Host::Point3(10, 20, 30));
        node->SetNodeTM(0, tm);
        const std::vector<Host::ViewportPrimitive> primitives = drawn();
        // Checked with ASSERT because the code after it indexes the first element.
        ASSERT_EQ(primitives.size(), 1u);
        const Host::ViewportPrimitive& plane = primitives[0];
        EXPECT_TRUE(plane.closed);
        ASSERT_EQ(plane.points.size(), 4u);
        // fov 90 degrees, distance 100, 1920 x 1080: half extents 100 and 56.25.
        const Host::Point3 expected[4] = {{100, 56.25f, -100}, {100, -56.25f, -100}, {-100, -56.25f, -100}, {-100, 56.25f, -100}};
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(plane.points[k].x, expected[k].x, 1e-3f);
            EXPECT_NEAR(plane.points[k].y, expected[k].y, 1e-3f);
            EXPECT_NEAR(plane.points[k].z, expected[k].z, 1e-3f);
            // The cleaned axes are the identity here, so world points are the local ones moved by
            // (10, 20, 30).
            EXPECT_NEAR(plane.world[k].x, expected[k].x + 10.f, 1e-3f);
            EXPECT_NEAR(plane.world[k].z, expected[k].z + 30.f, 1e-3f);
        }
        EXPECT_EQ(host->viewport().getGW()->getColor(Host::LINE_COLOR), Host::Point3(0, 0, 1));
        Host::Box3 box;
        modifier->GetWorldBoundBox(0, node, &host->viewport(), box);
        // The limits follow from the half extents: -100 + 10 = -90 in x, 56.25 + 20 = 76.25 in y,
        // and -100 + 30 = -70 in z. The plane faces along z, so its lowest and highest z are
        // equal.
        EXPECT_NEAR(box.pmin.x, -90.f, 1e-3f);
        EXPECT_NEAR(box.pmax.y, 76.25f, 1e-3f);
        EXPECT_NEAR(box.pmin.z, -70.f, 1e-3f);
        EXPECT_NEAR(box.pmax.z, -70.f, 1e-3f);
    }
    // Switched off, or on an object that is not a camera: nothing drawn, the box untouched.
    block()->SetValue(CM_USE_OVERRIDE_FOCUS, 0, 0);
    EXPECT_TRUE(drawn().empty());
    block()->SetValue(CM_USE_OVERRIDE_FOCUS, 0, 1);
    Host::IDerivedObject* onBox = Host::CreateDerivedObject(Host::CreateNewTriObject());
    // A second modifier with the focus override on, so the object's type is the reason that
    // nothing is drawn.
    auto* other = static_cast<CameraMod*>(static_cast<Host::Animatable*>(getCameraModCd()->Create(0)));
    other->pblock->SetValue(CM_USE_OVERRIDE_FOCUS, 0, 1);
    onBox->AddModifier(other);
    Host::INode* boxNode = host->CreateObjectNode(onBox, u"Box");
    Host::Box3 box;
    // The box starts as a single known point; an empty box could not show whether it had been left
    // alone.
    box += Host::Point3(1, 2, 3);
    other->GetWorldBoundBox(0, boxNode, &host->viewport(), box);
    EXPECT_EQ(box.pmin, Host::Point3(1, 2, 3));
    EXPECT_EQ(box.pmax, Host::Point3(1, 2, 3));
}

// Covers the binding between control ids and parameters in both the template and the block
// definition: an id that disagrees between them makes its row fail.
TEST_F(CameraModTest, ScriptedEventsWriteTheParametersTheirControlsShow) {
    host->editInCommandPanel(modifier);
    ASSERT_EQ(host->commandPanel().GetNumPanels(), 1);
    // One event with the parameter it should change and the value expected afterwards. Some inputs
    // lie outside the range on purpose: 900 for the f-stop is stored as 50, and 0.2 for the
    // contrast as 1. The convergence buttons 1035, 1034 and 1033 store 1, 2 and 0, which is not
    // their order on screen.
    struct Case {
        const char* command;
        Host::ParamID id;
        float value;
    };
    // In order: an event may need the ones before it (the VR controls need the spherical override).
    const std::vector<Case> cases = {
        {"spinner 1001 400", CM_ISO, 400.f},
        {"spinner 1003 125", CM_SHUTTER_SPEED, 125.f},
        {"spinner 1005 2.8", CM_F_STOP, 2.8f},
        {"spinner 1005 900", CM_F_STOP, 50.f},
        {"spinner 1007 24", CM_SENSOR_WIDTH, 24.f},
        {"click 1009", CM_OVERRIDE_SIMPLE_EXPOSURE, 1.f},
        {"spinner 1010 -3.5", CM_SIMPLE_EXPOSURE, -3.5f},
        {"click 1012", CM_OVERRIDE_TONE_MAPPING, 1.f},
        {"spinner 1013 0.5", CM_HIGHLIGHT_COMPRESSION, 0.5f},
        {"spinner 1016 4000", CM_WHITE_BALANCE, 4000.f},
        {"spinner 1018 0.2", CM_CONTRAST, 1.f},
        {"click 1021", CM_USE_OVERRIDE_FOCUS, 1.f},
        {"spinner 1022 250", CM_OVERRIDE_FOCUS_DISTANCE, 250.f},
        {"click 1024", CM_USE_TYPE_OVERRIDE, 1.f},
        {"select 1025 1", CM_TYPE_OVERRIDE, 3.f},
        {"spinner 1026 7", CM_CYLINDER_HEIGHT, 7.f},
        {"select 1025 0", CM_TYPE_OVERRIDE, 2.f},
        {"click 1028", CM_VR_ENABLE, 1.f},
        {"spinner 1029 65", CM_VR_EYE_SEPARATION, 65.f},
        {"spinner 1031 -2", CM_VR_FRONT_OFFSET, -2.f},
        {"click 1035", CM_VR_CONVERGENCE_SOURCE, 1.f},
        {"spinner 1036 300", CM_VR_CONVERGENCE_DISTANCE, 300.f},
        {"click 1034", CM_VR_CONVERGENCE_SOURCE, 2.f},
        {"click 1033", CM_VR_CONVERGENCE_SOURCE, 0.f},
        {"click 1020", CM_OVERRIDE_DOF_OFF, 1.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Stops at the first refused event, because later rows build on the state that it should
        // have left.
        ASSERT_TRUE(ui(c.command));
        // The reader depends on the declared type; integers and switches are turned into floats so
        // that one table can hold all expectations.
        const int type = block()->GetParamDef(c.id).type;
        const float value = type == Host::TYPE_FLOAT || type == Host::TYPE_WORLD ? block()->GetFloat(c.id, 0)
                                                                                 : float(block()->GetInt(c.id, 0));
        EXPECT_NEAR(value, c.value, 1e-4f);
    }
    // Tested apart from the table because a colour does not fit its single float value.
    ASSERT_TRUE(ui("color 1015 0.5 0.25 1"));
    EXPECT_EQ(block()->GetColor(CM_COLOR_TINT, 0), Host::Color(0.5f, 0.25f, 1.f));
}

// Runs without a product renderer, so the ISO controls are expected to be enabled from the start
// and the exposure spinner follows its switch alone.
TEST_F(CameraModTest, ControlsAreEnabledAsTheirSwitchesSay) {
    host->editInCommandPanel(modifier);
    // The rows build on each other: clicking 1020 twice switches depth of field off and on again,
    // and the last click on 1024 takes the type override away, which must disable the VR controls
    // although the VR switch itself is still set.
    struct Case {
        const char* command;
        std::vector<int> on;
        std::vector<int> off;
    };
    // Each row: an event, then controls that must be enabled and disabled after it.
    const std::vector<Case> cases = {
        {"", {ISO_EDIT, OVERRIDE_FOCUS, USE_TYPE_OVERRIDE, OVERRIDE_TONE_MAPPING},
         {EXPOSURE_EDIT, HIGHLIGHT_EDIT, TINT, WHITE_BALANCE_SPIN, CONTRAST_EDIT, FOCUS_EDIT, TYPE_LIST, CYLINDER_EDIT,
          VR_ENABLE, EYE_SEPARATION_EDIT, CONVERGE_AT, CONVERGENCE_EDIT}},
        {"click 1012", {HIGHLIGHT_EDIT, TINT, WHITE_BALANCE_SPIN, CONTRAST_EDIT}, {}},
        {"click 1009", {EXPOSURE_EDIT, EXPOSURE_SPIN}, {}},
        {"click 1021", {FOCUS_EDIT, FOCUS_SPIN}, {}},
        {"click 1020", {}, {OVERRIDE_FOCUS, FOCUS_EDIT}},
        {"click 1020", {OVERRIDE_FOCUS, FOCUS_EDIT}, {}},
        {"click 1024", {TYPE_LIST, VR_ENABLE}, {CYLINDER_EDIT, EYE_SEPARATION_EDIT}},
        {"select 1025 1", {CYLINDER_EDIT, CYLINDER_SPIN}, {VR_ENABLE}},
        {"select 1025 0", {VR_ENABLE}, {CYLINDER_EDIT}},
        {"click 1028", {EYE_SEPARATION_EDIT, FRONT_OFFSET_SPIN, CONVERGE_OFF, CONVERGE_FOCAL, CONVERGE_AT}, {CONVERGENCE_EDIT}},
        {"click 1035", {CONVERGENCE_EDIT, CONVERGENCE_SPIN}, {}},
        {"click 1034", {}, {CONVERGENCE_EDIT}},
        {"click 1024", {}, {TYPE_LIST, VR_ENABLE, EYE_SEPARATION_EDIT, CONVERGE_AT}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // An empty command checks the rollout as it first appears, before any event.
        if (*c.command) {
            ASSERT_TRUE(ui(c.command));
        }
        for (int id : c.on) {
            EXPECT_TRUE(enabled(id)) << id;
        }
        for (int id : c.off) {
            EXPECT_FALSE(enabled(id)) << id;
        }
    }
    // A disabled control refuses the user.
    EXPECT_FALSE(ui("spinner 1026 9"));
}

/// A renderer of the product's class id with the exposure-type parameter.
class ProductRenderer : public Host::WithParamBlock<Host::Renderer> {
public:
    ProductRenderer();
    Host::Class_ID ClassID() override { return Contract::RENDERER_CLASS_ID; }
    void GetClassName(Host::MSTR& name) override { name = u"ProductRenderer"; }
    int Open(Host::INode*, Host::INode*, Host::ViewParams*, Host::RendParams&, Host::HWND, void*, int,
             Host::RendProgressCallback*) override {
        return 1;
    }
    int Render(Host::TimeValue, Host::Bitmap*, Host::FrameRendParams&, Host::HWND, Host::RendProgressCallback*,
               Host::ViewParams*) override {
        return 1;
    }
    void Close(Host::HWND, Host::RendProgressCallback*) override {}
};

// Function-local statics are built on first use, which puts the class description in place before
// the first renderer asks for its block.
Host::ClassDesc2& productRendererDesc() {
    static Host::SimpleClassDesc<ProductRenderer> desc(u"ProductRenderer", Host::RENDERER_CLASS_ID,
                                                       Contract::RENDERER_CLASS_ID);
    static Host::ParamBlockDesc2 block(0, u"renderer", u"", &desc, Host::P_AUTO_CONSTRUCT, 0, 0);
    // Initialising a static runs the lambda once, so the parameter is added a single time however
    // often the function is called. The statics need no capture.
    static const bool declared = [] {
        block.AddParam(Host::MakeParam(Contract::RENDERER_EXPOSURE_TYPE_PARAM, u"exposureType", Host::TYPE_INT));
        return true;
    }();
    (void)declared;
    return desc;
}

// Defined down here because it needs the description above, which itself is a template over this
// class.
ProductRenderer::ProductRenderer() { productRendererDesc().MakeAutoParamBlocks(this); }

// Switches exposure type and override behind the open rollout's back and expects the controls to
// follow, which works because the rules read both anew at each paint.
TEST_F(CameraModTest, TheExposureControlsFollowTheProductRenderersExposureType) {
    auto* renderer = new ProductRenderer();
    host->AssignCurRenderer(renderer);
    host->editInCommandPanel(modifier);
    struct Case {
        int exposureType;
        bool overrideOn;
        bool iso, overrideExposure, exposure;
    };
    for (const Case& c : {Case{0, false, false, true, false}, Case{0, true, false, true, true},
                          Case{1, true, true, false, false}, Case{1, false, true, false, false}}) {
        // Packs both inputs into one number for the failure message: 11 is type 1 with the
        // override on.
        SCOPED_TRACE(c.exposureType * 10 + c.overrideOn);
        renderer->pblock->SetValue(Contract::RENDERER_EXPOSURE_TYPE_PARAM, 0, c.exposureType);
        block()->SetValue(CM_OVERRIDE_SIMPLE_EXPOSURE, 0, c.overrideOn ? 1 : 0);
        // The enabling rules run on paint, so the dialog has to settle before the controls are
        // read.
        Host::UiSettle(host->commandPanel().GetPanelDlg(0));
        EXPECT_EQ(enabled(ISO_EDIT), c.iso);
        EXPECT_EQ(enabled(ISO_SPIN), c.iso);
        EXPECT_EQ(enabled(OVERRIDE_EXPOSURE), c.overrideExposure);
        EXPECT_EQ(enabled(EXPOSURE_EDIT), c.exposure);
    }
    // Another renderer: ISO enabled, the override's check box left as it was.
    host->assignRendererByName(u"Background Renderer");
    // The last case left the override off, so it is set again here to show that the EV spinner now
    // follows the switch alone.
    block()->SetValue(CM_OVERRIDE_SIMPLE_EXPOSURE, 0, 1);
    Host::UiSettle(host->commandPanel().GetPanelDlg(0));
    EXPECT_TRUE(enabled(ISO_EDIT));
    // Still disabled from the last case with type 1: for another renderer the rules do not touch
    // this box.
    EXPECT_FALSE(enabled(OVERRIDE_EXPOSURE));
    EXPECT_TRUE(enabled(EXPOSURE_EDIT));
}

// Saves the same scene under different block versions and loads it back, testing both ends of the
// accepted range from either side.
TEST_F(CameraModTest, BlocksOfOlderVersionsOverrideTheSimpleExposureOnceAfterLoading) {
    // Loading has to create the modifier from its class id, so the class must be in the directory
    // first.
    Host::GetClassDirectory().AddClass(getCameraModCd(), u"utilities");
    Host::ParamBlockDesc2* desc = block()->GetDesc();
    const Host::MSTR path = Host::toHost((folder / "camera.vxs").genericStr());
    struct Case {
        int savedVersion;
        bool upgraded;
    };
    for (const Case& c : {Case{1, true}, Case{5655, true}, Case{5656, false}, Case{5756, false}, Case{5757, true}}) {
        SCOPED_TRACE(c.savedVersion);
        // The file of an older (or later) build: the block written with that version.
        Host::INode* cam = host->GetINodeByName(u"Cam");
        ASSERT_NE(cam, nullptr);
        // The descriptor's version is what gets written to the file. It is put back before the
        // result is asserted, so a failed save cannot leave the wrong version behind for the load
        // or for other tests.
        desc->version = c.savedVersion;
        const bool saved = host->SaveToFile(path.c_str());
        desc->version = CAMERA_MOD_BLOCK_VERSION;
        ASSERT_TRUE(saved) << Host::fromHost(host->GetLastFileError()).toUtf8();
        ASSERT_TRUE(host->LoadFromFile(path.c_str())) << Host::fromHost(host->GetLastFileError()).toUtf8();
        // Loading replaces the scene's objects, so the modifier is looked up again by node name;
        // the fixture's own pointers are not used from here on.
        auto* derived = static_cast<Host::IDerivedObject*>(host->GetINodeByName(u"Cam")->GetObjectRef());
        ASSERT_EQ(derived->NumModifiers(), 1);
        Host::IParamBlock2* loaded = derived->GetModifier(0)->GetParamBlock(0);
        EXPECT_EQ(loaded->GetInt(CM_OVERRIDE_SIMPLE_EXPOSURE, 0), c.upgraded ? 1 : 0);
        // Saved again by this build, the upgraded value is the user's: switched off, it stays off.
        loaded->SetValue(CM_OVERRIDE_SIMPLE_EXPOSURE, 0, 0);
        ASSERT_TRUE(host->SaveToFile(path.c_str()));
        ASSERT_TRUE(host->LoadFromFile(path.c_str()));
        // Looked up once more, because the second load has again replaced the objects.
        derived = static_cast<Host::IDerivedObject*>(host->GetINodeByName(u"Cam")->GetObjectRef());
        EXPECT_EQ(derived->GetModifier(0)->GetParamBlock(0)->GetInt(CM_OVERRIDE_SIMPLE_EXPOSURE, 0), 0);
    }
    // The scene goes first, so that no modifier is left when its class is removed from the
    // directory.
    host->resetScene();
    Host::GetClassDirectory().RemoveModule(u"utilities");
}

} // namespace
} // namespace Velmix
