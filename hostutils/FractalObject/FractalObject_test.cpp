// The volume fractal: the record its parameters fill (non-finite values replaced), the density a
// map gives, creation by mouse, bounds, the three viewport previews, hit testing, and the shallow
// copies the host asks for while it evaluates modifier stacks (also of the light and the sun).

#include "hostutils/FractalObject/FractalObject.h"

#include "base/system/Lib.h"
#include "host/objects/HostText.h"
#include "host/objects/Node.h"
#include "host/testing/HostTesting.h"
#include "host/testing/PanelLayout.h"
#include "host/ui/GraphicsWindow.h"
#include "host/ui/UiScript.h"
#include "host/ui/Viewports.h"
#include "hostutils/contract/LightEmission.h"
#include "hostutils/contract/SunSkyContract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Velmix {
namespace {

using Host::Point3;
using C = FractalObject;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

/// A map of one mono value everywhere.
class ConstantTex : public Host::Texmap {
public:
    explicit ConstantTex(float v) : value(v) {}
    Host::Class_ID ClassID() override { return Host::Class_ID(0x7e5a1001, 0x1); }
    void GetClassName(Host::MSTR& name) override { name = u"ConstantTex"; }
    float EvalMono(Host::ShadeContext&) override { return value; }
    // Narrows the caller's interval as a real animated map does; with the default FOREVER it
    // changes nothing.
    void Update(Host::TimeValue, Host::Interval& valid) override { valid &= validity; }
    Host::ReferenceTarget* Clone(Host::RemapDir&) override { return new ConstantTex(value); }
    float value;
    Host::Interval validity = Host::FOREVER;
};

/// A view whose snapped point is the screen point on the plane z = 0.
class PlaneView : public Host::ViewExp {
public:
    Host::Matrix3 GetAffineTM() override { return Host::Matrix3(); }
    Host::BOOL IsPerspView() override { return 1; }
    float GetFOV() override { return 0.8f; }
    float GetFocalDist() override { return 100.f; }
    Host::INode* GetViewCamera() override { return nullptr; }
    // Pixels become world units one to one, so the lengths of drags can be worked out by hand:
    // pixel (10, 20) is the point (10, 20, 0).
    Point3 SnapPoint(Host::IPoint2 in, Host::IPoint2& out, Host::Matrix3*, Host::DWORD) override {
        out = in;
        return Point3(float(in.x), float(in.y), 0.f);
    }
};

// Puts one fractal under a node in a fresh scene. The classes of the utilities module are
// registered as well, because the shallow copy test creates objects by class id through the host's
// directory.
class FractalObjectTest : public Host::Testing::HostFixture {
public:
    void SetUp() override {
        HostFixture::SetUp();
        for (int i = 0; i < 30; ++i) {
            Host::GetClassDirectory().AddClass(static_cast<Host::ClassDesc2*>(utilityClassDesc(i)), u"utilities");
        }
        fractal = make();
        node = host->CreateObjectNode(fractal, u"Fractal");
    }
    // The panel lets go of the object before the scene is reset, and the classes leave the
    // directory after that, once the scene's objects no longer need them.
    void TearDown() override {
        host->endCommandPanelEdit();
        host->resetScene();
        Host::GetClassDirectory().RemoveModule(u"utilities");
        HostFixture::TearDown();
    }
    static FractalObject* make() {
        return static_cast<FractalObject*>(static_cast<Host::Animatable*>(getFractalObjectCd()->Create(0)));
    }
    Host::IParamBlock2* block() { return fractal->pblock; }
    /// A perspective view from -y at distance, looking at the origin.
    Host::HostViewport& sideView(float distance, int width = 96, int height = 64) {
        Host::HostViewport& viewport = host->viewport();
        viewport.perspective = true;
        viewport.width = width;
        viewport.height = height;
        viewport.fov = 0.8f;
        // The host keeps the world-to-camera matrix, so the camera's own placement is inverted.
        // Its rows are the camera axes in the world: x stays x, up is z, and the third axis is -y.
        // The camera looks down its negative third axis, along +y, from (0, -distance, 0) to the
        // origin.
        viewport.affineTM = Host::Inverse(Host::Matrix3({1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0, -distance, 0}));
        return viewport;
    }
    // Redraws the viewport and returns what the node drew. The drawing also brings the object's
    // previews up to date, so tests call it before they read samples or counts.
    std::vector<Host::ViewportPrimitive> record() { return Host::Testing::redrawnPrimitivesOf(*host, node); }
    static int count(const std::vector<Host::ViewportPrimitive>& prims, Host::ViewportPrimitive::Kind kind) {
        return Host::Testing::countOfKind(prims, kind);
    }

