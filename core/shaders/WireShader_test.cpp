// The wire and debug shaders on a small traced scene: corners before edges, invisible edges,
// world and pixel widths, moving triangles, and the false colours of every debug mode.

#include "core/api/WireShader.h"
#include "core/api/DebugShader.h"

#include "core/cameras/Camera.h"
#include "core/scene/materials/LayeredMtl.h"
#include "core/scene/materials/MaterialTesting.h"
#include "core/scene/materials/NativeMtl.h"
#include "core/shading/SceneTracer.h"
#include "core/shading/TracingTesting.h"

#include "base/common/Exception.h"

#include <gtest/gtest.h>

namespace Velmix {
namespace {

using Testing::TraceWorld;

/// A camera whose pixels all cover `size` world units.
class FootprintCamera final : public Abstract::Camera {
public:
    explicit FootprintCamera(float size) : Camera(Pixel(100, 100), Pixel(), Pixel(100, 100)), m_size(size) {}
    void generateRays(const float*, const Vector2*, const Vector2*, int, Float4*, CameraRay*) const override {
    }
    Vector2& projectToFilm(Vector2& out, float, const Pos&, Vector2) const override { return out; }
    Float4& connectToPoint(Float4& importance, float, const Pos&, Vector2, Ray&, Vector2&) const override {
        return importance;
    }
    bool hasInverseSquareFalloff() const override { return true; }
    float pixelFootprint(float, const Pos&, const Dir*, float scale) const override { return m_size * scale; }
    bool intersectsFrustum(float, const Pos&, const Pos&) const override { return true; }

private:
    float m_size;
};

/// Group 3: the triangle (0, 0, 0), (1, 0, 0), (0, 1, 0) scaled by 2 and moved to x = 10, so its
/// world corners are a = (10, 0, 0), b = (12, 0, 0), c = (10, 2, 0). Group 4: the same triangle
/// moving from x = 20 to x = 22 over the shutter (vertex keys). Group 5: a sphere at x = 30.
struct WireWorld {
    explicit WireWorld(const SharedPtr<Abstract::Material>& material = Testing::traceMaterial(),
                       std::uint8_t hiddenEdge = 3) {
        GeometryGroup& still = world.group(3);
        still.vertices.push(Pos(0.f, 0.f, 0.f));
        still.vertices.push(Pos(1.f, 0.f, 0.f));
        still.vertices.push(Pos(0.f, 1.f, 0.f));
        still.normals.push(Dir(0.f, 0.f, 1.f));
        TriangleData data = Testing::triangle(0, 1, 2);
        if (hiddenEdge < 3) {
            data.edgeVisible[hiddenEdge] = 0;
        }
        still.addPrimitive(data);
        TraceWorld::instance(still, AffineTm(2.f, 0.f, 0.f, 10.f, 0.f, 2.f, 0.f, 0.f, 0.f, 0.f, 2.f, 0.f),
                             material);

        GeometryGroup& moving = world.group(4);
        for (float x : {20.f, 22.f}) {
            moving.vertices.push(Pos(x, 0.f, 0.f));
            moving.vertices.push(Pos(x + 2.f, 0.f, 0.f));
            moving.vertices.push(Pos(x, 2.f, 0.f));
        }
        moving.normals.push(Dir(0.f, 0.f, 1.f));
        TriangleData keyed = Testing::triangle(0, 1, 2);
        keyed.vertexIndices.setSamplesCount(2);
        keyed.vertexIndices.getSample(0) = IndexTriple(0, 1, 2);
        keyed.vertexIndices.getSample(1) = IndexTriple(3, 4, 5);
        moving.addPrimitive(keyed);
        TraceWorld::instance(moving, AffineTm::IDENTITY, material);

        GeometryGroup& ball = world.group(5);
        ball.addPrimitive(Testing::sphere());
        TraceWorld::instance(ball, AffineTm::translation(Dir(30.f, 0.f, 0.f)), material);
        world.prepare();
    }

