// The scene side of the layer: nodes and transforms, selection with undo, derived objects and
// their modifier stacks, cameras, controllers, and a frame through the render protocol.

#include "base/image/Image.h"
#include "host/app/Renderer.h"
#include "host/materials/Bitmap.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/Controller.h"
#include "host/objects/Hold.h"
#include "host/objects/HostText.h"
#include "host/objects/Notifications.h"
#include "host/objects/ParamBlock2.h"
#include "host/objects/Primitives.h"
#include "host/scene/SceneFile.h"
#include "host/testing/HostTesting.h"

#include <limits>
#include <utility>

namespace Velmix::Host {
namespace {

using namespace Testing;

// Saved files name the modifier by this id, and the fixture registers a class under it so that
// loading can create the modifier again.
constexpr Class_ID SHIFT_CID(0x7e570010, 1);

/// Moves every vertex of a mesh by its amount along X.
class ShiftModifier : public Modifier {
public:
    Class_ID ClassID() override { return SHIFT_CID; }
    // Computes v * scale plus the amount on x, so with scale 2 and amount 0 the point (11, 0, 0)
    // becomes (22, 0, 0). The vertices are changed in place and nothing is written back to os, so
    // the conversion has to hand out the very object held in os.
    void ModifyObject(TimeValue, ModContext&, ObjectState* os, INode*) override {
        auto* tri = static_cast<TriObject*>(os->obj->ConvertToType(0, TRIOBJ_CID));
        for (Point3& v : tri->mesh.verts) {
            v = v + Point3(amount, 0, 0) + v * (scale - 1.f);
        }
    }
    ReferenceTarget* Clone(RemapDir&) override { return new ShiftModifier(*this); }
    IOResult Save(ISave* isave) override {
        isave->BeginChunk(1);
        WriteValue(isave, amount);
        WriteValue(isave, scale);
        isave->EndChunk();
        return IO_OK;
    }
    // Reads the values in the order Save wrote them. The chunk's id is not looked at, so a second
    // kind of chunk would need a check here.
    IOResult Load(ILoad* iload) override {
        while (iload->OpenChunk() == IO_OK) {
            ReadValue(iload, amount);
            ReadValue(iload, scale);
            iload->CloseChunk();
        }
        return IO_OK;
    }
    ShiftModifier() = default;
    // Names only the two values, so the Modifier base of the copy starts with its defaults instead
    // of the source's state.
    ShiftModifier(const ShiftModifier& other) : amount(other.amount), scale(other.scale) {}
    float amount = 1.f;
    float scale = 1.f;
};

class SceneGraphTest : public HostFixture {
public:
    // The base fixture is set up first, and the class is added before a test can load a file that
    // contains the modifier.
    void SetUp() override {
        HostFixture::SetUp();
        GetClassDirectory().AddClass(&shiftDesc, u"tests");
    }
    // The second vertex, at x = 1, is the one the modifier stack test follows.
    TriObject* triangle() {
        TriObject* tri = CreateNewTriObject();
        tri->mesh.verts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        tri->mesh.faces = {Face{{0, 1, 2}}};
        return tri;
    }
    // Saves, empties the scene and loads the file again. Node and controller pointers taken before
    // the call are stale afterwards, so tests look their nodes up again by handle or name. A
    // failed ASSERT leaves only this helper, not the test that called it.
    void reopen() {
        const MSTR path = toHost((folder / "graph.vxs").genericStr());
        ASSERT_TRUE(host->SaveToFile(path.c_str())) << fromHost(host->GetLastFileError()).toUtf8();
        host->resetScene();
        ASSERT_TRUE(host->LoadFromFile(path.c_str())) << fromHost(host->GetLastFileError()).toUtf8();
    }
    SimpleClassDesc<ShiftModifier> shiftDesc{u"Shift", OSM_CLASS_ID, SHIFT_CID};
};

TEST_F(SceneGraphTest, WorldTransformsFollowTheParentAndSurviveAFile) {
    INode* parent = addThing(u"Parent");
    INode* child = addThing(u"Child");
    parent->AttachChild(child);
    // SetNodeTM takes world transforms. With the parent at x = 10 and the child at (10, 5, 0), the
    // child's place relative to its parent is (0, 5, 0), so moving the parent to x = 20 carries
    // the child to (20, 5, 0).
    parent->SetNodeTM(0, Matrix3::Translation({10, 0, 0}));
    child->SetNodeTM(0, Matrix3::Translation({10, 5, 0}));
    EXPECT_EQ(child->GetNodeTM(0).GetTrans(), Point3(10, 5, 0));
    parent->SetNodeTM(0, Matrix3::Translation({20, 0, 0}));
    EXPECT_EQ(child->GetNodeTM(0).GetTrans(), Point3(20, 5, 0));
    // The object offset shows in GetObjectTM only; the node's own transform and its children are
    // not meant to move with it.
    child->SetObjectOffset(Matrix3::Translation({0, 0, 1}));
    EXPECT_EQ(child->GetObjectTM(0).GetTrans(), Point3(20, 5, 1));
    // A node cannot become the child of its own descendant.
    child->AttachChild(parent);
    EXPECT_EQ(parent->GetParentNode(), host->GetRootNode());
    // The handle is stored in the file, which makes it usable to find the same node after
    // reopen().
    const ULONG handle = child->GetHandle();
    child->SetWireColor(0x123456);
    child->SetGBufID(7);
    child->Hide(1);
    reopen();
    INode* loaded = host->GetINodeByHandle(handle);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(MSTR(loaded->GetName()), u"Child");
    EXPECT_EQ(MSTR(loaded->GetParentNode()->GetName()), u"Parent");
    EXPECT_EQ(loaded->GetObjectTM(0).GetTrans(), Point3(20, 5, 1));
    EXPECT_EQ(loaded->GetWireColor(), 0x123456u);
    EXPECT_EQ(loaded->GetGBufID(), 7);
    EXPECT_TRUE(loaded->IsHidden());
    // Deleting a node deletes its children.
    host->GetINodeByName(u"Parent")->DeleteMe();
    EXPECT_EQ(host->GetINodeByHandle(handle), nullptr);
}

TEST_F(SceneGraphTest, AnimatedTransformsInterpolateBetweenKeysAndSurviveAFile) {
    INode* node = addThing(u"Spinner");
    const TimeValue frame = GetTicksPerFrame();
    // Without the animate mode a write replaces the transform at every time.
    node->SetNodeTM(5 * frame, Matrix3::Translation({1, 2, 3}));
    EXPECT_EQ(node->GetTMController()->NumKeys(), 0);
    EXPECT_EQ(node->GetNodeTM(50 * frame).GetTrans(), Point3(1, 2, 3));
    // Keys: at frame 10 the node stands at x = 10 turned 90 degrees about z and scaled twice;
    // frame 0 keeps what it had.
    SuspendAnimate();
    SetAnimateMode(true);
    // The rows are the scaled axes: x goes to (0, 2, 0) and y to (-2, 0, 0), a quarter turn about
    // z at twice the size. The last row is the position.
    node->SetNodeTM(10 * frame, Matrix3({0, 2, 0}, {-2, 0, 0}, {0, 0, 2}, {10, 2, 3}));
    ResumeAnimate();
    EXPECT_FALSE(IsAnimateModeOn()) << "resumed to the mode before";
    Control* controller = node->GetTMController();
    // One write gives two keys: the one at frame 10 and one at frame 0 that holds the earlier
    // transform. Without the second the old pose would be lost.
    ASSERT_EQ(controller->NumKeys(), 2);
    EXPECT_EQ(controller->GetKeyTime(0), 0);
    EXPECT_EQ(controller->GetKeyTime(1), 10 * frame);
    // Sine and cosine of 45 degrees, the turn expected halfway between the keys.
    const float h = std::sqrt(0.5f);
    struct Case {
        TimeValue t;
        Point3 x;
        Point3 at;
        Interval valid;
    };
    // Before the first key the value is constant, so it is valid from minus infinity up to time 0.
    // At frame 5 the turn is 45 degrees, the scale (1 + 2) / 2 = 1.5 and x (1 + 10) / 2 = 5.5, and
    // the value holds for that one time only. After the last key it stays valid without end.
    for (const Case& c : {Case{-frame, {1, 0, 0}, {1, 2, 3}, Interval(TIME_NegInfinity, 0)},
                          Case{5 * frame, Point3(h, h, 0) * 1.5f, {5.5f, 2, 3}, Interval(5 * frame, 5 * frame)},
                          Case{20 * frame, {0, 2, 0}, {10, 2, 3}, Interval(10 * frame, TIME_PosInfinity)}}) {
        Interval valid = FOREVER;
        const Matrix3 tm = node->GetNodeTM(c.t, &valid);
        EXPECT_NEAR((tm.GetRow(0) - c.x).Length(), 0.f, 1e-5f) << c.t;
        EXPECT_NEAR((tm.GetTrans() - c.at).Length(), 0.f, 1e-5f) << c.t;
        EXPECT_EQ(valid.Start(), c.valid.Start()) << c.t;
        EXPECT_EQ(valid.End(), c.valid.End()) << c.t;
    }
    // Once keyed, a write outside the animate mode keys too.
    node->SetNodeTM(10 * frame, Matrix3::Translation({0, 0, 7}));
    // The write lands on the existing key at frame 10 and replaces its value, so the count stays
    // at two.
    EXPECT_EQ(controller->NumKeys(), 2);
    const ULONG handle = node->GetHandle();
    reopen();
    INode* loaded = host->GetINodeByHandle(handle);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetTMController()->NumKeys(), 2);
    EXPECT_EQ(loaded->GetNodeTM(10 * frame).GetTrans(), Point3(0, 0, 7));
    EXPECT_EQ(loaded->GetNodeTM(0).GetTrans(), Point3(1, 2, 3));
}

TEST_F(SceneGraphTest, TheAnimationRangeTakesOnlyRangesThatEndAfterTheyStart) {
    const TimeValue frame = GetTicksPerFrame();
    EXPECT_EQ(host->GetAnimRange().End(), 100 * frame);
    host->SetAnimRange(Interval(10 * frame, 20 * frame));
    // A range that ends where it starts is ignored, and the one set before it, 10 to 20, stays in
    // force.
    host->SetAnimRange(Interval(30 * frame, 30 * frame));
    EXPECT_EQ(host->GetAnimRange().Start(), 10 * frame);
    EXPECT_EQ(host->GetAnimRange().End(), 20 * frame);
    host->resetScene();
    EXPECT_EQ(host->GetAnimRange().Start(), 0);
}

TEST_F(SceneGraphTest, TheSystemUnitIsGivenInEveryUnitAndAChangeIsAnnounced) {
    struct Count {
        // A plain function pointer cannot capture, so the counter arrives through param.
        static void proc(void* param, NotifyInfo* info) {
            EXPECT_EQ(info->intcode, NOTIFY_UNITS_CHANGE);
            ++*static_cast<int*>(param);
        }
    };
    int changes = 0;
    RegisterNotification(&Count::proc, &changes, NOTIFY_UNITS_CHANGE);
    // A unit of 2.54 centimetres.
    host->setUnitScale(25.4);
    // One unit is 25.4 millimetres, which is 1 inch (type 0), 25.4 mm (3), 2.54 cm (4) and 0.0254
    // m (5).
    for (const auto& [type, scale] : {std::pair{0, 1.0}, std::pair{3, 25.4}, std::pair{4, 2.54}, std::pair{5, 0.0254}}) {
        EXPECT_NEAR(host->GetMasterScale(type), scale, 1e-12) << type;
    }
    // The same value again, zero, a negative number and infinity must all leave the scale alone
    // and send nothing, so the counter stays at 1.
    host->setUnitScale(25.4);
    host->setUnitScale(0.0);
    host->setUnitScale(-1.0);
    host->setUnitScale(std::numeric_limits<double>::infinity());
    EXPECT_EQ(changes, 1) << "only a real change is announced";
    EXPECT_EQ(host->GetMasterScale(3), 25.4);
    host->setUnitScale(1.0);
    EXPECT_EQ(changes, 2);
    // The registration holds the address of a local variable, so it has to end before the test
    // returns.
    UnRegisterNotification(&Count::proc, &changes, NOTIFY_UNITS_CHANGE);
}

TEST_F(SceneGraphTest, SelectionChangesAreUndoneAsOneStep) {
    INode* a = addThing(u"A");
    INode* b = addThing(u"B");
    INodeTab first;
    first.AppendOne(a);
    // Selected before the hold begins, so this is the state that undo has to bring back.
    host->SelectNodeTab(first, 1);
    theHold.Begin();
    host->ClearNodeSelection(0);
    INodeTab second;
    // The node is listed twice on purpose: the count below must still be one.
    second.AppendOne(b);
    second.AppendOne(b);
    host->SelectNodeTab(second, 1, 1);
    theHold.Accept(u"Select");
    ASSERT_EQ(host->GetSelNodeCount(), 1);
    EXPECT_EQ(host->GetSelNode(0), b);
    EXPECT_TRUE(b->Selected());
    // A single undo takes back both the clearing and the new selection, since they were recorded
    // between one Begin and one Accept.
    ASSERT_TRUE(theHold.Undo());
    ASSERT_EQ(host->GetSelNodeCount(), 1);
    EXPECT_EQ(host->GetSelNode(0), a);
    // A deleted node leaves the selection.
    a->DeleteMe();
    EXPECT_EQ(host->GetSelNodeCount(), 0);
}

TEST_F(SceneGraphTest, ModifiersApplyFromTheBottomUpOnACopyAndTheStackIsSaved) {
    TriObject* base = triangle();
    IDerivedObject* derived = CreateDerivedObject(base);
    auto* scaleUp = new ShiftModifier();
    scaleUp->amount = 0.f;
    scaleUp->scale = 2.f;
    auto* shift = new ShiftModifier();
    shift->amount = 10.f;
    auto* disabled = new ShiftModifier();
    disabled->amount = 1000.f;
    disabled->SetAFlag(Modifier::A_MOD_DISABLED_IN_RENDER);
    // AddModifier without an index puts the modifier on top, at index 0. After the three calls the
    // order is scaleUp, shift, disabled.
    derived->AddModifier(shift);
    derived->AddModifier(scaleUp);   // on top: applied after shift
    // Index 2 is the bottom of the stack, so this one would act first. If it were not skipped, the
    // second vertex would end at (1 + 1000 + 10) * 2 = 2022 instead of 22.
    derived->AddModifier(disabled, 2);
    ASSERT_EQ(derived->NumModifiers(), 3);
    EXPECT_EQ(derived->GetModifier(0), scaleUp);
    INode* node = host->CreateObjectNode(derived, u"Stack");

    // Used for the stack as built and for the stack as loaded, so that both must give the same
    // result.
    auto check = [](INode* n) {
        const ObjectState& state = n->EvalWorldState(0);
        ASSERT_NE(state.obj, nullptr);
        auto* result = static_cast<TriObject*>(state.obj->ConvertToType(0, TRIOBJ_CID));
        ASSERT_NE(result, nullptr);
        // (1 + 10) * 2 for the second vertex: the bottom modifier first.
        EXPECT_EQ(result->mesh.verts[1], Point3(22, 0, 0));
        auto* stack = static_cast<IDerivedObject*>(n->GetObjectRef());
        // The base mesh still has its vertex at x = 1 after the evaluation, which shows that the
        // modifiers worked on a copy.
        EXPECT_EQ(static_cast<TriObject*>(stack->GetObjRef())->mesh.verts[1], Point3(1, 0, 0));
    };
    check(node);
    reopen();
    INode* loaded = host->GetINodeByName(u"Stack");
    ASSERT_NE(loaded, nullptr);
    // The super class is checked first because the static_cast below checks nothing itself.
    ASSERT_EQ(loaded->GetObjectRef()->SuperClassID(), GEN_DERIVOB_CLASS_ID);
    auto* stack = static_cast<IDerivedObject*>(loaded->GetObjectRef());
    ASSERT_EQ(stack->NumModifiers(), 3);
    EXPECT_FALSE(stack->GetModifier(2)->IsEnabled());
    check(loaded);
    stack->DeleteModifier(0);
    EXPECT_EQ(stack->NumModifiers(), 2);
}

TEST_F(SceneGraphTest, CamerasAndLookAtControllers) {
    auto* camera = new GenCamera();
    camera->SetFOV(0, 0.5f);
    camera->SetTDist(0, 42.f);
    camera->SetEnvRange(0, 1, 500.f);
    camera->SetOrtho(1);
    INode* cameraNode = host->CreateObjectNode(camera, u"Cam");
    INode* target = addThing(u"Target");
    // The camera stands at the origin and the target on +y. The -Z axis therefore points along +y,
    // and the third row, which is +Z, has y = -1.
    target->SetNodeTM(0, Matrix3::Translation({0, 10, 0}));
    Control* lookAt = CreateLookatControl();
    lookAt->SetValue(0, Matrix3::Translation({0, 0, 0}));
    lookAt->SetTarget(target);
    cameraNode->SetTMController(lookAt);
    // The camera's -Z axis points at the target.
    const Point3 back = cameraNode->GetNodeTM(0).GetRow(2);
    EXPECT_NEAR(back.y, -1.f, 1e-6f);

    // A wrapper hands out the interface through which its sub-controller is replaced.
    auto* wrapper = new WrapperControl();
    wrapper->ReplaceSubController(NewDefaultMatrix3Controller());
    auto* wrapperInterface = static_cast<ITransformWrapper*>(wrapper->GetInterface(ITransformWrapper::ID));
    ASSERT_NE(wrapperInterface, nullptr);
    EXPECT_TRUE(wrapperInterface->CanReplaceSubController());
    // A plain controller answers null, so the interface can be used to tell wrappers from other
    // controllers.
    EXPECT_EQ(NewDefaultMatrix3Controller()->GetInterface(ITransformWrapper::ID), nullptr);
    // Placed on the target node so that the wrapper goes through the file too; the last check of
    // the test looks for it there.
    target->SetTMController(wrapper);

    reopen();
    INode* loaded = host->GetINodeByName(u"Cam");
    ASSERT_NE(loaded, nullptr);
    auto* loadedCamera = static_cast<CameraObject*>(loaded->EvalWorldState(0).obj);
    CameraState state;
    Interval valid = FOREVER;
    loadedCamera->EvalCameraState(0, valid, &state);
    // The values 0.5, 42 and 500 have exact float forms, so equality is the right test for a
    // lossless round trip.
    EXPECT_EQ(state.fov, 0.5f);
    EXPECT_EQ(state.tdist, 42.f);
    EXPECT_EQ(state.farRange, 500.f);
    EXPECT_TRUE(loadedCamera->IsOrtho());
    // The loaded controller must refer to the node created by the load, since the one it was set
    // to is gone with the old scene.
    ASSERT_NE(loaded->GetTMController()->GetTarget(), nullptr);
    EXPECT_EQ(MSTR(loaded->GetTMController()->GetTarget()->GetName()), u"Target");
    EXPECT_NE(host->GetINodeByName(u"Target")->GetTMController()->GetInterface(ITransformWrapper::ID), nullptr);
}

// The viewport never keeps a camera node that is gone: deleting it or resetting the scene turns
// the view into a free one.
TEST_F(SceneGraphTest, TheViewportForgetsACameraNodeThatIsDeletedOrResetAway) {
    // The first pass deletes the node, the second resets the scene. These are separate ways for a
    // node to go, and each has to clear the viewport's pointer.
    for (const bool reset : {false, true}) {
        INode* cameraNode = host->CreateObjectNode(new GenCamera(), u"Cam");
        host->viewport().camera = cameraNode;
        if (reset) {
            host->resetScene();
        } else {
            host->DeleteNode(cameraNode);
        }
        EXPECT_EQ(host->viewport().GetViewCamera(), nullptr) << (reset ? "reset" : "deleted");
    }
}

TEST_F(SceneGraphTest, TheStandardTargetIsFoundThroughWrappersAndSurvivesAFile) {
    // Created through the class directory by its ids, the way a file or a plug-in would ask for
    // it, so this also checks that the class is registered.
    auto* target = static_cast<Object*>(CreateInstance(GEOMOBJECT_CLASS_ID, TARGET_CID));
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->IsRenderable(), 0);
    const Box3 box = target->GetBoundingBox(0);
    EXPECT_FALSE(box.IsEmpty());
    // The marker cube has edge 4 around the origin, so pmax.x is 2.
    EXPECT_LT(box.pmax.x, 10.f);
    INode* aim = host->CreateObjectNode(target, u"Lamp.Target");
    aim->SetNodeTM(0, Matrix3::Translation({0, 0, -30}));
    INode* lamp = host->CreateObjectNode(new GenCamera(), u"Lamp");
    EXPECT_TRUE(aim->IsTarget()) << "its object makes it a target";
    EXPECT_FALSE(lamp->IsTarget());
    EXPECT_EQ(lamp->GetTarget(), nullptr);
    // A look-at two wrappers deep.
    Control* lookAt = CreateLookatControl();
    // The lamp's GetTarget has to go from the outer wrapper to the inner one and from there to the
    // look-at to find this node.
    lookAt->SetTarget(aim);
    auto* inner = new WrapperControl();
    inner->ReplaceSubController(lookAt);
    auto* outer = new WrapperControl();
    outer->ReplaceSubController(inner);
    lamp->SetTMController(outer);
    EXPECT_EQ(lamp->GetTarget(), aim);

