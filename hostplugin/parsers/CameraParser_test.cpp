// Host cameras into the core's camera data: one table of views and cameras with what the core
// receives, and the exposure values a physical camera imposes on the render.

#include "hostplugin/parsers/CameraParser.h"

#include "core/api/CameraData.h"
#include "core/api/ICore.h"
#include "core/api/IScene.h"
#include "core/api/SettingIds.h"
#include "host/app/RenderElements.h"
#include "host/objects/HostText.h"
#include "hostplugin/settings/HostSettingIds.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/testing/TestScenes.h"
#include "hostplugin/velmixApi/RenderParams.h"

#include <cmath>
#include <cstdio>
#include <functional>

namespace Velmix {
namespace {

using namespace Testing;

/// A camera whose field of view changes with time (so it moves over any shutter).
class WideningCamera : public Host::GenCamera {
public:
    using Host::GenCamera::GetFOV;
    // Narrows the validity to the single tick asked for, so a caller that honours it cannot reuse
    // one result for the whole shutter. The angle grows by 1/4800 a tick: 0.49 at tick -48, 0.5 at
    // tick 0 and 0.51 at tick 48.
    float GetFOV(Host::TimeValue t, Host::Interval& valid) override {
        valid.SetInstant(t);
        return 0.5f + float(t) / 4800.f;
    }
    // Has to agree with GetFOV: a wider interval here would declare the object constant over times
    // at which its angle changes.
    Host::Interval ObjectValidity(Host::TimeValue t) override { return Host::Interval(t, t); }
};

/// A physical camera of fixed values: film offset, focus, film and exposure.
class FixedPhysicalCamera : public Host::IPhysicalCamera {
public:
    // The one value a case can change; the other getters return constants, so the expected text of
    // the physical camera case depends on this offset and on those constants.
    Host::Point2 GetFilmPlaneOffset(Host::TimeValue, Host::Interval&) override { return offset; }
    // Differs from the distance of 100 at which the case places the node, so the expected text
    // shows which of the two the parser took.
    float GetFocusDistance(Host::TimeValue, Host::Interval&) override { return 200.f; }
    float GetEffectiveLensFocalLength(Host::TimeValue, Host::Interval&) override { return 50.f; }
    float GetFilmWidth(Host::TimeValue, Host::Interval&) override { return 36.f; }
    float GetLensApertureFNumber(Host::TimeValue, Host::Interval&) override { return 2.8f; }
    // Given in frames, not seconds: half a frame is 1/60 s at 30 frames a second, which is the
    // shutter speed of 60 checked at the end of the table test.
    float GetShutterDurationInFrames(Host::TimeValue, Host::Interval&) override { return 0.5f; }
    float GetShutterOffsetInFrames(Host::TimeValue, Host::Interval&) override { return 0.f; }
    Host::BOOL GetMotionBlurEnabled(Host::TimeValue, Host::Interval&) override { return 0; }
    float GetEffectiveEV(Host::TimeValue, Host::Interval&) override { return 3.f; }
    float GetEffectiveISO(Host::TimeValue, Host::Interval&) override { return 400.f; }
    Host::Color GetWhiteBalanceColor(Host::TimeValue, Host::Interval&) override { return Host::Color(1, 0.9f, 0.8f); }
    Host::BOOL GetDOFEnabled(Host::TimeValue, Host::Interval&) override { return 1; }
    int GetBokehShape(Host::TimeValue, Host::Interval&) override { return 1; }
    int GetBokehNumberOfBlades(Host::TimeValue, Host::Interval&) override { return 7; }
    // Given in degrees, whereas the camera data holds radians: 90 becomes the 1.571 after the
    // slash in "blades=7/1.571".
    float GetBokehBladesRotationDegrees(Host::TimeValue, Host::Interval&) override { return 90.f; }
    Host::Texmap* GetBokehTexture(Host::TimeValue, Host::Interval&) override { return nullptr; }