    ShadeContext hit(float x, float y, float time = 0.5f) {
        ShadeContext c = world.context(Pos(x, y, 5.f), Dir(0.f, 0.f, -1.f), time);
        EXPECT_TRUE(world.session.tracer().intersect(c)) << x << " " << y;
        return c;
    }

    TraceWorld world;
};

TEST(WireShader, CornersEdgesAndInterior) {
    WireWorld w;
    WireShader shader;
    shader.worldSpace = true;
    shader.verticesOn = true;
    shader.edgesOn = true;
    shader.vertexWidth = 0.1f;
    shader.edgeWidth = 0.05f;
    const struct {
        float x, y;
        WireShader::Result expected;
    } POINTS[] = {
        {10.05f, 0.05f, WireShader::VERTEX}, // inside both bands of corner a: the corner wins
        {11.95f, 0.02f, WireShader::VERTEX}, // corner b
        {10.03f, 0.6f, WireShader::EDGE},    // 0.03 from edge ac
        {11.f, 0.04f, WireShader::EDGE},     // 0.04 from edge ab
        {10.97f, 0.97f, WireShader::EDGE},   // about 0.042 from the slanted edge bc
        {10.5f, 0.5f, WireShader::NEITHER},  {10.08f, 0.6f, WireShader::NEITHER},
    };
    for (const auto& p : POINTS) {
        EXPECT_EQ(shader.eval(w.hit(p.x, p.y)), p.expected) << p.x << " " << p.y;
    }
    shader.edgesOn = false;
    EXPECT_EQ(shader.eval(w.hit(10.03f, 0.6f)), WireShader::NEITHER);
    EXPECT_EQ(shader.eval(w.hit(10.05f, 0.05f)), WireShader::VERTEX);
    shader.verticesOn = false;
    shader.edgesOn = true;
    EXPECT_EQ(shader.eval(w.hit(10.05f, 0.05f)), WireShader::EDGE);
}

TEST(WireShader, InvisibleEdgesOnlyWithAllEdges) {
    // Edge flag 1 belongs to edge ac, opposite corner 1.
    WireWorld w(Testing::traceMaterial(), 1);
    WireShader shader;
    shader.worldSpace = true;
    shader.edgesOn = true;
    shader.edgeWidth = 0.05f;
    EXPECT_EQ(shader.eval(w.hit(10.03f, 0.6f)), WireShader::NEITHER);
    EXPECT_EQ(shader.eval(w.hit(11.f, 0.04f)), WireShader::EDGE);
    shader.allEdges = true;
    EXPECT_EQ(shader.eval(w.hit(10.03f, 0.6f)), WireShader::EDGE);
}

TEST(WireShader, PixelWidthsMovingTrianglesAndOtherHits) {
    WireWorld w;
    WireShader shader;
    shader.edgesOn = true;
    shader.edgeWidth = 5.f;
    // Without a camera a pixel has no size.
    EXPECT_EQ(shader.eval(w.hit(10.03f, 0.6f)), WireShader::NEITHER);
    w.world.session.setCamera(new FootprintCamera(0.01f));
    EXPECT_EQ(shader.eval(w.hit(10.03f, 0.6f)), WireShader::EDGE);
    EXPECT_EQ(shader.eval(w.hit(10.07f, 0.6f)), WireShader::NEITHER);

    // The moving triangle's edge x = 20 + 2 t, read at the hit's time.
    shader.worldSpace = true;
    shader.edgeWidth = 0.05f;
    EXPECT_EQ(shader.eval(w.hit(21.03f, 0.6f, 0.5f)), WireShader::EDGE);
    EXPECT_EQ(shader.eval(w.hit(21.03f, 0.6f, 0.25f)), WireShader::NEITHER);
    EXPECT_EQ(shader.eval(w.hit(20.53f, 0.6f, 0.25f)), WireShader::EDGE);

    EXPECT_EQ(shader.eval(w.hit(30.f, 0.f)), WireShader::NEITHER);
    EXPECT_EQ(shader.eval(Testing::StubShadeContext()), WireShader::NEITHER);
}

void expectColor(const Rgb& actual, float r, float g, float b) {
    EXPECT_FLOAT_EQ(actual.r(), r);
    EXPECT_FLOAT_EQ(actual.g(), g);
    EXPECT_FLOAT_EQ(actual.b(), b);
}

TEST(DebugShader, FalseColoursOfEveryMode) {
    NativeMtlData lambert;
    lambert.name = u"abc";
    lambert.diffuse = ColorOrMap(Rgb(0.5f, 0.5f, 0.5f), nullptr);
    const auto native = lambert.createMaterial().dynamicCast<Abstract::Material>();
    WireWorld w(native);
    DebugShader shader;
    const ShadeContext still = w.hit(10.5f, 0.5f);
    const ShadeContext moving = w.hit(21.5f, 0.5f);
    const ShadeContext ball = w.hit(30.f, 0.f);

    shader.mode = DebugShader::PRIMITIVE_TYPE;
    expectColor(shader.eval(still), 0.f, 1.f, 0.f);
    expectColor(shader.eval(moving), 0.f, 0.f, 1.f);
    expectColor(shader.eval(ball), 1.f, 0.f, 0.f);

    shader.mode = DebugShader::MATERIAL_TYPE;
    expectColor(shader.eval(still), 0.f, 1.f, 0.f);
    shader.mode = DebugShader::BSDF_TYPE;
    expectColor(shader.eval(still), 0.f, 1.f, 0.f);

    // The bytes of the hash of the hash of the name's UTF-16 bytes.
    shader.mode = DebugShader::MATERIAL;
    expectColor(shader.eval(still), 167.f / 255.f, 61.f / 255.f, 100.f / 255.f);
    // Instance 0 of group 3.
    shader.mode = DebugShader::INSTANCE;
    expectColor(shader.eval(still), 181.f / 255.f, 88.f / 255.f, 99.f / 255.f);
    shader.mode = DebugShader::PRIMITIVE;
    const Rgb one = shader.eval(still);
    const Rgb same = shader.eval(w.hit(10.2f, 0.3f));
    expectColor(same, one.r(), one.g(), one.b());
    EXPECT_FALSE(one.r() == shader.eval(moving).r() && one.g() == shader.eval(moving).g());

    // Materials of other classes, and one without a BSDF.
    WireWorld traced;
    shader.mode = DebugShader::MATERIAL_TYPE;
    expectColor(shader.eval(traced.hit(10.5f, 0.5f)), 1.f, 0.f, 0.f);
    shader.mode = DebugShader::BSDF_TYPE;
    expectColor(shader.eval(traced.hit(10.5f, 0.5f)), 0.f, 0.f, 1.f);
    NativeMtlData glossy = lambert;
    glossy.reflect.color = ColorOrMap(Rgb(1.f, 1.f, 1.f), nullptr);
    WireWorld modular(glossy.createMaterial().dynamicCast<Abstract::Material>());
    expectColor(shader.eval(modular.hit(10.5f, 0.5f)), 1.f, 0.f, 0.f);
    LayeredMtlData layers;
    layers.base = lambert.createMaterial();
    WireWorld stacked(layers.createMaterial().dynamicCast<Abstract::Material>());
    shader.mode = DebugShader::MATERIAL_TYPE;
    expectColor(shader.eval(stacked.hit(10.5f, 0.5f)), 0.f, 0.f, 1.f);

    expectColor(shader.eval(Testing::StubShadeContext()), 0.f, 0.f, 0.f);
    shader.mode = 6;
    EXPECT_THROW(shader.eval(still), Exception);
}

} // namespace
} // namespace Velmix