    reopen();
    INode* loadedLamp = host->GetINodeByName(u"Lamp");
    INode* loadedAim = host->GetINodeByName(u"Lamp.Target");
    ASSERT_NE(loadedLamp, nullptr);
    ASSERT_NE(loadedAim, nullptr);
    ASSERT_NE(loadedAim->GetObjectRef(), nullptr);
    EXPECT_EQ(loadedAim->GetObjectRef()->ClassID(), TARGET_CID);
    EXPECT_TRUE(loadedAim->IsTarget());
    EXPECT_EQ(loadedLamp->GetTarget(), loadedAim);
    // The camera's -z looks at the target below it.
    EXPECT_NEAR(loadedLamp->GetNodeTM(0).GetRow(2).z, 1.f, 1e-5f);
}

TEST_F(SceneGraphTest, AFrameRendersIntoTheOutputFileAndAnAbortEndsIt) {
    host->SetBackGround(0, Point3(0.25f, 0.5f, 1.f));
    host->SetRendWidth(8);
    host->SetRendHeight(4);
    const FilePath output = folder / "frame.exr";
    host->GetRendFileBI().SetName(toHost(output.genericStr()));
    ASSERT_TRUE(host->RenderOneFrame(0));
    Velmix::Bitmap<Rgb, 1> colour;
    loadImage(output, colour, nullptr, ImageFormat::FROM_FILE_NAME);
    // The size must hold before single pixels are read.
    ASSERT_EQ(colour.getSize(), Pixel(8, 4));
    // First and last pixel are checked, so the background has to fill the whole 8 x 4 frame. Both
    // values are exact in half and full floats, so no tolerance is needed.
    EXPECT_EQ(colour(7, 3).b(), 1.f);
    EXPECT_EQ(colour(0, 0).r(), 0.25f);

    // Asks for an abort at every progress call, so the frame has to end early and report false.
    struct Abort : RendProgressCallback {
        void SetTitle(const MCHAR*) override {}
        int Progress(int, int) override { return RENDPROG_ABORT; }
    } abort;
    EXPECT_FALSE(host->RenderOneFrame(0, nullptr, &abort));
    // An output that cannot be written fails the frame with the reason in the log.
    host->GetRendFileBI().SetName(toHost((folder / "no/such/dir/x.png").genericStr()));
    EXPECT_FALSE(host->RenderOneFrame(0));
}

// The arguments are the column, the row and the number of pixels; the bitmap is 4 wide and 2 high.
TEST(HostBitmap, PixelRunsOutsideTheBitmapAreRefused) {
    Bitmap bitmap(4, 2, true);
    const BMM_Color_fl row[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0}};
    EXPECT_TRUE(bitmap.PutPixels(0, 1, 4, row));
    // Starts at column 1 and would end one past the last column. The whole run is refused, not cut
    // short.
    EXPECT_FALSE(bitmap.PutPixels(1, 1, 4, row));
    EXPECT_FALSE(bitmap.PutPixels(0, 2, 1, row));
    EXPECT_FALSE(bitmap.PutPixels(-1, 0, 1, row));
    BMM_Color_fl read[2];
    // Reads columns 2 and 3 of the row written first: blue, then white with alpha 0. It also shows
    // that the refused writes left that row unchanged.
    ASSERT_TRUE(bitmap.GetPixels(2, 1, 2, read));
    EXPECT_EQ(read[1].a, 0.f);
    EXPECT_EQ(read[0].b, 1.f);
}

} // namespace
} // namespace Velmix::Host
