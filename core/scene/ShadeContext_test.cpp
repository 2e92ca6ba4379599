/*
 * Checks the answers of ShadeContext and the growth of ShadeContextStack against a small world
 * that is really traced. The fixture places a triangle and a sphere, installs a camera double and
 * prepares the world; hitAt then shoots a ray straight down and returns the filled context that
 * most tests question. The doubles answer with recognisable numbers or echo their arguments, so a
 * test can tell which values a query passed on. Tests change a context after the trace to reach
 * other cases, such as a missing primitive, another material or another session. The copy and
 * stack tests at the end work without the fixture.
 */
#include "core/scene/ShadeContext.h"

#include "base/geometry/MathConstants.h"
#include "core/api/IFrameBuffer.h"
#include "core/api/SettingIds.h"
#include "core/cameras/Camera.h"
#include "core/randomSamplers/PixelSampler.h"
#include "core/scene/materials/NativeMtl.h"
#include "core/scene/materials/bsdf/Bsdf.h"
#include "core/scene/materials/bsdf/BsdfValue.h"
#include "core/shading/SceneTracer.h"
#include "core/shading/ShadeContextStack.h"
#include "core/shading/TracingTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Velmix {
namespace {

using Testing::TraceMaterial;
using Testing::TraceWorld;

using Math::PI;

/// Records what it is asked; projects x and y of the point, footprint = scale x 2 (x 3 with a normal).
class CameraDouble : public Abstract::Camera {
public:
    CameraDouble() : Camera(Pixel(), Pixel(), Pixel()) {}
    void generateRays(const float*, const Vector2*, const Vector2*, int, Float4*, CameraRay*) const override {}
    // Ignores z and fills the caller's out, which it also returns: point (1, 2, 3) gives (10, 20).
    Vector2& projectToFilm(Vector2& out, float time, const Pos& point, Vector2 lens) const override {
        lastTime = time;
        lastLens = lens;
        out = Vector2(point.x() * 10.f, point.y() * 10.f);
        return out;
    }
    Float4& connectToPoint(Float4& importance, float, const Pos&, Vector2, Ray&, Vector2&) const override {
        return importance;
    }
    bool hasInverseSquareFalloff() const override { return true; }
    // The two factors differ so that the result alone shows whether a normal was passed: scale 2
    // gives 4 without one and 6 with one.
    float pixelFootprint(float time, const Pos&, const Dir* normal, float scale) const override {
        lastTime = time;
        withNormal = normal != nullptr;
        return scale * (normal ? 3.f : 2.f);
    }
    bool intersectsFrustum(float, const Pos&, const Pos&) const override { return true; }

