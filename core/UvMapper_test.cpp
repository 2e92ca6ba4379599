#include "base/geometry/MathConstants.h"
#include "core/api/UvMapper.h"

#include "core/api/CameraData.h"
#include "core/api/EnviroPortalMtlData.h"
#include "core/api/NativeMtlData.h"
#include "core/scene/materials/Material.h"
#include "core/scene/materials/MaterialTesting.h"
#include "core/scene/ShadeContext.h"

#include "base/common/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Velmix {
namespace {

using Math::PI;

void expectPos(const Pos& p, float x, float y, float z, float eps = 1e-5f) {
    EXPECT_NEAR(p.x(), x, eps);
    EXPECT_NEAR(p.y(), y, eps);
    EXPECT_NEAR(p.z(), z, eps);
}

/// A core shading context whose mapping, footprint, instance and camera answers are set by the
/// test; everything else is the core's own.
class MapperContext : public ShadeContext {
public:
    MapperContext() {
        primitive = reinterpret_cast<Abstract::Primitive*>(std::uintptr_t(16)); // a surface hit, never read
        rayOrigin = Pos(0.f, 0.f, 0.f);
        rayDirection = Dir(1.f, 0.f, 0.f);
    }
    Float4 getMapCoords(int channel) const override {
        lastChannel = channel;
        return coords;
    }
    Float4 getMapCoordsGradient(int) const override { return gradient; }
    float getFootprint(float scale) const override { return footprint * scale; }
    AffineTm getInstanceInverseTm() const override { return inverse; }
    Pixel getImageSize() const override { return Pixel(200, 100); }
    CameraData* getSceneCamera() const override { return camera; }
    Vector2 cameraQueryAt(const Pos&) const override { return image; }