    Host::Point2 offset;
};

// Four significant digits keep the expected strings short and absorb small floating-point
// differences, so whole texts can be compared for equality: a quarter of pi prints as 0.7854.
std::string number(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.4g", double(v));
    return buffer;
}

/// The fields of the camera data the cases look at.
std::string describe(const CameraData& c) {
    // Animated values are read at 0 and 1, the two ends of the shutter. Optional parts are added
    // only when they apply, and the caller compares the whole string, so an unexpected clip range,
    // blade count or "dof" fails a case just as a wrong number does.
    std::string text = "type=" + std::to_string(int(c.type)) + " fov=" + number(c.fov.getValue(0.f));
    // A constant angle prints one number; an animated one prints both ends and its key count, so a
    // camera that should stand still also fails if it gets keys.
    if (c.fov.isAnimated()) {
        text += ".." + number(c.fov.getValue(1.f)) + " keys=" + std::to_string(c.fov.getSamplesCount());
    }
    text += " focus=" + number(c.focalDist.getValue(0.f));
    // The width is printed for orthographic cameras only. The word after it tells a free view,
    // whose origin is to be placed outside the scene, from a camera node that keeps its own
    // position.
    if (c.type == CameraData::ORTHOGRAPHIC) {
        text += " width=" + number(c.orthoWidth.getValue(0.f)) + (c.orthoPlaceOutsideScene ? " free" : " camera");
    }
    text += " origin=(" + number(c.origin.getValue(0.f).x()) + " " + number(c.origin.getValue(0.f).y()) + " " +
            number(c.origin.getValue(0.f).z()) + ")";
    text += " region=(" + number(c.regionStart.x) + " " + number(c.regionStart.y) + " " + number(c.regionEnd.x) + " " +
            number(c.regionEnd.y) + ")";
    // An infinite far distance stands for no manual clipping, so the clip range appears only when
    // the far end is finite.
    if (c.maxT != std::numeric_limits<float>::infinity()) {
        text += " clip=(" + number(c.minT) + " " + number(c.maxT) + ")";
    }
    if (c.bokehPolygonal) {
        text += " blades=" + std::to_string(c.blades) + "/" + number(c.bladeRotation);
    }
    text += " film=" + number(c.filmWidth) + (c.dofEnabled ? " dof" : "");
    return text;
}

struct CameraCase {
    const char* name;
    /// Makes the camera node (null: a free view) and adjusts the job.
    std::function<Host::INode*(Host::Interface&, Host::RendParams&, Host::ViewParams&, Host::FrameRendParams&,
                               MaxSettings&)>
        setup;
    // The complete text describe() has to return for the case; a changed format there means
    // changing each row here.
    const char* expected;
};

class CameraParserTest : public RendererFixture {};

TEST_F(CameraParserTest, HostViewsAndCamerasBecomeTheCoreCamera) {
    const Host::Point3 eye(0, -100, 0);
    const std::vector<CameraCase> cases = {
        {"free perspective view",
         [](auto&, auto&, Host::ViewParams& vp, auto&, auto&) {
             // The view matrix leads from world to camera, so the camera's position comes from its
             // inverse: a translation of -10 along z puts the origin at +10.
             vp.fov = 1.f;
             vp.affineTM = Host::Matrix3::Translation(Host::Point3(0, 0, -10));
             return nullptr;
         },
         "type=1 fov=1 focus=200 origin=(0 0 10) region=(0 0 1 1) film=36"},
        {"free ortho view",
         [](auto&, auto&, Host::ViewParams& vp, auto&, auto&) {
             // The expected width is 400 times the zoom, here 1.5 * 400 = 600.
             vp.projType = Host::PROJ_PARALLEL;
             vp.zoom = 1.5f;
             return nullptr;
         },
         "type=0 fov=0.7854 focus=200 width=600 free origin=(0 0 0) region=(0 0 1 1) film=36"},
        {"camera node",
         [eye](Host::Interface& host, auto&, auto&, auto&, auto&) {
             // The focus of 100 is the distance from the eye at (0, -100, 0) to the point looked
             // at; it takes the place of the 200 set for each case, which the free views keep.
             return addCamera(host, u"Plain", eye, Host::Point3(0, 0, 0), 0.6f);
         },
         "type=1 fov=0.6 focus=100 origin=(0 -100 0) region=(0 0 1 1) film=36"},
        {"orthographic camera with manual clipping",
         [eye](Host::Interface& host, auto&, auto&, auto&, auto&) {
             Host::INode* node = addCamera(host, u"Ortho", eye, Host::Point3(0, 0, 0), 0.6f);
             auto* camera = static_cast<Host::GenCamera*>(node->GetObjectRef());
             // An orthographic camera has no opening angle, so the node's 0.6 serves to find the
             // width at the target distance: 2 * 100 * tan(0.3) = 61.87. The printed fov is not
             // the node's 0.6.
             camera->SetOrtho(1);
             camera->SetManualClip(1);
             // Index 0 is the near distance and index 1 the far one.
             camera->SetClipDist(0, 5.f);
             camera->SetClipDist(1, 500.f);
             return node;
         },
         "type=0 fov=0.7854 focus=100 width=61.87 camera origin=(0 -100 0) region=(0 0 1 1) clip=(5 500) film=36"},
        {"camera moving over the shutter",
         [eye](Host::Interface& host, auto&, auto&, auto&, MaxSettings& settings) {
             settings.set(RendererSetting::MB_USE_CAMERA, PropertyValue(true));
             // Four segments need five keys, one at each segment boundary, hence "keys=5". The
             // ends 0.49 and 0.51 are the camera's angles 48 ticks before and after frame time 0.
             settings.set(RendererSetting::MB_SEGMENTS_TRANSFORM, PropertyValue(4));
             auto* camera = new WideningCamera();
             Host::INode* node = host.CreateObjectNode(camera, u"Widening");
             placeLookingAt(node, eye, Host::Point3(0, 0, 0));
             return node;
         },
         "type=1 fov=0.49..0.51 keys=5 focus=100 origin=(0 -100 0) region=(0 0 1 1) film=36"},
        {"physical camera with a film offset",
         [eye](Host::Interface& host, auto&, auto&, auto&, auto&) {
             auto* camera = new FixedPhysicalCamera();
             camera->SetFOV(0, 0.6f);
             // The expected numbers fit a shift of 0.1 * 36 / 50 = 0.072 per unit of depth. The
             // factor sqrt(1 + 0.072 * 0.072) = 1.0026 lengthens the focus from 200 to 200.5 and
             // divides tan(0.3), which narrows the angle from 0.6 to 0.5985.
             camera->offset = Host::Point2(0.1f, 0.f);
             Host::INode* node = host.CreateObjectNode(camera, u"Physical");
             placeLookingAt(node, eye, Host::Point3(0, 0, 0));
             return node;
         },
         "type=1 fov=0.5985 focus=200.5 origin=(0 -100 0) region=(0 0 1 1) blades=7/1.571 film=36 dof"},
        {"region render",
         [](auto&, Host::RendParams& rp, auto&, Host::FrameRendParams& frp, auto&) {
             // A region render leaves the camera's region at the full frame; the pixel rectangle
             // goes to the image region settings, which are checked after the text comparison.
             rp.rendType = Host::RENDTYPE_REGION;
             frp.regxmin = 10;
             frp.regxmax = 110;
             frp.regymin = 20;
             frp.regymax = 70;
             return nullptr;
         },
         "type=1 fov=0.7854 focus=200 origin=(0 0 0) region=(0 0 1 1) film=36"},
        {"blow-up",
         [](auto&, Host::RendParams& rp, auto&, Host::FrameRendParams& frp, auto&) {
             // A blow-up, in contrast, narrows the camera's own region to the fractions of the 200
             // x 100 frame: 50 / 200 = 0.25 to 150 / 200 = 0.75 across, and 25 / 100 to 75 / 100
             // in height.
             rp.rendType = Host::RENDTYPE_BLOWUP;
             frp.regxmin = 50;
             frp.regxmax = 150;
             frp.regymin = 25;
             frp.regymax = 75;
             return nullptr;
         },
         "type=1 fov=0.7854 focus=200 origin=(0 0 0) region=(0.25 0.25 0.75 0.75) film=36"},
        {"pixel aspect 2",
         [](auto&, Host::RendParams& rp, auto&, auto&, auto&) {
             // The vertical span is divided by the aspect and stays centred: half of the full
             // height around 0.5 gives 0.25 to 0.75.
             rp.devAspect = 2.f;
             return nullptr;
         },
         "type=1 fov=0.7854 focus=200 origin=(0 0 0) region=(0 0.25 1 0.75) film=36"},
        {"bladed aperture from the settings",
         [](auto&, auto&, auto&, auto&, MaxSettings& settings) {
             // Without a camera node the aperture comes from the renderer's settings, so the
             // blades and "dof" must appear here as they do for the physical camera.
             settings.set(RendererSetting::DOF_BOKEH_SHAPE, PropertyValue(1));
             settings.set(RendererSetting::DOF_BOKEH_BLADES, PropertyValue(5));
             settings.set(RendererSetting::DOF_USE, PropertyValue(true));
             return nullptr;
         },
         "type=1 fov=0.7854 focus=200 origin=(0 0 0) region=(0 0 1 1) blades=5/0 film=36 dof"},
    };
    for (const CameraCase& c : cases) {
        SCOPED_TRACE(c.name);
        host->resetScene();
        VelmixMax* renderer = makeRenderer();
        MaxSettings& settings = renderer->settings();
        // Set before the case's setup runs, so that a setup could still replace it. The value
        // differs from the node distance of 100, which makes the source of the focus visible in
        // the text.
        settings.set(RendererSetting::DOF_FOCAL_DISTANCE, PropertyValue(200.f));
        Host::RendParams rp;
        rp.width = 200;
        rp.height = 100;
        Host::ViewParams vp;
        Host::FrameRendParams frp;
        // Must come before setupFromOpen and setupViewAndShutter, because it creates the node and
        // changes the structures that both of them receive. A null result selects the free view.
        Host::INode* camera = c.setup(*host, rp, vp, frp, settings);
        RenderParams params;
        params.setupFromOpen(renderer, host->GetRootNode(), camera, rp, 0, nullptr, settings);
        setupViewAndShutter(params, 0, frp, vp, settings);
        ICore* core = MaxEnvironment::get()->mainCore();
        IScene* scene = core->createScene();
        setupCamera(params, *scene, settings);
        EXPECT_EQ(describe(scene->getCamera()), c.expected);
        if (rp.rendType == Host::RENDTYPE_REGION) {
            EXPECT_EQ(settings.get(Setting::IMAGE_REGION_START_X).getInt(), 10);
            // Host rows are counted from the top and the setting's from the bottom, so the limits
            // swap and flip in the height of 100: 100 - 70 = 30 is the start and 100 - 20 = 80 the
            // end.
            EXPECT_EQ(settings.get(Setting::IMAGE_REGION_START_Y).getInt(), 30);
            EXPECT_EQ(settings.get(Setting::IMAGE_REGION_END_X).getInt(), 110);
            EXPECT_EQ(settings.get(Setting::IMAGE_REGION_END_Y).getInt(), 80);
        } else {
            // The other cases, the blow-up among them, must leave the image region settings unset.
            EXPECT_EQ(settings.get(Setting::IMAGE_REGION_END_X).getInt(), 0);
        }
        if (camera && dynamic_cast<Host::IPhysicalCamera*>(camera->GetObjectRef())) {
            // The physical camera's exposure reaches the colour mapping of this render.
            EXPECT_FLOAT_EQ(settings.get(Setting::COLOR_MAP_F_STOP).getFloat(), 2.8f);
            EXPECT_FLOAT_EQ(settings.get(Setting::COLOR_MAP_SHUTTER_SPEED).getFloat(), 60.f);
        }
        core->destroyScene(scene);
    }
}

// A shutter time is the reciprocal of its speed, so a speed of 0 would make it infinite; the
// duration must still come out finite and positive, with the frame strictly inside the interval.
TEST_F(CameraParserTest, AShutterSpeedOfZeroKeepsTheShutterFiniteWithAWarning) {
    VelmixMax* renderer = makeRenderer();
    MaxSettings& settings = renderer->settings();
    settings.setSceneOverride(Setting::COLOR_MAP_SHUTTER_SPEED, PropertyValue(0.f));
    settings.set(RendererSetting::MB_USE_GEOMETRY, PropertyValue(true));
    Host::RendParams rp;
    RenderParams params;
    params.setupFromOpen(renderer, host->GetRootNode(), nullptr, rp, 0, nullptr, settings);
    setupViewAndShutter(params, 4800, Host::FrameRendParams(), Host::ViewParams(), settings);
    EXPECT_TRUE(std::isfinite(params.shutterDuration));
    EXPECT_GT(params.shutterDuration, 0.f);
    EXPECT_LT(params.shutterOpen, 4800);
    EXPECT_GT(params.shutterClose, 4800);
    bool warned = false;
    // Pending events are processed before the log is read, so that a message delivered through
    // them is among the lines.
    host->ProcessEvents();
    for (const Host::MSTR& line : host->logLines()) {
        warned = warned || Host::fromHost(line).toUtf8().find("The shutter speed 0 is not above 0") != std::string::npos;
    }
    EXPECT_TRUE(warned);
}

// The job's shutter: where the frame offset puts it around the frame's time, its length from the
// shutter speed, and the segment counts; the view's name and the render region.
TEST_F(CameraParserTest, TheShutterLiesAroundTheFrameAsTheOffsetSays) {
    // The offset moves the shutter's centre by half its length per unit: with 96 ticks, -1 gives
    // 4704 to 4800 and 1 gives 4800 to 4896. Doubling the speed to 100 halves the length to 48
    // ticks.
    const struct {
        const char* name;
        bool motionBlur;
        float frameOffset;
        float shutterSpeed;
        int open;
        int close;
        // Expected for both segment counts; -1 stands for motion blur switched off, although the
        // settings still ask for 3.
        int segments;
    } cases[] = {
        // 4800 ticks a second: a shutter of 1/50 s is 96 ticks long.
        {"centred", true, 0.f, 50.f, 4800 - 48, 4800 + 48, 3},
        {"ending at the frame", true, -1.f, 50.f, 4800 - 96, 4800, 3},
        {"starting at the frame", true, 1.f, 50.f, 4800, 4800 + 96, 3},
        {"a faster shutter", true, 0.f, 100.f, 4800 - 24, 4800 + 24, 3},
        {"no motion blur: no segments, the shutter still set", false, 0.f, 50.f, 4800 - 48, 4800 + 48, -1},
    };
    // One renderer serves the whole table, so each row has to write every setting it depends on,
    // or it would inherit the value of the row before.
    VelmixMax* renderer = makeRenderer();
    MaxSettings& settings = renderer->settings();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.set(RendererSetting::MB_USE_GEOMETRY, PropertyValue(c.motionBlur));
        settings.set(RendererSetting::MB_USE_CAMERA, PropertyValue(c.motionBlur));
        settings.set(RendererSetting::MB_SEGMENTS_TRANSFORM, PropertyValue(3));
        settings.set(RendererSetting::MB_SEGMENTS_GEOMETRY, PropertyValue(3));
        settings.set(RendererSetting::MB_FRAME_OFFSET, PropertyValue(c.frameOffset));
        settings.setSceneOverride(Setting::COLOR_MAP_SHUTTER_SPEED, PropertyValue(c.shutterSpeed));
        Host::RendParams rp;
        RenderParams params;
        params.setupFromOpen(renderer, host->GetRootNode(), nullptr, rp, 0, nullptr, settings);
        setupViewAndShutter(params, 4800, Host::FrameRendParams(), Host::ViewParams(), settings);
        EXPECT_EQ(params.shutterOpen, c.open);
        EXPECT_EQ(params.shutterClose, c.close);
        EXPECT_EQ(params.transformSegments, c.segments);
        EXPECT_EQ(params.geometrySegments, c.segments);
    }