    // Mutable because the overrides that write these fields are const. The start value -1 lies
    // outside the shutter interval [0, 1), so it can't be mistaken for a time that was passed in.
    mutable float lastTime = -1.f;
    mutable Vector2 lastLens;
    mutable bool withNormal = false;
};

/// A frame buffer of 320 x 240 pixels that keeps nothing.
class FrameBufferDouble : public IFrameBuffer {
public:
    void clearRegion(const PixelRect&, bool) override {}
    void setRenderStamp(const String&, bool) override {}
    Pixel getSize() const override { return Pixel(320, 240); }
    int getElementCount() const override { return 0; }
    String getElementName(int) const override { return String(); }
    bool isElementColorMapped(int) const override { return false; }
    Bitmap<Float4, 1> getBitmap(int, int, const PixelRect&) override { return Bitmap<Float4, 1>(); }
    Bitmap<RgbBytes, 1> getDisplayBitmap(int, int, int, int, const PixelRect&) override {
        return Bitmap<RgbBytes, 1>();
    }
    bool setColorMapping(const ColorMappingParams&) override { return false; }
    ColorMappingParams getColorMapping() const override { return {}; }
    FrameBufferPostProcess* getPostProcess() override { return nullptr; }
    bool saveExr(const FilePath&, const ExrStats&, const PixelRect&) override { return false; }
    Optional<ExrStats> loadExr(const FilePath&) override { return Optional<ExrStats>(); }
    ExrAttributes getExrAttributes() const override { return ExrAttributes(); }
    std::int64_t memoryUsage() const override { return 0; }
};

/// Records the dimensions it is asked for; answers 0.25 and (0.5, 0.75).
class SamplerDouble : public Abstract::PixelSampler {
public:
    // Adds one entry per call, whatever the count, so the list shows the number and order of
    // requests rather than of numbers handed out.
    void get1D(int dimension, int count, float* out) override {
        dimensions.push_back(dimension);
        for (int i = 0; i < count; ++i) {
            out[i] = 0.25f;
        }
    }
    void get2D(int dimension, int count, Vector2* out) override {
        dimensions.push_back(dimension);
        for (int i = 0; i < count; ++i) {
            out[i] = Vector2(0.5f, 0.75f);
        }
    }
    void nextSample() override {}
    std::vector<int> dimensions;
};

/// A BSDF whose value tells the outgoing direction it was given.
class EchoBsdf : public Abstract::Bsdf {
public:
    // Leaves the BSDF state alone; evaluate works from its arguments and needs no set-up.
    void setup(ShadeContext&, void*) const override {}
    int sample(const BsdfState&, const Dir&, const Vector2*, int, Dir*, BsdfValue*, float*) const override { return 0; }
    // Puts wo in the diffuse part and the queried direction in the reflection part, so a test can
    // check both after one call. The density is a constant that is exact in binary and can be
    // compared with EXPECT_EQ.
    void evaluate(const BsdfState&, const Dir& wo, const Dir* dirs, int count, BsdfValue* values,
                  float* pdfs) const override {
        for (int i = 0; i < count; ++i) {
            values[i].diffuse = Rgb(wo.x(), wo.y(), wo.z());
            values[i].reflection = Rgb(dirs[i].x(), dirs[i].y(), dirs[i].z());
            pdfs[i] = 0.125f;
        }
    }
    int sampleSpecular(const BsdfState&, const Dir&, const float*, int, Dir*, Rgb*) const override { return 0; }
};

/// One triangle with two mapping channels, placed by a rotating, scaling and moving instance;
/// a sphere beside it.
class ShadeContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        GeometryGroup& g = world.group(5);
        // A right triangle with legs 2 and 1, so the weights of object point (x, y) are x / 2 for
        // corner 1, y for corner 2 and the rest for corner 0.
        g.vertices.push(Pos(0.f, 0.f, 0.f));
        g.vertices.push(Pos(2.f, 0.f, 0.f));
        g.vertices.push(Pos(0.f, 1.f, 0.f));
        g.normals.push(Dir(0.f, 0.f, 1.f));
        // Channel 0: u along x (0 .. 4), v along y (0 .. 3). Channel 1: constant-w ramp.
        g.mapCoords.push(Pos(0.f, 0.f, 0.f));
        // With these corners u = 2x and v = 3y in object space; point (0.5, 0.25) has the
        // coordinates (1, 0.75).
        g.mapCoords.push(Pos(4.f, 0.f, 0.f));
        g.mapCoords.push(Pos(0.f, 3.f, 0.f));
        // The third components 1, 5 and 9 differ at the corners, so an interpolated value shows
        // which entries were mixed and with what weights.
        g.mapCoords.push(Pos(1.f, 1.f, 1.f));
        g.mapCoords.push(Pos(2.f, 1.f, 5.f));
        g.mapCoords.push(Pos(1.f, 2.f, 9.f));
        // The indices are stored corner by corner with the two channels side by side: corner 0 has
        // (0, 3), corner 1 has (1, 4), corner 2 has (2, 5).
        for (const int index : {0, 3, 1, 4, 2, 5}) {
            g.mapIndices.push(index);
        }
        g.setTag(2);
        TriangleData data = Testing::triangle(0, 1, 2);
        // Start of each corner's run in mapIndices; the channel number is added to it. Corner 1 in
        // channel 1 reads entry 2 + 1 = 3, which is coordinate 4.
        data.mapIndexStart[0] = 0;
        data.mapIndexStart[1] = 2;
        data.mapIndexStart[2] = 4;
        data.faceId = 77;
        g.addPrimitive(data);
        // The field keeps a plain pointer so that tests can change the material later; the
        // SharedPtr made below is what the instance receives.
        material = new TraceMaterial();
        material->bsdf.reset(new EchoBsdf);
        // A quarter turn about z, a uniform scale of 1.5 and a move by (1, 2, 3). Object point (x,
        // y, 0) lands at (1 - 1.5y, 2 + 1.5x, 3), so the triangle stays level and its normal still
        // points along +z.
        tm = AffineTm(0.f, -1.5f, 0.f, 1.f, 1.5f, 0.f, 0.f, 2.f, 0.f, 0.f, 1.5f, 3.f);
        instance = &TraceWorld::instance(g, tm, SharedPtr<Abstract::Material>(material), 4242);
        group = &g;

        GeometryGroup& spheres = world.group(6);
        spheres.addPrimitive(Testing::sphere());
        TraceWorld::instance(spheres, AffineTm::translation(Dir(10.f, 0.f, 0.f)), Testing::traceMaterial());

