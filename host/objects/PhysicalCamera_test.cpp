// The physical camera: its field of view follows the lens, and its settings and bokeh texture
// survive cloning, saving and loading.

#include "host/objects/PhysicalCamera.h"

#include "host/materials/TextureMaps.h"
#include "host/objects/HostText.h"
#include "host/testing/HostTesting.h"

#include <cmath>

namespace Velmix::Host::Testing {
namespace {

using PhysicalCameraTest = HostFixture;

// Compares exactly, without tolerance, because the values are expected to be carried over and
// never recomputed. The bokeh texture is left to the caller.
void expectSameSettings(PhysicalCamera& a, PhysicalCamera& b) {
    const PhysicalCamera::Settings &s = a.settings(), &t = b.settings();
    EXPECT_EQ(s.filmOffset.x, t.filmOffset.x);
    EXPECT_EQ(s.filmOffset.y, t.filmOffset.y);
    // Pointers to members let one loop cover the plain float fields; a new float setting has to be
    // added to this list to be compared.
    for (auto field : {&PhysicalCamera::Settings::focusDistance, &PhysicalCamera::Settings::focalLength,
                       &PhysicalCamera::Settings::filmWidth, &PhysicalCamera::Settings::fNumber,
                       &PhysicalCamera::Settings::shutterFrames, &PhysicalCamera::Settings::shutterOffsetFrames,
                       &PhysicalCamera::Settings::ev, &PhysicalCamera::Settings::iso,
                       &PhysicalCamera::Settings::bladesRotationDegrees}) {
        EXPECT_EQ(s.*field, t.*field);
    }
    EXPECT_EQ(s.whiteBalance, t.whiteBalance);
    EXPECT_EQ(s.motionBlur, t.motionBlur);
    EXPECT_EQ(s.dof, t.dof);
    EXPECT_EQ(s.bokehShape, t.bokehShape);
    EXPECT_EQ(s.blades, t.blades);
    // The target distance is not in Settings, so this shows that the base camera's state came
    // along too.
    EXPECT_EQ(a.GetTDist(0), b.GetTDist(0));
}

TEST_F(PhysicalCameraTest, TheFieldOfViewFollowsTheLens) {
    PhysicalCamera camera;
    camera.settings().filmWidth = 36.f;
    camera.settings().focalLength = 18.f;
    // 36 / (2 x 18) = 1, and twice atan(1) is pi / 2.
    EXPECT_NEAR(camera.GetFOV(0), 3.14159265f / 2.f, 1e-5f);
    CameraState state;
    Interval valid = FOREVER;
    camera.EvalCameraState(0, valid, &state);
    EXPECT_NEAR(state.fov, 3.14159265f / 2.f, 1e-5f);
    // Setting a field of view sets the focal length; the film stays.
    camera.SetFOV(0, 2.f * std::atan(0.25f));
    // Half the angle has a tangent of 0.25, so the focal length is 36 / (2 x 0.25) = 72.
    EXPECT_NEAR(camera.settings().focalLength, 72.f, 1e-3f);
    EXPECT_EQ(camera.settings().filmWidth, 36.f);
    EXPECT_EQ(camera.SuperClassID(), CAMERA_CLASS_ID);
}

TEST_F(PhysicalCameraTest, SettingsAndTheBokehTextureSurviveCloneSaveAndLoad) {
    auto* camera = new PhysicalCamera();
    PhysicalCamera::Settings& s = camera->settings();
    // Every value set here differs from its default, so a field forgotten in cloning, saving or
    // loading shows up as a mismatch.
    s.filmOffset = Point2{0.1f, -0.2f};
    s.focusDistance = 321.f;
    s.focalLength = 85.f;
    s.filmWidth = 24.f;
    s.fNumber = 1.4f;
    s.shutterFrames = 0.25f;
    s.shutterOffsetFrames = -0.5f;
    s.motionBlur = 1;
    s.ev = 11.5f;
    s.iso = 800.f;
    s.whiteBalance = Color(1.f, 0.8f, 0.6f);
    s.dof = 1;
    s.bokehShape = 2;
    s.blades = 9;
    s.bladesRotationDegrees = 15.f;
    camera->SetTDist(0, 77.f);
    camera->setBokehTexture(new CheckerTex());
    INode* node = host->CreateObjectNode(camera, u"Lens");

    RemapDir remap;
    auto* copy = static_cast<PhysicalCamera*>(remap.CloneRef(camera));
    ASSERT_NE(copy, nullptr);
    expectSameSettings(*camera, *copy);
    Interval valid = FOREVER;
    ASSERT_NE(copy->GetBokehTexture(0, valid), nullptr);
    // The clone must own a separate texture, not share the original's.
    EXPECT_NE(copy->GetBokehTexture(0, valid), camera->GetBokehTexture(0, valid));
    // The clone was never given a node, so the test deletes it itself.
    copy->DeleteMe();

    // Taken by value because s refers into the camera, which may not outlive the load. The node is
    // looked up again by name for the same reason.
    const PhysicalCamera::Settings saved = s;
    const MSTR path = toHost((folder / "physical.vxs").genericStr());
    ASSERT_TRUE(host->SaveToFile(path.c_str())) << fromHost(host->GetLastFileError()).toUtf8();
    ASSERT_TRUE(host->LoadFromFile(path.c_str())) << fromHost(host->GetLastFileError()).toUtf8();
    node = host->GetINodeByName(u"Lens");
    ASSERT_NE(node, nullptr);
    auto* loaded = dynamic_cast<PhysicalCamera*>(node->GetObjectRef());
    ASSERT_NE(loaded, nullptr);
    // Stands in for the original camera in the comparison, with the saved settings and the same
    // target distance of 77.
    PhysicalCamera reference;
    reference.settings() = saved;
    reference.SetTDist(0, 77.f);
    expectSameSettings(reference, *loaded);
    Texmap* texture = loaded->GetBokehTexture(0, valid);
    ASSERT_NE(texture, nullptr);
    // Only the texture's class is checked after loading, not its parameters.
    EXPECT_EQ(texture->ClassID(), CHECKER_TEXMAP_CID);
}

} // namespace
} // namespace Velmix::Host::Testing