    FractalObject* fractal = nullptr;
    Host::INode* node = nullptr;
};

// Checks an untouched block first, then one parameter at a time against the record field it should
// reach.
TEST_F(FractalObjectTest, ParametersFillTheRecordAndNonFiniteValuesFallBackToDefaults) {
    struct Case {
        const char* what;
        Host::ParamID id;
        float value;
        int VolumeFractalData::*intField;
        float VolumeFractalData::*floatField;
        float expected;
        const char* replaced;
    };
    using D = VolumeFractalData;
    // Each row sets one of the two member pointers and leaves the other null; which one is set
    // decides whether the value is written and compared as an integer or as a float. The last
    // column is the name expected in the list of replaced values, or null when the value should
    // pass through.
    const Case cases[] = {
        {"power", C::MANDELBULB_POWER, 3, &D::power, nullptr, 3, nullptr},
        {"marching steps", C::RAYMARCHING_STEPS, 50, &D::rayMarchingSteps, nullptr, 50, nullptr},
        {"iterations", C::ITERATION_STEPS, 7, &D::iterations, nullptr, 7, nullptr},
        {"precision", C::PRECISION_STEPS, 4, &D::refinements, nullptr, 4, nullptr},
        {"type", C::FRACTAL_TYPE, 1, &D::type, nullptr, 1, nullptr},
        {"epsilon", C::CDG_EPSILON, 0.5f, nullptr, &D::normalOffsetFactor, 0.5f, nullptr},
        {"adaptivity", C::VALUE_ADAPTIVITY, 20, nullptr, &D::stepGrowth, 20, nullptr},
        {"S", C::BOX_S, -1.5f, nullptr, &D::s, -1.5f, nullptr},
        {"R", C::BOX_R, 0.25f, nullptr, &D::r, 0.25f, nullptr},
        {"F", C::BOX_F, 3, nullptr, &D::f, 3, nullptr},
        {"S not a number", C::BOX_S, NaN, nullptr, &D::s, 2.f, "boxS"},
        {"R infinite", C::BOX_R, INF, nullptr, &D::r, 0.5f, "boxR"},
        {"F minus infinite", C::BOX_F, -INF, nullptr, &D::f, 1.f, "boxF"},
    };
    // Defaults: those of the block (precision steps 1), the rest as the record's.
    std::vector<std::string> replaced;
    VolumeFractalData data = fractal->getVolumeFractalData(0, nullptr, &replaced);
    EXPECT_EQ(data.type, 0);
    EXPECT_EQ(data.iterations, 10);
    EXPECT_EQ(data.power, 8);
    EXPECT_EQ(data.rayMarchingSteps, 400);
    EXPECT_EQ(data.refinements, 1);
    EXPECT_FLOAT_EQ(data.r, 0.5f);
    EXPECT_FLOAT_EQ(data.s, 2.f);
    EXPECT_FLOAT_EQ(data.f, 1.f);
    EXPECT_FLOAT_EQ(data.normalOffsetFactor, 0.25f);
    EXPECT_FLOAT_EQ(data.stepGrowth, 10.f);
    EXPECT_EQ(data.densityMap, nullptr);
    EXPECT_TRUE(replaced.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Back to the defaults, so that a row cannot lean on a value left by the one before, such
        // as the NaN written to S.
        block()->ResetAll();
        if (c.intField) {
            block()->SetValue(c.id, 0, int(c.value));
        } else {
            block()->SetValue(c.id, 0, c.value);
        }
        // getVolumeFractalData appends to the list, so it is emptied before each call.
        replaced.clear();
        data = fractal->getVolumeFractalData(0, nullptr, &replaced);
        if (c.intField) {
            EXPECT_EQ(data.*c.intField, int(c.expected));
        } else {
            EXPECT_FLOAT_EQ(data.*c.floatField, c.expected);
        }
        // Compares the whole list: a repaired value is named exactly once, and a good one adds
        // nothing.
        EXPECT_EQ(replaced, c.replaced ? std::vector<std::string>{c.replaced} : std::vector<std::string>{});
    }
}

// Follows the density from the map slot through the record to the core's intersection.
TEST_F(FractalObjectTest, TheDensityMapIsClampedAndATexmapFractalWithoutMapIsAMandelbulb) {
    block()->SetValue(C::FRACTAL_TYPE, 0, 2);
    const Ray ray(Pos(0.f, -3.f, 0.1f), Dir(0.f, 1.f, 0.f));
    // Without a map the core draws the mandelbulb.
    VolumeFractalData data = fractal->getVolumeFractalData(0, nullptr);
    EXPECT_EQ(data.densityMap, nullptr);
    // The same record with the type forced to the mandelbulb gives the reference; equal hit
    // heights along y, the ray's direction, show that the core falls back to it when the map is
    // missing.
    VolumeFractalData bulb = data;
    bulb.type = VolumeFractalData::MANDELBULB;
    const auto withoutMap = data.intersect(0.5f, ray);
    const auto expected = bulb.intersect(0.5f, ray);
    ASSERT_TRUE(expected.hasValue());
    ASSERT_TRUE(withoutMap.hasValue());
    EXPECT_FLOAT_EQ(withoutMap->first.y(), expected->first.y());

    struct Case {
        float value;
        float density;
    };
    // Values above 1 are cut to 1, while infinity counts as no density at all: 2.5 gives 1 and INF
    // gives 0.
    for (const Case& c : {Case{2.5f, 1.f}, Case{0.4f, 0.4f}, Case{-1.f, 0.f}, Case{0.f, 0.f}, Case{NaN, 0.f},
                          Case{INF, 0.f}}) {
        SCOPED_TRACE(c.value);
        block()->SetValue(C::TEXMAP, 0, static_cast<Host::Texmap*>(new ConstantTex(c.value)));
        // The record is fetched again after each change of the slot, because the map is bound to
        // the density during this call.
        data = fractal->getVolumeFractalData(0, nullptr);
        ASSERT_NE(data.densityMap, nullptr);
        EXPECT_FLOAT_EQ(data.densityMap->density(Pos(0.3f, 0.2f, 0.1f)), c.density);
    }
    // A map valid for a while narrows the object's validity, although the slot is read at 0.
    auto* changing = new ConstantTex(1.f);
    changing->validity = Host::Interval(40, 80);
    block()->SetValue(C::TEXMAP, 0, static_cast<Host::Texmap*>(changing));
    // Nothing in the block is animated, so the interval comes from the map alone: FOREVER narrowed
    // by Update to 40..80. Emptying the slot brings FOREVER back, as checked next.
    EXPECT_EQ(fractal->ObjectValidity(50), Host::Interval(40, 80));
    block()->SetValue(C::TEXMAP, 0, static_cast<Host::Texmap*>(nullptr));
    EXPECT_EQ(fractal->ObjectValidity(50), Host::FOREVER);

    // A map that is 0 everywhere holds nothing: a ray through the centre misses.
    block()->SetValue(C::TEXMAP, 0, static_cast<Host::Texmap*>(new ConstantTex(0.f)));
    EXPECT_FALSE(fractal->getVolumeFractalData(0, nullptr).intersect(0.5f, ray).hasValue());
}

// Drives the callback as the host does: the first click is point 0, the moves and the second click
// are point 1.
TEST_F(FractalObjectTest, CreationByMouseSetsAUniformScaleFromTheDrag) {
    PlaneView view;
    Host::CreateMouseCallBack* callback = fractal->GetCreateMouseCallBack();
    ASSERT_NE(callback, nullptr);
    Host::Matrix3 mat;
    // This click stores the start (10, 20, 0) that every later case measures from. The callback
    // rewrites it at point 0 alone, so the cases can run one after another even though some of
    // them end the creation.
    EXPECT_EQ(callback->proc(&view, Host::MOUSE_POINT, 0, 0, Host::IPoint2(10, 20), mat), Host::CREATE_CONTINUE);
    EXPECT_EQ(mat.GetTrans(), Point3(10, 20, 0));
    EXPECT_FLOAT_EQ(mat.GetRow(0).x, 0.01f);
    struct Case {
        int msg;
        Host::IPoint2 to;
        int result;
        float scale;
    };
    // The drags are easy to check: (13, 24) lies 3 and 4 away from (10, 20), which gives 5, and
    // (10, 28) lies 8 straight away from it.
    const Case cases[] = {
        {Host::MOUSE_MOVE, Host::IPoint2(13, 24), Host::CREATE_CONTINUE, 5.f},
        // The second click on the first point: the smallest scale, not 0.
        {Host::MOUSE_POINT, Host::IPoint2(10, 20), Host::CREATE_STOP, 0.0001f},
        {Host::MOUSE_POINT, Host::IPoint2(10, 28), Host::CREATE_STOP, 8.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(callback->proc(&view, c.msg, 1, 0, c.to, mat), c.result);
        EXPECT_EQ(mat.GetTrans(), Point3(10, 20, 0));
        for (int axis = 0; axis < 3; ++axis) {
            // A diagonal matrix with the same value on each axis: the scale is uniform and the
            // drag adds no rotation.
            const Point3 expected(axis == 0 ? c.scale : 0.f, axis == 1 ? c.scale : 0.f, axis == 2 ? c.scale : 0.f);
            EXPECT_EQ(mat.GetRow(axis), expected);
        }
    }
    EXPECT_EQ(callback->proc(&view, Host::MOUSE_ABORT, 1, 0, Host::IPoint2(0, 0), mat), Host::CREATE_ABORT);
}

TEST_F(FractalObjectTest, TheLocalBoxIsTheUnitCubeAndTheWorldBoxFollowsTheNode) {
    for (int type = 0; type < 3; ++type) {
        block()->SetValue(C::FRACTAL_TYPE, 0, type);
        // A large mandelbox scale must not grow the bounds; the box is the same for every type and
        // parameter value.
        block()->SetValue(C::BOX_S, 0, 50.f);
        Host::Box3 box;
        fractal->GetLocalBoundBox(0, node, nullptr, box);
        EXPECT_EQ(box.pmin, Point3(-1, -1, -1));
        EXPECT_EQ(box.pmax, Point3(1, 1, 1));
    }
    // Scale 3 and a shift of 10 along x: the unit cube reaches 10 - 3 = 7 to 10 + 3 = 13 in x and
    // -3 to 3 in the other two axes.
    node->SetNodeTM(0, Host::Matrix3({3, 0, 0}, {0, 3, 0}, {0, 0, 3}, {10, 0, 0}));
    Host::Box3 world;
    fractal->GetWorldBoundBox(0, node, nullptr, world);
    EXPECT_EQ(world.pmin, Point3(7, -3, -3));
    EXPECT_EQ(world.pmax, Point3(13, 3, 3));
}

// Counts builds to tell a cached cloud from a new one, and compares points to tell whether the new
// one differs.
TEST_F(FractalObjectTest, ThePointCloudIsCachedAndFollowsTheParameters) {
    block()->SetValue(C::PREVIZ_TYPE, 0, int(C::POINT_CLOUD));
    int faces = -1, vertices = -1;
    // PolygonCount reports the cloud as it stands, so the cloud has to be updated before the
    // counts are read.
    fractal->updatePreview(0);
    ASSERT_TRUE(fractal->PolygonCount(0, faces, vertices));
    EXPECT_EQ(faces, 0);
    // 1000 rays towards the centre: most of them hit the default mandelbulb, on its surface.
    EXPECT_GT(vertices, 500);
    EXPECT_LE(vertices, 1000);
    for (const Point3& p : fractal->pointCloud().verts) {
        EXPECT_LE(p.Length(), 1.91f);
    }
    const std::vector<Point3> first = fractal->pointCloud().verts;
    const int builds = fractal->pointCloudBuilds();
    fractal->updatePreview(0);
    // Nothing changed between the two calls, so the second one reuses the cloud.
    EXPECT_EQ(fractal->pointCloudBuilds(), builds);

    // A change of the block rebuilds it, the same values give the same cloud again.
    block()->SetValue(C::MANDELBULB_POWER, 0, 8);
    fractal->updatePreview(0);
    // Writing the default power 8 again still sends a change message, and that alone triggers a
    // rebuild. The points come out identical because the rays start from a fixed seed.
    EXPECT_EQ(fractal->pointCloudBuilds(), builds + 1);
    EXPECT_EQ(fractal->pointCloud().verts, first);
    block()->SetValue(C::MANDELBULB_POWER, 0, 3);
    fractal->updatePreview(0);
    EXPECT_NE(fractal->pointCloud().verts, first);
    // The parameter counts thousands of rays: 3 asks for 3000, and more than 1500 hits could not
    // come from the single thousand used so far.
    block()->SetValue(C::POINT_PREVIZ_COUNT, 0, 3);
    fractal->updatePreview(0);
    fractal->PolygonCount(0, faces, vertices);
    EXPECT_GT(vertices, 1500);

    // A fractal that no ray hits shows no dots; the viewport draws one dot per point.
    block()->SetValue(C::POINT_PREVIZ_COUNT, 0, 1);
    block()->SetValue(C::FRACTAL_TYPE, 0, 2);
    // A density of 0 everywhere gives the rays nothing to hit, so the cloud is empty while its
    // mode stays selected.
    block()->SetValue(C::TEXMAP, 0, static_cast<Host::Texmap*>(new ConstantTex(0.f)));
    sideView(5.f);
    EXPECT_EQ(count(record(), Host::ViewportPrimitive::MARKER), 0);
    fractal->PolygonCount(0, faces, vertices);
    EXPECT_EQ(vertices, 0);
    // With the slot empty, the density-map type is drawn as a mandelbulb, so the points return
    // although the type was not changed.
    block()->SetValue(C::TEXMAP, 0, static_cast<Host::Texmap*>(nullptr));
    const auto drawn = record();
    fractal->PolygonCount(0, faces, vertices);
    EXPECT_GT(vertices, 0);
    // One marker for each point of the cloud and no mesh faces: the sphere does not show through
    // in this mode.
    EXPECT_EQ(count(drawn, Host::ViewportPrimitive::MARKER), vertices);
    EXPECT_EQ(count(drawn, Host::ViewportPrimitive::MESH_FACE), 0);
}

// Works on the stored samples, where each pixel holds a position and, in the fourth component, its
// shade; a negative shade means that nothing is drawn there.
TEST_F(FractalObjectTest, TheFullPreviewShootsOneRayPerBlockAndFallsBackToTheSphere) {
    block()->SetValue(C::PREVIZ_TYPE, 0, int(C::FULL));
    // 103 columns are not a multiple of the 5-pixel blocks.
    sideView(4.f, 103, 61);
    int faces = -7, vertices = -7;
    // Full mode has no counts to report: the call returns false and leaves both arguments alone,
    // which the -7 makes visible.
    EXPECT_FALSE(fractal->PolygonCount(0, faces, vertices));
    EXPECT_EQ(faces, -7);
    const auto drawn = record();
    ASSERT_EQ(fractal->fullPreviewWidth(), 103);
    ASSERT_EQ(fractal->fullPreviewHeight(), 61);
    const auto& samples = fractal->fullPreviewSamples();
    ASSERT_EQ(samples.size(), std::size_t(103 * 61));
    // Samples are stored column by column, so the column index is multiplied by the height: pixel
    // (2, 3) is element 2 * 61 + 3 = 125.
    const auto at = [&](int i, int j) { return samples[std::size_t(i) * 61 + std::size_t(j)]; };
    int shown = 0;
    for (const Float4& s : samples) {
        shown += s[3] >= 0.f ? 1 : 0;
        EXPECT_LE(s[3], 1.f);
    }
    // Loose bounds: at least a twentieth of the 6283 pixels show the fractal, and some of the
    // background stays empty.
    EXPECT_GT(shown, 103 * 61 / 20);
    EXPECT_LT(shown, 103 * 61);
    EXPECT_EQ(count(drawn, Host::ViewportPrimitive::MARKER), shown);
    // The block columns on the library's scheduler give the same samples as on this thread.
    {
        // Has to be a copy: samples refers to the object's own vector, which the next redraw
        // overwrites.
        const std::vector<Float4> inline_ = samples;
        ASSERT_TRUE(Lib::startup());
        // With the library started, the redraw computes its block columns on the scheduler; the
        // earlier one ran on this thread.
        record();
        Lib::shutdown();
        // Compares bytes, so the result must not depend on the thread count even in the last bit.
        EXPECT_EQ(std::memcmp(inline_.data(), fractal->fullPreviewSamples().data(), inline_.size() * sizeof(Float4)),
                  0);
    }
    // Every pixel of a block takes its block's shade, up to the last, partial block column.
    for (int j = 0; j < 61; ++j) {
        for (int i = 0; i < 103; ++i) {
            // Subtracting the remainder gives the block's first pixel: pixel (102, 60) belongs to
            // the block at (100, 60), which is 3 columns wide and 1 row high because 103 and 61
            // leave those remainders.
            ASSERT_EQ(at(i, j)[3], at(i - i % 5, j - j % 5)[3]) << i << ", " << j;
        }
    }
    // Dots lie on the rays of their pixels at the block's distance: inside the fractal's box.
    for (const Float4& s : samples) {
        if (s[3] >= 0.f) {
            // Checks x and z, the two axes across the view; y is the depth, since the camera looks
            // along it.
            EXPECT_LE(std::fabs(s[0]), 1.25f);
            EXPECT_LE(std::fabs(s[2]), 1.25f);
        }
    }
    // Other parameters, another image; one ray per pixel at resolution 0.
    const std::vector<Float4> before = samples;
    block()->SetValue(C::MANDELBULB_POWER, 0, 2);
    record();
    EXPECT_NE(std::memcmp(before.data(), fractal->fullPreviewSamples().data(), before.size() * sizeof(Float4)), 0);
    // Blocks shrink from 5 pixels to 1, so neighbours inside a former block are now free to
    // differ.
    block()->SetValue(C::PREVIZ_RESOLUTION, 0, 0);
    record();
    int differing = 0;
    for (int j = 0; j + 1 < 61; ++j) {
        for (int i = 0; i + 1 < 103; ++i) {
            differing += fractal->fullPreviewSamples()[std::size_t(i) * 61 + std::size_t(j)][3] !=
                                 fractal->fullPreviewSamples()[std::size_t(i + 1) * 61 + std::size_t(j)][3]
                             ? 1
                             : 0;
        }
    }
    EXPECT_GT(differing, 0);

    // An orthographic view shows the sphere instead.
    host->viewport().perspective = false;
    const auto ortho = record();
    EXPECT_EQ(count(ortho, Host::ViewportPrimitive::MARKER), 0);
    // The whole sphere mesh is drawn, although the block still asks for the full preview: that
    // preview needs a perspective view.
    EXPECT_EQ(count(ortho, Host::ViewportPrimitive::MESH_FACE), fractal->previewMesh().getNumFaces());
}

// A new object starts in sphere mode, so the first checks run without setting the preview type.
TEST_F(FractalObjectTest, TheSphereShowsAsRenderItemsAndIsHitInEveryMode) {
    Host::HostViewport& viewport = sideView(5.f, 200, 200);
    int faces = 0, vertices = 0;
    ASSERT_TRUE(fractal->PolygonCount(0, faces, vertices));
    // The unit sphere of 32 segments and 32 rings (the plug-in's sphere builder), one material.
    EXPECT_EQ(faces, 2 * 32 * 32);
    // 32 rings of 32 vertices plus two poles make 1026. The faces agree: 31 bands of 64 triangles
    // and two caps of 32 give 2048.
    EXPECT_EQ(vertices, 32 * 32 + 2);
    const Host::Mesh& sphere = fractal->previewMesh();
    // The rings divide the half circle from pole to pole into 33 steps, so vertex 2 lies one step,
    // pi / 33, below the top.
    EXPECT_FLOAT_EQ(sphere.verts[2].z, std::cos(3.14159265f / 33.f));
    for (const Host::Face& face : sphere.faces) {
        ASSERT_EQ(face.matId, 0);
        ASSERT_EQ(face.smGroup, 1u);
    }
    const auto drawn = record();
    EXPECT_EQ(count(drawn, Host::ViewportPrimitive::MARKER), 0);
    EXPECT_GT(count(drawn, Host::ViewportPrimitive::MESH_FACE) + count(drawn, Host::ViewportPrimitive::TRIANGLE), 0);
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        block()->SetValue(C::PREVIZ_TYPE, 0, mode);
        Host::IPoint2 centre(100, 100);
        Host::IPoint2 corner(3, 3);
        // Seen from distance 5 with a field of view of 0.8, the unit sphere covers a radius of
        // about 48 pixels around the centre (100, 100); the point (3, 3) is some 137 pixels away
        // and misses it in every mode.
        EXPECT_NE(fractal->HitTest(0, node, Host::HITTYPE_POINT, 0, 0, &centre, &viewport), 0);
        EXPECT_EQ(fractal->HitTest(0, node, Host::HITTYPE_POINT, 0, 0, &corner, &viewport), 0);
    }
}

// The sphere preview draws once in either viewport mode: through the render items while the
// viewports run retained, through Display in legacy mode. The other previews draw through
// Display in both.
TEST_F(FractalObjectTest, TheSphereDrawsOnceInRetainedAndInLegacyViewports) {
    sideView(5.f, 200, 200);
    Host::IDisplayManager* manager = Host::GetIDisplayManager();
    ASSERT_NE(manager, nullptr);
    // The mode belongs to the host's display manager, not to the fixture, so it is kept and put
    // back for the tests that follow.
    const bool retainedBefore = manager->IsRetainedModeEnabled();
    const auto faces = [](const std::vector<Host::ViewportPrimitive>& drawn) {
        // The two modes may record the sphere as different kinds of primitive, so both kinds are
        // added up.
        return count(drawn, Host::ViewportPrimitive::MESH_FACE) + count(drawn, Host::ViewportPrimitive::TRIANGLE);
    };
    std::vector<int> sphereFaces, cloudMarkers;
    // Retained comes first, so index 0 of both lists is the retained result and index 1 the legacy
    // one.
    for (const bool retained : {true, false}) {
        SCOPED_TRACE(retained);
        manager->SetRetainedModeEnabled(retained);
        block()->SetValue(C::PREVIZ_TYPE, 0, int(C::SPHERE_ONLY));
        const auto sphere = record();
        sphereFaces.push_back(faces(sphere));
        EXPECT_EQ(count(sphere, Host::ViewportPrimitive::MARKER), 0);
        block()->SetValue(C::PREVIZ_TYPE, 0, int(C::POINT_CLOUD));
        const auto cloud = record();
        cloudMarkers.push_back(count(cloud, Host::ViewportPrimitive::MARKER));
        EXPECT_EQ(faces(cloud), 0);
    }
    manager->SetRetainedModeEnabled(retainedBefore);
    EXPECT_GT(sphereFaces[0], 0);
    // Equal counts mean the sphere is drawn once in each mode; drawn through both paths, one mode
    // would show twice as many faces.
    EXPECT_EQ(sphereFaces[0], sphereFaces[1]);
    EXPECT_GT(cloudMarkers[0], 0);
    EXPECT_EQ(cloudMarkers[0], cloudMarkers[1]);
}

// The rollout: each control writes its parameter within its range, the lists carry the types and
// the previews, and a preview picked in the list is what the viewport shows next.
TEST_F(FractalObjectTest, TheRolloutWritesTheParametersAndPicksThePreview) {
    host->editInCommandPanel(fractal);
    ASSERT_EQ(host->commandPanel().GetNumPanels(), 1);
    // Needs the panel opened above; returns whether the command ran and drops the error text.
    const auto ui = [&](const std::string& command) {
        Host::UiScript script(host->commandPanel());
        Host::MSTR error;
        return script.run(Host::toHost(String::fromUtf8(command)), error);
    };
    struct Case {
        const char* command;
        Host::ParamID id;
        float value;
    };
    // Spinners are named by their own control number, for example 5248 for the iterations. Three
    // rows go past a limit and expect the nearest bound: 500 becomes 200, 5 becomes 10 and -20
    // becomes -10. The last two rows put the type back to the mandelbulb and choose the point
    // cloud, which the drawing after the loop relies on.
    const Case cases[] = {
        {"spinner 5248 20", C::ITERATION_STEPS, 20},
        {"spinner 5248 500", C::ITERATION_STEPS, 200},
        {"spinner 5246 0.5", C::CDG_EPSILON, 0.5f},
        {"spinner 5257 5", C::RAYMARCHING_STEPS, 10},
        {"spinner 5254 3", C::PRECISION_STEPS, 3},
        {"spinner 5261 50", C::VALUE_ADAPTIVITY, 50},
        {"select 5136 1", C::FRACTAL_TYPE, 1},
        {"spinner 5252 4", C::MANDELBULB_POWER, 4},
        {"spinner 5243 -3", C::BOX_S, -3},
        {"spinner 5239 0.75", C::BOX_R, 0.75f},
        {"spinner 5235 1.5", C::BOX_F, 1.5f},
        {"spinner 5250 2", C::POINT_PREVIZ_COUNT, 2},
        {"spinner 5259 -20", C::PREVIZ_RESOLUTION, -10},
        {"select 5136 0", C::FRACTAL_TYPE, 0},
        {"select 5255 2", C::PREVIZ_TYPE, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(ui(c.command));
        // Integer and float parameters are read through different calls, so the block's own
        // definition decides which one to use.
        const bool isFloat = block()->GetParamDef(c.id).type == Host::TYPE_FLOAT;
        EXPECT_NEAR(isFloat ? block()->GetFloat(c.id, 0) : float(block()->GetInt(c.id, 0)), c.value, 1e-5f);
    }
    sideView(5.f);
    const auto drawn = record();
    int faces = 0, vertices = 0;
    ASSERT_TRUE(fractal->PolygonCount(0, faces, vertices));
    EXPECT_GT(vertices, 0);
    // As many markers as cloud points: the preview picked in the list is the one drawn, without
    // any call but the redraw.
    EXPECT_EQ(count(drawn, Host::ViewportPrimitive::MARKER), vertices);
    // Every label fits beside its spinner.
    Host::Testing::ExpectCleanPanel(Host::DrawRollupWindow(host->commandPanel()), host->commandPanel().GetPanelDlg(0),
                                    "Velmix Volume Fractal");
    host->endCommandPanelEdit();
}

// The shallow copy of the three objects whose state is their block: a new object of the class
// with its own block of the same values, sharing the maps the block holds; nothing throws.
TEST_F(FractalObjectTest, ShallowCopiesHaveTheirOwnBlockAndShareItsMaps) {
    struct Case {
        const char16_t* className;
        Host::SClass_ID superClass;
        Host::ParamID floatParam;
        Host::ParamID mapParam;
    };
    // 0xffff marks a class without a map parameter to check, as for the sun; the map checks are
    // skipped for it.
    const Case cases[] = {
        {u"VxFractal", Host::GEOMOBJECT_CLASS_ID, C::BOX_S, C::TEXMAP},
        {u"VelmixLight", Host::LIGHT_CLASS_ID, LightEmission::INTENSITY, LightEmission::TEXMAP},
        {u"VelmixSun", Host::LIGHT_CLASS_ID, Contract::SunParam::INTENSITY, 0xffff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.className, c.className + std::char_traits<char16_t>::length(c.className)));
        const Host::Class_ID id = Contract::utilityClassId(c.className);
        // The instance is cast to Host::Animatable first and then down to Host::Object, the same
        // two steps that make uses.
        auto* original = static_cast<Host::Object*>(
            static_cast<Host::Animatable*>(Host::CreateInstance(c.superClass, id)));
        ASSERT_NE(original, nullptr);
        // The node ties the original to the scene, so resetScene in TearDown disposes of it.
        host->CreateObjectNode(original, u"Original");
        Host::IParamBlock2* block = original->GetParamBlock(0);
        ASSERT_NE(block, nullptr);
        block->SetValue(c.floatParam, 0, 0.75f);
        Host::Texmap* map = nullptr;
        if (c.mapParam != 0xffff) {
            map = new ConstantTex(0.5f);
            // Set before the copy is made, so the copy has a map to share.
            ASSERT_TRUE(block->SetValue(c.mapParam, 0, map));
        }
        Host::Object* copy = nullptr;
        ASSERT_NO_THROW(copy = original->ShallowCopy(Host::ALL_CHANNELS));
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy, original);
        EXPECT_EQ(copy->ClassID(), id);
        Host::IParamBlock2* copied = copy->GetParamBlock(0);
        ASSERT_NE(copied, nullptr);
        EXPECT_NE(copied, block);
        EXPECT_FLOAT_EQ(copied->GetFloat(c.floatParam, 0), 0.75f);
        if (map) {
            // The same pointer, not an equal map: the copy refers to the original's map instead of
            // cloning it.
            EXPECT_EQ(copied->GetTexmap(c.mapParam, 0), map);
        }
        // The copy's own changes stay its own.
        copied->SetValue(c.floatParam, 0, 0.25f);
        EXPECT_FLOAT_EQ(block->GetFloat(c.floatParam, 0), 0.75f);
        // Deleting the copy must release its references without taking the originals along: the
        // first block and the shared map have to be alive afterwards, and the slot must still hold
        // the map.
        copy->DeleteThis();
        EXPECT_TRUE(Host::IsLiveTarget(block));
        if (map) {
            EXPECT_TRUE(Host::IsLiveTarget(map));
            EXPECT_EQ(block->GetTexmap(c.mapParam, 0), map);
        }
    }
}

} // namespace
} // namespace Velmix