        world.session.setCamera(new CameraDouble);
        // Comes last, once both groups, their instances and the camera are in place; the tests
        // trace only after it.
        world.prepare();
    }

    /// The triangle hit at object-space point (x, y), shot from above in world space.
    ShadeContext hitAt(float x, float y, int rayType = 0) {
        // The ray starts 5 above the point and meets the level triangle head on. For (0.5, 0.25)
        // the target is (0.625, 2.75, 3) and the origin (0.625, 2.75, 8).
        const Pos target = tm * Pos(x, y, 0.f);
        ShadeContext c = world.context(target + Dir(0.f, 0.f, 5.f), Dir(0.f, 0.f, -1.f), 0.5f, rayType);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and can't be
        // used in a function that returns a context. After a miss the test goes on with a context
        // that has no hit.
        EXPECT_TRUE(world.session.tracer().intersect(c)) << x << " " << y;
        return c;
    }

    TraceWorld world;
    TraceMaterial* material = nullptr;
    SceneInstance* instance = nullptr;
    GeometryGroup* group = nullptr;
    AffineTm tm;
};

// The kind follows from which pointers are set: neither gives 93, a material alone 45, both 38.
// The environment flag wins over a complete surface hit and gives 93.
TEST_F(ShadeContextTest, HitKinds) {
    struct Case {
        bool primitive;
        bool material;
        std::uint32_t flags;
        int kind;
    };
    ShadeContext hit = hitAt(0.5f, 0.25f);
    for (const Case& test : {Case{false, false, 0, 93}, Case{false, true, 0, 45}, Case{true, true, 0, 38},
                             Case{true, true, ShadeContext::FLAG_ENVIRONMENT, 93}}) {
        // Starts from the full hit, so the remaining hit fields stay filled. A zero face id or a
        // null instance must therefore come from the missing pointers and not from blank data.
        ShadeContext c = hit;
        c.primitive = test.primitive ? hit.primitive : nullptr;
        c.material = test.material ? hit.material : nullptr;
        c.flags = test.flags;
        EXPECT_EQ(c.getHitKind(), test.kind);
        EXPECT_EQ(c.getInstance(), test.primitive || test.material ? instance : nullptr);
        EXPECT_EQ(c.isBackFace(), test.primitive && c.backFace);
        EXPECT_EQ(c.getFaceId(), test.primitive ? 77u : 0u);
    }
}

TEST_F(ShadeContextTest, TheHitsMaterialGivesItsNameAndGBufferId) {
    material->properties.gBufferId = 12;
    ShadeContext c = hitAt(0.5f, 0.25f);
    EXPECT_EQ(hitMaterialName(c), String(u"TraceMaterial"));
    // Fatal, because the next line reads the optional's value, which exists only when the hit has
    // a material.
    ASSERT_TRUE(hitMaterialGBufferId(c));
    EXPECT_EQ(hitMaterialGBufferId(c).get(), 12);
    c.material = nullptr;
    EXPECT_EQ(hitMaterialName(c), String());
    EXPECT_FALSE(hitMaterialGBufferId(c));
}

TEST_F(ShadeContextTest, MappingCoordinatesAreInterpolatedWithChannelsClampedToTheList) {
    const ShadeContext c = hitAt(0.5f, 0.25f);
    const Float4 bary = c.getBarycentrics();
    EXPECT_NEAR(bary[0] + bary[1] + bary[2], 1.f, 1e-6f);
    // Object point (0.5, 0.25): weights 0.5 (corner 0), 0.25 (corner 1), 0.25 (corner 2).
    EXPECT_NEAR(bary[0], 0.5f, 1e-5f);
    EXPECT_NEAR(bary[1], 0.25f, 1e-5f);
    const Float4 uv = c.getMapCoords(0);
    EXPECT_NEAR(uv[0], 1.f, 1e-5f);
    EXPECT_NEAR(uv[1], 0.75f, 1e-5f);
    // The third component is 0.5 x 1 + 0.25 x 5 + 0.25 x 9 = 4.
    const Float4 second = c.getMapCoords(1);
    EXPECT_NEAR(second[2], 0.5f * 1.f + 0.25f * 5.f + 0.25f * 9.f, 1e-5f);
    // Channel 5 of every corner lies at or past the list's end: its last entry is read.
    const Float4 beyond = c.getMapCoords(5);
    EXPECT_NEAR(beyond[0], 1.f, 1e-5f);
    EXPECT_NEAR(beyond[2], 9.f, 1e-5f);
    // Channel 3 of corner 0 is entry 3; corners 1 and 2 are clamped to entry 5.
    const Float4 third = c.getMapCoords(3);
    EXPECT_NEAR(third[2], 0.5f * 5.f + 0.25f * 9.f + 0.25f * 9.f, 1e-5f);

    ShadeContext plain = c;
    // A negative base for the first corner is enough to mark the hit as having no mapping; the
    // barycentrics are then returned as the coordinates.
    plain.mapIndexBase[0] = -1;
    EXPECT_EQ(plain.getMapCoords(0)[0], bary[0]);
    EXPECT_EQ(plain.getMapCoords(0)[2], bary[2]);
}