    Float4 coords{0.25f, 0.5f, 0.75f, 0.f};
    Float4 gradient{1.f, 2.f, 3.f, 0.f};
    float footprint = 4.f;
    AffineTm inverse = AffineTm::IDENTITY;
    CameraData* camera = nullptr;
    Vector2 image{50.f, 25.f};
    mutable int lastChannel = -1;
};

TEST(UvMapperTest, PlacementTransform) {
    struct Case {
        const char* what;
        Dir scale;
        Dir offset;
        float angle;
        UvMapper::WrapMode u;
        bool realWorld;
        Pos in;
        Pos out;
    };
    const Dir one(1.f, 1.f, 1.f);
    const Dir zero(0.f, 0.f, 0.f);
    const Case cases[] = {
        {"identity", one, zero, 0.f, UvMapper::REPEAT, false, Pos(0.3f, 0.7f, 0.2f), Pos(0.3f, 0.7f, 0.2f)},
        {"identity real world", one, zero, 0.f, UvMapper::REPEAT, true, Pos(0.3f, 0.7f, 0.2f), Pos(0.3f, 0.7f, 0.2f)},
        {"quarter turn about the centre", one, zero, PI / 2.f, UvMapper::REPEAT, false, Pos(1.f, 0.5f, 0.f),
         Pos(0.5f, 1.f, 0.f)},
        {"quarter turn about the origin", one, zero, PI / 2.f, UvMapper::REPEAT, true, Pos(1.f, 0.5f, 0.f),
         Pos(-0.5f, 1.f, 0.f)},
        {"scale about the centre", Dir(2.f, 2.f, 1.f), zero, 0.f, UvMapper::REPEAT, false, Pos(1.f, 1.f, 0.f),
         Pos(1.5f, 1.5f, 0.f)},
        {"mirror doubles U", Dir(2.f, 2.f, 1.f), zero, 0.f, UvMapper::MIRROR, false, Pos(1.f, 1.f, 0.f),
         Pos(3.f, 1.5f, 0.f)},
        {"offset", one, Dir(0.25f, 0.f, 0.f), 0.f, UvMapper::REPEAT, false, Pos(0.25f, 0.f, 0.f), Pos(0.f, 0.f, 0.f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AffineTm tm = UvMapper::compute3zuRevTransform(c.scale, c.offset, c.angle, c.u, UvMapper::REPEAT,
                                                             c.realWorld);
        expectPos(tm * c.in, c.out.x(), c.out.y(), c.out.z());
    }
    const AffineTm mirrorV = UvMapper::compute3zuRevTransform(one, zero, 0.f, UvMapper::REPEAT, UvMapper::MIRROR, false);
    expectPos(mirrorV * Pos(0.25f, 0.25f, 0.5f), 0.25f, 0.5f, 0.5f);
}

TEST(UvMapperTest, SphericalEnvironmentCoordinates) {
    struct Case {
        Dir d;
        float rotation;
        float u;
        float v;
    };
    const Case cases[] = {
        {Dir(1.f, 0.f, 0.f), 0.f, 0.f, 0.5f},      {Dir(0.f, 1.f, 0.f), 0.f, 0.25f, 0.5f},
        {Dir(-1.f, 0.f, 0.f), 0.f, 0.5f, 0.5f},    {Dir(0.f, -1.f, 0.f), 0.f, 0.75f, 0.5f},
        {Dir(0.f, 0.f, 1.f), 0.f, 0.f, 1.f},       {Dir(0.f, 0.f, -1.f), 0.f, 0.f, 0.f},
        {Dir(0.f, 1.f, 0.f), 2.f * PI, 0.25f, 0.5f}, {Dir(0.f, 1.f, 0.f), -PI, 0.75f, 0.5f},
        {Dir(0.f, 0.f, 1.0000001f), 0.f, 0.f, 1.f},
    };
    for (const Case& c : cases) {
        const Pos p = UvMapper::enviroSpherical(c.d, c.rotation);
        EXPECT_NEAR(p.x(), c.u, 1e-5f) << c.d.x() << " " << c.d.y() << " " << c.d.z() << " rot " << c.rotation;
        EXPECT_NEAR(p.y(), c.v, 1e-5f) << c.d.x() << " " << c.d.y() << " " << c.d.z();
        EXPECT_TRUE(std::isfinite(p.y()));
        EXPECT_EQ(p.z(), 0.f);
    }
}

TEST(UvMapperTest, SurfaceProjectionsOfTheCoreContext) {
    MapperContext ctx;
    ctx.position = Pos(1.f, 2.f, 3.f);
    ctx.inverse = AffineTm::translation(Dir(-1.f, 0.f, 0.f));
    UvMapper m;
    m.tm = AffineTm::translation(Dir(0.f, 0.f, 5.f));
    m.mapChannel = 3;

    // UVW: the channel's coordinates transformed, W dropped even with a W translation.
    expectPos(m.computeUvw(ctx), 0.25f, 0.5f, 0.f);
    EXPECT_EQ(ctx.lastChannel, 3);
    m.mode = UvMapper::WORLD;
    expectPos(m.computeUvw(ctx), 1.f, 2.f, 8.f);
    m.mode = UvMapper::LOCAL;
    expectPos(m.computeUvw(ctx), 0.f, 2.f, 8.f);
    // Forced environment projection: the ray along +x.
    m.mode = UvMapper::FORCE_ENVIRO;
    expectPos(m.computeUvw(ctx), 0.f, 0.5f, 5.f);
    m.mode = 7;
    EXPECT_THROW(m.computeUvw(ctx), Exception);
}

TEST(UvMapperTest, OtherContextsReadTheChannelWithW) {
    Testing::StubShadeContext displacement;
    UvMapper m;
    m.mode = UvMapper::WORLD; // not consulted
    m.tm = AffineTm::translation(Dir(1.f, 2.f, 3.f));
    expectPos(m.computeUvw(displacement), 1.f, 2.f, 3.f);
}

TEST(UvMapperTest, PortalsAndMissesUseTheEnvironmentProjection) {
    MapperContext ctx;
    ctx.rayDirection = Dir(0.f, 1.f, 0.f);
    const SharedPtr<IMaterial> portal = EnviroPortalMtlData().createMaterial();
    UvMapper m;
    m.enviroRotate = PI / 2.f;

    ctx.material = portal.dynamicCast<Abstract::Material>().get();
    expectPos(m.computeUvw(ctx), 0.5f, 0.5f, 0.f);
    // The footprint ignores the portal: the surface footprint of UVW mode.
    const Dir d = m.computeDUvw(ctx);
    EXPECT_NEAR(d.x(), 4.f * 1.f * 0.5f, 1e-6f);
    EXPECT_NEAR(d.z(), 4.f * 3.f * 0.5f, 1e-6f);

    const SharedPtr<IMaterial> plain = NativeMtlData().createMaterial();
    ctx.material = plain.dynamicCast<Abstract::Material>().get();
    expectPos(m.computeUvw(ctx), 0.25f, 0.5f, 0.f);

    ctx.primitive = nullptr;
    expectPos(m.computeUvw(ctx), 0.5f, 0.5f, 0.f);
    ctx.flags = ShadeContext::FLAG_ENVIRONMENT;
    expectPos(m.computeUvw(ctx), 0.5f, 0.5f, 0.f);
    m.enviroMode = 5;
    EXPECT_THROW(m.computeUvw(ctx), Exception);
    EXPECT_THROW(m.computeDUvw(ctx), Exception);
}

TEST(UvMapperTest, ScreenProjection) {
    MapperContext ctx;
    ctx.primitive = nullptr;
    CameraData camera;
    camera.type = CameraData::SPHERICAL;
    camera.regionStart = Vector2(0.2f, 0.1f);
    camera.regionEnd = Vector2(0.6f, 0.5f);
    camera.originalAspectRatio = 2.f;
    ctx.camera = &camera;
    UvMapper m;
    m.enviroMode = UvMapper::SCREEN;
    // (50, 25) of 200 x 100 is (0.25, 0.25) of the image.
    expectPos(m.computeUvw(ctx), 0.2f + 0.4f * 0.25f, 0.1f + 0.4f * 0.25f, 0.f);

    // Perspective: the vertical range is rescaled by the original aspect over the image's (k = 4 / 2).
    camera.type = CameraData::PERSPECTIVE;
    camera.originalAspectRatio = 4.f;
    const float cy = (0.3f - 0.5f) * 2.f + 0.5f;
    const float h = 0.4f * 0.5f * 2.f;
    expectPos(m.computeUvw(ctx), 0.3f, (cy - h) + 2.f * h * 0.25f, 0.f);

    // A point the camera cannot project lands on the region's start.
    ctx.image = Vector2(std::numeric_limits<float>::infinity(), 3.f);
    expectPos(m.computeUvw(ctx), 0.2f, cy - h, 0.f);
}

TEST(UvMapperTest, Footprints) {
    MapperContext ctx;
    UvMapper m;
    m.blur = 2.f;
    m.tm = AffineTm(3.f, 4.f, 0.f, 9.f, 0.f, 1.f, 0.f, 9.f, 0.f, 0.f, -2.f, 9.f);
    // UVW: footprint x row lengths x gradient x blur / 2.
    Dir d = m.computeDUvw(ctx);
    EXPECT_NEAR(d.x(), 4.f * 5.f * 1.f, 1e-5f);
    EXPECT_NEAR(d.y(), 4.f * 1.f * 2.f, 1e-5f);
    EXPECT_NEAR(d.z(), 4.f * 2.f * 3.f, 1e-5f);
    // World and local: signed row sums.
    m.mode = UvMapper::LOCAL;
    d = m.computeDUvw(ctx);
    EXPECT_NEAR(d.x(), 4.f * 7.f, 1e-5f);
    EXPECT_NEAR(d.z(), 4.f * -2.f, 1e-5f);
    // Environment, forced or not: zero.
    m.mode = UvMapper::FORCE_ENVIRO;
    d = m.computeDUvw(ctx);
    EXPECT_EQ(d.lengthSquared(), 0.f);
    m.mode = UvMapper::UVW;
    ctx.primitive = nullptr;
    d = m.computeDUvw(ctx);
    EXPECT_EQ(d.lengthSquared(), 0.f);
    m.mode = 9;
    ctx.primitive = reinterpret_cast<Abstract::Primitive*>(std::uintptr_t(16));
    EXPECT_THROW(m.computeDUvw(ctx), Exception);
}

} // namespace
} // namespace Velmix