    RenderParams params;
    params.viewParams.projType = Host::PROJ_PERSPECTIVE;
    EXPECT_EQ(getViewName(params).toUtf8(), "Free perspective view");
    params.viewParams.projType = Host::PROJ_PARALLEL;
    EXPECT_EQ(getViewName(params).toUtf8(), "Free ortho view");
    // The projection is still parallel at this point, so the result also shows that a node's name
    // takes precedence over the names of free views.
    params.viewNode = addCamera(*host, u"Shot", Host::Point3(0, -10, 0), Host::Point3(0, 0, 0));
    EXPECT_EQ(getViewName(params).toUtf8(), "Shot");
}

TEST_F(CameraParserTest, ABakedNodeGivesOneWorldTrianglePerFaceWithTexturedCorners) {
    // An edge of 2 puts the corners at 1 from the centre on each axis. Only with the node's
    // transform applied is x 4 or 6, so the checks below fail for triangles left in object space.
    Host::INode* node = addBox(*host, u"Baked", 2.f, Host::Point3(5, 0, 0));
    RenderParams params;
    params.bakeNode = node;
    CameraData camera;
    parseBakeCamera(params, camera);
    EXPECT_EQ(camera.type, CameraData::BAKE_TEXTURE);
    ASSERT_EQ(camera.bakeTriangles.size(), 12);
    for (const BakeTriangle& t : camera.bakeTriangles) {
        // A triangle is stored as one corner and two edges, so the other corners are sums with p0.
        for (const Pos& p : {t.p0, t.p0 + t.edge1, t.p0 + t.edge2}) {
            EXPECT_NEAR(std::fabs(p.x() - 5.f), 1.f, 1e-5f);
            EXPECT_NEAR(std::fabs(p.y()), 1.f, 1e-5f);
            EXPECT_NEAR(std::fabs(p.z()), 1.f, 1e-5f);
        }
        EXPECT_EQ(t.uv0, Vector2(0.f, 0.f));
    }

    // A channel the mesh lacks: nothing to bake.
    static_cast<Host::INodeBakeProperties*>(node->GetInterface(Host::INodeBakeProperties::ID))->SetBakeMapChannel(2);
    // A fresh object, so the triangles of the first call cannot be mistaken for a result of the
    // second.
    CameraData none;
    parseBakeCamera(params, none);
    EXPECT_EQ(none.bakeTriangles.size(), 0);
}

} // namespace
} // namespace Velmix