// Lane k of the gradient is the sum over the three world axes of the absolute change of coordinate
// k along that axis within the surface. In channel 0, u changes by 2 / 1.5 = 1.333 along world y
// and v by 3 / 1.5 = 2 along world x, so the gradient is about (1.333, 2, 0).
TEST_F(ShadeContextTest, TheMappingGradientMatchesFiniteDifferences) {
    // Small enough that every shifted point stays inside the triangle: 0.01 in the world is under
    // 0.007 in object space. The mapping is linear there, so the central difference has no error
    // but rounding.
    const float h = 0.01f;
    for (const Pos& at : {Pos(0.5f, 0.25f, 0.f), Pos(1.f, 0.2f, 0.f), Pos(0.2f, 0.6f, 0.f)}) {
        const ShadeContext c = hitAt(at.x(), at.y());
        // Must have unit length, since the projection below subtracts dot(e, n) * n.
        const Dir n = normalize(Dir(c.geometricNormal.x(), c.geometricNormal.y(), c.geometricNormal.z()));
        for (const int channel : {0, 1}) {
            const Float4 gradient = c.getMapCoordsGradient(channel);
            Float4 sum;
            for (int axis = 0; axis < 3; ++axis) {
                Dir e(axis == 0 ? 1.f : 0.f, axis == 1 ? 1.f : 0.f, axis == 2 ? 1.f : 0.f);
                // The surface is a plane: move within it, along the axis' projection.
                e = e - dot(e, n) * n;
                const Pos p = Pos(c.position.x(), c.position.y(), c.position.z());
                // Both rays start 2 off the plane and go back along the normal, so they hit
                // exactly at the shifted points. For the axis along the normal e becomes zero,
                // both rays coincide and the axis adds nothing.
                ShadeContext plus = world.context(p + e * h + n * 2.f, -n);
                ShadeContext minus = world.context(p - e * h + n * 2.f, -n);
                ASSERT_TRUE(world.session.tracer().intersect(plus));
                ASSERT_TRUE(world.session.tracer().intersect(minus));
                // The absolute value is taken per axis before adding, so changes of opposite sign
                // don't cancel.
                sum += abs((plus.getMapCoords(channel) - minus.getMapCoords(channel)) / (2.f * h));
            }
            for (int k = 0; k < 3; ++k) {
                // The tolerance grows with the value, because the rounding error of the hit
                // positions is divided by 2h = 0.02 and scales with the slope.
                EXPECT_NEAR(gradient[k], sum[k], 2e-3f * (1.f + sum[k])) << "channel " << channel << " lane " << k;
            }
        }
    }
}

TEST_F(ShadeContextTest, CornersFramesAndTransformsOfTheHitTriangle) {
    const ShadeContext c = hitAt(0.5f, 0.25f);
    Pos corners[3];
    Float4 coords[3];
    ASSERT_TRUE(c.getTriangleCorners(0, corners, coords));
    // Corners are returned in world space: corner 1 is (1, 5, 3).
    EXPECT_NEAR(corners[1].x(), (tm * Pos(2.f, 0.f, 0.f)).x(), 1e-5f);
    EXPECT_NEAR(corners[1].y(), (tm * Pos(2.f, 0.f, 0.f)).y(), 1e-5f);
    EXPECT_EQ(coords[1][0], 4.f);
    EXPECT_EQ(coords[2][1], 3.f);

    // U follows the world image of the object x axis, V that of the y axis (u grows along x, v
    // along y), N is the shading normal.
    const AffineTm frame = c.getDpDuvw(0);
    // The frame's vectors are its columns, so the row index runs. Here U is world (0, 1, 0) and V
    // is (-1, 0, 0); the fourth column holds no translation.
    const Dir u(frame(0, 0), frame(1, 0), frame(2, 0));
    const Dir v(frame(0, 1), frame(1, 1), frame(2, 1));
    const Dir nn(frame(0, 2), frame(1, 2), frame(2, 2));
    EXPECT_NEAR(dot(u, normalize(tm * Dir(1.f, 0.f, 0.f))), 1.f, 1e-5f);
    EXPECT_NEAR(dot(v, normalize(tm * Dir(0.f, 1.f, 0.f))), 1.f, 1e-5f);
    EXPECT_NEAR(dot(nn, Dir(c.shadingNormal.x(), c.shadingNormal.y(), c.shadingNormal.z())), 1.f, 1e-6f);
    EXPECT_EQ(frame(0, 3), 0.f);

    const AffineTm toWorld = c.getInstanceTm();
    const AffineTm toObject = c.getInstanceInverseTm();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(toWorld(i, j), tm(i, j), 1e-5f);
        }
    }
    const Pos back = toObject * c.position;
    EXPECT_NEAR(back.x(), 0.5f, 1e-5f);
    EXPECT_NEAR(back.y(), 0.25f, 1e-5f);
    // Hides the fixture's world for the rest of this test. The box reaches down to x = -0.5 at
    // corner 2 and up to y = 5 at corner 1.
    const BBox world = c.getInstanceWorldBounds();
    EXPECT_NEAR(world.minimum[0], (tm * Pos(0.f, 1.f, 0.f)).x(), 1e-5f);
    EXPECT_NEAR(world.maximum[1], (tm * Pos(2.f, 0.f, 0.f)).y(), 1e-5f);
    // The hit's place in the object's bounding box as fractions of its size: 0.5 / 2 and 0.25 / 1.
    // The box has no height in z, and that lane is expected to be 0 and not the result of a
    // division by zero.
    const Float4 inBox = c.getObjectBoxPosition();
    EXPECT_NEAR(inBox[0], 0.25f, 1e-5f);
    EXPECT_NEAR(inBox[1], 0.25f, 1e-5f);
    EXPECT_NEAR(inBox[2], 0.f, 1e-5f);
    EXPECT_EQ(c.getInstanceValue(), 4242u);
    EXPECT_EQ(c.getInstanceData(), nullptr);
}

TEST_F(ShadeContextTest, SphereHitsHaveNoTriangleAndAFrameAroundTheNormal) {
    // Aimed at the top of the unit sphere centred at (10, 0, 0), where the normal is (0, 0, 1).
    ShadeContext c = world.context(Pos(10.f, 0.f, 5.f), Dir(0.f, 0.f, -1.f));
    ASSERT_TRUE(world.session.tracer().intersect(c));
    Pos corners[3];
    Float4 coords[3];
    EXPECT_FALSE(c.getTriangleCorners(0, corners, coords));
    const Float4 gradient = c.getMapCoordsGradient(0);
    EXPECT_EQ(gradient[0], 0.f);
    EXPECT_EQ(gradient[2], 0.f);
    // The normal points up (|z| > 0.999): the frame is built with the x axis.
    const AffineTm frame = c.getDpDuvw(0);
    const Dir u(frame(0, 0), frame(1, 0), frame(2, 0));
    const Dir v(frame(0, 1), frame(1, 1), frame(2, 1));
    const Dir n(frame(0, 2), frame(1, 2), frame(2, 2));
    EXPECT_NEAR(dot(u, v), 0.f, 1e-6f);
    EXPECT_NEAR(dot(u, n), 0.f, 1e-6f);
    EXPECT_NEAR(u.length(), 1.f, 1e-6f);
    // The normal crossed with the x axis, (0, 0, 1) x (1, 0, 0), is (0, 1, 0).
    EXPECT_NEAR(v.y(), 1.f, 1e-5f);
}

TEST_F(ShadeContextTest, IndexOfRefraction) {
    ShadeContext c = hitAt(0.5f, 0.25f);
    EXPECT_FLOAT_EQ(c.getIor(), 1.52f);
    struct Case {
        float ior;
        float expected;
    };
    // Values below 1 are inverted, 0.5 to 2, and zero gives the finite 1000 in place of an
    // infinite reciprocal.
    for (const Case& test : {Case{1.33f, 1.33f}, Case{0.5f, 2.f}, Case{0.f, 1000.f}}) {
        NativeMtlData data;
        data.refract.ior = NativeMtlData::scalar(test.ior);
        NativeMtl native(data, 0);
        // Borrowed for this pass of the loop; the material is destroyed at its end, and the next
        // pass sets a new pointer before asking again.
        c.material = &native;
        EXPECT_NEAR(c.getIor(), test.expected, 1e-4f * test.expected);
    }
}

TEST_F(ShadeContextTest, CameraQueriesUseTheContextTimeAndTheNormalOnlyForCameraRays) {
    // The cast holds because SetUp installs a CameraDouble.
    auto* camera = static_cast<const CameraDouble*>(world.session.camera());
    ShadeContext c = hitAt(0.5f, 0.25f);
    // Differs from the 0.5 used for tracing, so the camera is seen to get the context's present
    // time.
    c.time = 0.25f;
    const Vector2 film = c.cameraQuery();
    EXPECT_NEAR(film.x, c.position.x() * 10.f, 1e-4f);
    EXPECT_EQ(camera->lastTime, 0.25f);
    EXPECT_EQ(camera->lastLens, Vector2(0.5f, 0.5f));
    EXPECT_EQ(c.cameraQueryAt(Pos(1.f, 2.f, 3.f)), Vector2(10.f, 20.f));
    EXPECT_FLOAT_EQ(c.getFootprint(2.f), 4.f);
    EXPECT_FALSE(camera->withNormal);
    // This ray type makes the query hand over the normal; the type 0 that hitAt sets by default
    // does not.
    c.rayType = ShadeContext::RAY_DIRECT;
    EXPECT_FLOAT_EQ(c.getFootprint(2.f), 6.f);
    EXPECT_TRUE(camera->withNormal);
}

TEST_F(ShadeContextTest, TheCameraPositionIsTheOriginOfThePathsFirstRay) {
    // Sized once and never grown: children store the address of their parent, which a reallocation
    // would leave dangling.
    std::vector<ShadeContext> path(6);
    path[0] = world.context(Pos(1.f, 2.f, 3.f), Dir(0.f, 0.f, -1.f));
    for (int i = 1; i < 6; ++i) {
        path[i].initChild(path[i - 1]);
        // Set after initChild, which overwrites the origin with the parent's position. The first
        // child also has x = 1, so it is z = 3 that singles out the root.
        path[i].rayOrigin = Pos(float(i), 0.f, 0.f);
    }
    EXPECT_EQ(path[5].getDepth(), 5);
    const Pos camera = path[5].getCameraPosition();
    EXPECT_EQ(camera.x(), 1.f);
    EXPECT_EQ(camera.z(), 3.f);
}

TEST_F(ShadeContextTest, ScatteringAtSurfacesAndInMedia) {
    const ShadeContext c = hitAt(0.5f, 0.25f);
    Rgb values[4];
    float pdf = 0.f;
    const Dir toLight = normalize(Dir(0.f, 1.f, 1.f));
    c.evalBsdf(toLight, values, pdf);
    EXPECT_EQ(pdf, 0.125f);
    EXPECT_FLOAT_EQ(values[0].b(), 1.f); // wo: the reversed ray direction (0, 0, 1)
    EXPECT_FLOAT_EQ(values[2].g(), toLight.y());

    // Has neither primitive nor material, so evalBsdf uses the phase function of a medium in place
    // of a BSDF.
    ShadeContext medium;
    medium.rayDirection = Dir(0.f, 0.f, 1.f);
    struct Case {
        float g;
        Dir dir;
        float expected;
    };
    // Henyey-Greenstein, (1 - g²) / (4 pi (1 + g² - 2 g cos)^1.5), with g = 0.5. Going straight
    // on, the bracket is 0.25 and the density about 0.477; turning back, it is 2.25 and the
    // density about 0.0177. With g = 0 it is 1 / (4 pi) in all directions.
    const float forward = (1.f - 0.25f) / (4.f * PI * std::pow(1.f + 0.25f - 1.f, 1.5f));
    const float backward = (1.f - 0.25f) / (4.f * PI * std::pow(1.f + 0.25f + 1.f, 1.5f));
    for (const Case& test : {Case{0.f, Dir(1.f, 0.f, 0.f), 0.07957747f}, Case{0.5f, Dir(0.f, 0.f, 1.f), forward},
                             Case{0.5f, Dir(0.f, 0.f, -1.f), backward}}) {
        medium.media.current.meanCosine = test.g;
        // The opposite sign makes the two media give different densities, so reading the wrong
        // side would show.
        medium.media.behind.meanCosine = -test.g;
        medium.mediumSide = 0;
        medium.evalBsdf(test.dir, values, pdf);
        EXPECT_NEAR(pdf, test.expected, 1e-6f);
        EXPECT_NEAR(values[0].r(), test.expected, 1e-6f);
        EXPECT_EQ(values[3].r(), 0.f);
    }
    // The medium behind the surface when the side flag is set.
    medium.mediumSide = 1;
    // The loop leaves g = -0.5 behind the surface. Together with a cosine of -1 the bracket is
    // again 0.25, which is why the forward value is expected for a backward direction.
    medium.evalBsdf(Dir(0.f, 0.f, -1.f), values, pdf);
    EXPECT_NEAR(pdf, forward, 1e-6f);
}

TEST_F(ShadeContextTest, RandomNumbersShadowsAndSessionQueries) {
    ShadeContext c = hitAt(0.5f, 0.25f);
    SamplerDouble sampler;
    c.sampler = &sampler;
    EXPECT_EQ(c.sample1D(), 0.25f);
    EXPECT_EQ(c.sample2D(), Vector2(0.5f, 0.75f));
    EXPECT_EQ(sampler.dimensions, (std::vector<int>{45, 45}));

    // Towards the sphere's centre the sphere blocks; straight up nothing does.
    const Rgb blocked = c.traceShadow(Pos(10.f, 0.f, 0.f), 0);
    EXPECT_EQ(blocked[0], 0.f);
    const Rgb open = c.traceShadow(c.position + Dir(0.f, 0.f, 4.f), 0);
    EXPECT_EQ(open[0], 1.f);

    const BBox bounds = c.getSceneBounds();
    // The sphere's centre at x = 10 plus its radius 1.
    EXPECT_NEAR(bounds.maximum[0], 11.f, 1e-5f);
    EXPECT_EQ(c.getSceneOptions(), &world.scene.sun);
    EXPECT_EQ(c.getSceneCamera(), &world.scene.camera);
    EXPECT_EQ(c.getThreadIndex(), 0);
    EXPECT_EQ(c.getRay().direction.z(), -1.f);

    // Declared before the session that is given its address, so it is destroyed after it. The
    // image size reaches the context through its session pointer.
    FrameBufferDouble frameBuffer;
    RenderSession session(&world.scene, &world.settings, &frameBuffer, &world.logger, HostRenderInfo(), &world.stats,
                          &Testing::testScheduler());
    c.session = &session;
    EXPECT_EQ(c.getImageSize(), Pixel(320, 240));
}

TEST_F(ShadeContextTest, DisplayMappingAndItsInverse) {
    ColorMappingParams params;
    params.gamma = 1.f;
    params.highlightCompression = 1.5f;
    params.contrast = 1.7f;
    params.simpleExposure = -0.5f;
    params.colorTemp = 5000.f;
    world.session.setColorMapping(ColorMapping(params));
    const ShadeContext c = hitAt(0.5f, 0.25f);
    // Exposure is a power of two: 2^-0.5 is about 0.707.
    EXPECT_FLOAT_EQ(c.getExposure(), std::exp2(-0.5f));
    for (const Rgb& colour : {Rgb(0.1f, 0.2f, 0.3f), Rgb(0.5f, 0.4f, 0.05f), Rgb(0.8f, 0.7f, 0.6f)}) {
        const Rgb display = c.toDisplay(colour);
        // Keeps the round trip to colours that stay in display range; red is the largest component
        // of each input.
        ASSERT_LE(display.r(), 1.f);
        const Rgb back = c.fromDisplayLinear(display);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(back[i], colour[i], 1e-4f) << i;
        }
    }
    // With a gamma the inverse raises by the gamma first.
    params.gamma = 2.2f;
    // The context made above is used again: it asks its session for the mapping at each call, so
    // the change takes effect without a new hit.
    world.session.setColorMapping(ColorMapping(params));
    const Rgb colour(0.3f, 0.2f, 0.1f);
    const Rgb back = c.fromDisplay(c.toDisplay(colour));
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(back[i], colour[i], 2e-3f) << i;
    }
    // Highlight compression d (1 + k d) / (1 + d) with k = 1 / 2^2.
    params.gamma = 1.f;
    params.contrast = 1.f;
    params.highlightCompression = 2.f;
    params.simpleExposure = 0.f;
    params.colorTemp = 6500.f;
    world.session.setColorMapping(ColorMapping(params));
    // With k = 0.25 the input 50 gives 50 x 13.5 / 51, about 13.2: results above 1 are not cut
    // off, while negative input becomes 0.
    EXPECT_NEAR(c.toDisplay(Rgb(50.f, 50.f, 50.f)).g(), 50.f * 13.5f / 51.f, 1e-3f);
    EXPECT_EQ(c.toDisplay(Rgb(-1.f, -1.f, -1.f)).g(), 0.f);
}

TEST(ShadeContextCopyTest, CopiesTakeTheUsedListEntriesAndAValidLightCache) {
    ShadeContext a;
    a.indexCount = 3;
    // Entry 1 is left unwritten and is not compared, since the list has no initial values.
    a.indexList[0] = 7;
    a.indexList[2] = 9;
    a.lightCacheValid = 1;
    a.lightCache.count = 2;
    a.lightCache.estimates[1] = 0.5f;
    a.depth = 4;
    a.auxValue = 12;
    a.rayType = 2;
    a.throughput = Float4(0.5f, 0.25f, 1.f, 1.f);
    const ShadeContext b = a;
    EXPECT_EQ(b.indexCount, 3);
    EXPECT_EQ(b.indexList[2], 9);
    EXPECT_EQ(b.lightCache.count, 2);
    EXPECT_EQ(b.lightCache.estimates[1], 0.5f);
    EXPECT_EQ(b.depth, 4u);
    EXPECT_EQ(b.auxValue, 12u);
    EXPECT_EQ(b.getRayType(), 2);
    EXPECT_EQ(b.throughput[1], 0.25f);

    a.lightCacheValid = 0;
    ShadeContext c;
    // Uses assignment, where the copy above used the constructor. The source still holds a count
    // of 2, but its cache is no longer marked valid, so the target's stays empty.
    c = a;
    EXPECT_EQ(c.lightCache.count, 0);

    ShadeContext child;
    child.indexCount = 5;
    // Just a non-null address that is never followed; it shows that initChild clears what an
    // earlier hit left.
    child.primitive = reinterpret_cast<Abstract::Primitive*>(&a);
    // The fourth lane is 8 so that the check below proves initChild masks the position to x, y and
    // z.
    a.position = Pos(Float4(1.f, 2.f, 3.f, 8.f));
    a.time = 0.3f;
    child.initChild(a);
    EXPECT_EQ(child.depth, 5u);
    EXPECT_EQ(child.parent, &a);
    EXPECT_EQ(child.primitive, nullptr);
    EXPECT_EQ(child.indexCount, 0);
    EXPECT_EQ(child.time, 0.3f);
    EXPECT_EQ(child.rayOrigin.z(), 3.f);
    EXPECT_EQ(child.rayOrigin[3], 0.f);
    EXPECT_EQ(child.rayStart, 0.f);
    EXPECT_EQ(child.rayEnd, std::numeric_limits<float>::infinity());
}

TEST(ShadeContextStackTest, TheRootAndGrowthThatKeepsParentLinks) {
    TraceWorld world;
    // Set before the stack is built, whose first capacity follows from it: the root plus 2 bounces
    // makes 3.
    world.set(Setting::SHADING_MAX_RAY_DEPTH, PropertyValue(2));
    ShadeContextStack stack(world.session, 3, ShadeContext::FLAG_ENGINE);
    ASSERT_EQ(stack.size(), 1);
    EXPECT_EQ(stack.capacity(), 3);
    const ShadeContext& root = stack.root();
    EXPECT_EQ(root.session, &world.session);
    EXPECT_EQ(root.threadIndex, 3);
    EXPECT_EQ(root.flags, ShadeContext::FLAG_ENGINE);
    EXPECT_EQ(root.time, 0.5f);
    EXPECT_EQ(root.pathWeight, 1.f);
    EXPECT_EQ(root.directionPdf, 1000.f);
    EXPECT_EQ(root.primitive, nullptr);
    EXPECT_EQ(root.sampler, nullptr);
    for (int i = 1; i < 8; ++i) {
        ShadeContext& next = stack.push();
        // The parent is looked up after push, because growing may move the contexts and a
        // reference taken earlier could dangle. Pushing to 8 exceeds the first capacity of 3.
        next.initChild(stack[i - 1]);
    }
    EXPECT_EQ(stack.size(), 8);
    EXPECT_GE(stack.capacity(), 8);
    for (int i = 1; i < 8; ++i) {
        // Compares with the present addresses, so links made before the stack grew must still
        // point at the right neighbour.
        EXPECT_EQ(stack[i].parent, &stack[i - 1]) << i;
        EXPECT_EQ(stack[i].getDepth(), i);
    }
    stack.pop();
    EXPECT_EQ(stack.size(), 7);
    // More pops than contexts: the first six bring the size from 7 to 1, and the other four must
    // leave the root in place.
    for (int i = 0; i < 10; ++i) {
        stack.pop();
    }
    EXPECT_EQ(stack.size(), 1);
}

} // namespace
} // namespace Velmix
