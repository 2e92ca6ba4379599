// The shadow-catcher, portal and unsupported factories and their internal maps.

#include "core/api/EnviroPortalMtlData.h"
#include "core/api/ShadowCatcherMtlData.h"
#include "core/api/UnsupportedMtlData.h"
#include "core/scene/materials/MaterialTesting.h"
#include "core/scene/materials/NativeMtl.h"
#include "core/scene/materials/maps/DiffuseScMap.h"
#include "core/scene/materials/maps/ProjMap.h"
#include "core/scene/materials/maps/UnsupportedMap.h"
#include "core/scene/ShadeContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Velmix {
namespace {

using Testing::ConstantMap;
using Testing::StubShadeContext;

const NativeMtl& native(const SharedPtr<IMaterial>& m) {
    return dynamic_cast<const NativeMtl&>(*m);
}

SharedPtr<Abstract::Map> constant(float v, float alpha = 1.f) {
    return makeShared<ConstantMap>(Rgb(v, v, v), v, alpha);
}

TEST(ShadowCatcherMtl, ProjectedEmissionAndDiffuse) {
    ShadowCatcherMtlData d;
    d.emission = ColorOrMap(Rgb(0.5f, 0.5f, 0.5f), constant(0.4f));
    d.projectionMode = ShadowCatcherMtlData::BACKPLATE;
    d.offscreenOverrideEnabled = true;
    d.reflectColor = ColorOrMap(Rgb(0.2f, 0.2f, 0.2f), constant(0.3f));
    const SharedPtr<IMaterial> m = d.createMaterial();
    const NativeMtl& mtl = native(m);
    const auto* proj = dynamic_cast<const ProjMap*>(mtl.data.emission.color.getMap().get());
    ASSERT_NE(proj, nullptr);
    EXPECT_EQ(proj->getRole(), ProjMap::ROLE_OVERRIDE);
    const auto* diffuse = dynamic_cast<const DiffuseScMap*>(mtl.data.diffuse.getMap().get());
    ASSERT_NE(diffuse, nullptr);
    EXPECT_EQ(diffuse->getSource().get(), proj);
    EXPECT_TRUE(mtl.properties.emission.disableSampling);
    EXPECT_EQ(mtl.properties.shadowCatcherMode, 1);
    // Reflection maps stay as they are unless all maps are projected.
    EXPECT_EQ(dynamic_cast<const ProjMap*>(mtl.data.reflect.color.getMap().get()), nullptr);
    d.projectAllMaps = true;
    d.offscreenOverrideEnabled = false;
    const SharedPtr<IMaterial> all = d.createMaterial();
    const auto* reflect = dynamic_cast<const ProjMap*>(native(all).data.reflect.color.getMap().get());
    ASSERT_NE(reflect, nullptr);
    EXPECT_EQ(reflect->getRole(), ProjMap::ROLE_BLACK);
    EXPECT_EQ(dynamic_cast<const ProjMap&>(*native(all).data.emission.color.getMap()).getRole(),
              ProjMap::ROLE_ENVIRONMENT);
    // No projection keeps every map unwrapped, even with all maps asked for.
    d.projectionMode = ShadowCatcherMtlData::NONE;
    const SharedPtr<IMaterial> none = d.createMaterial();
    EXPECT_EQ(dynamic_cast<const ProjMap*>(native(none).data.emission.color.getMap().get()), nullptr);
    EXPECT_EQ(dynamic_cast<const ProjMap*>(native(none).data.reflect.color.getMap().get()), nullptr);
}

TEST(ShadowCatcherMtl, DiffuseFromEmissionAndShadowAmount) {
    struct Case {
        Rgb emission;
        float amount;
        Rgb diffuse;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {Rgb(0.4f, 0.2f, 0.8f), 0.5f, Rgb(0.8f, 0.4f, 1.f)},
        {Rgb(0.f, 0.f, 0.f), 0.5f, Rgb(0.01f, 0.01f, 0.01f)},
        // Amounts of 0 or less (or NaN) have no meaning: the smallest amount is used.
        {Rgb(0.4f, 0.f, 0.001f), 0.f, Rgb(1.f, 0.01f, 0.1f)},
        {Rgb(0.4f, 0.f, 0.001f), -2.f, Rgb(1.f, 0.01f, 0.1f)},
        {Rgb(0.f, 0.f, 0.f), nan, Rgb(0.01f, 0.01f, 0.01f)},
        {Rgb(0.5f, 0.5f, 0.5f), std::numeric_limits<float>::infinity(), Rgb(0.01f, 0.01f, 0.01f)},
    };
    for (const Case& c : cases) {
        ShadowCatcherMtlData d;
        d.emission = ColorOrMap(c.emission, nullptr);
        d.shadowAmount = c.amount;
        const SharedPtr<IMaterial> m = d.createMaterial();
        const Rgb diffuse = native(m).data.diffuse.getColor();
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(diffuse[i], c.diffuse[i], 1e-6f) << c.amount << " channel " << i;
        }
        EXPECT_NE(native(m).getBsdf(), nullptr);
    }
    // With a map: a zero amount still gives finite colours within [0.01, 1].
    ShadowCatcherMtlData d;
    d.emission = ColorOrMap(Rgb(), constant(0.f));
    d.projectionMode = ShadowCatcherMtlData::NONE;
    d.shadowAmount = 0.f;
    const SharedPtr<IMaterial> m = d.createMaterial();
    float alpha;
    const Rgb c = native(m).data.diffuse.getMap()->evalColor(StubShadeContext(), nullptr, alpha);
    EXPECT_FLOAT_EQ(c.r(), 0.01f);
}

TEST(ShadowCatcherMtl, FinalNoAlphaIsFinalWithTransparentAlpha) {
    ShadowCatcherMtlData d;
    d.shadingMode = ShadowCatcherMtlData::FINAL_NO_ALPHA;
    const SharedPtr<IMaterial> m = d.createMaterial();
    EXPECT_EQ(native(m).properties.shadowCatcherMode, 1);
    EXPECT_EQ(native(m).properties.alphaMode, int(AlphaMode::Transparent));
    EXPECT_FALSE(native(m).properties.opaqueShadowBlocker);
}

TEST(EnviroPortalMtl, InvisibleNonShadowingWindow) {
    const SharedPtr<IMaterial> m = EnviroPortalMtlData().createMaterial();
    const NativeMtl& mtl = native(m);
    EXPECT_TRUE(mtl.properties.portal);
    EXPECT_FALSE(mtl.properties.castsShadows);
    EXPECT_FALSE(mtl.properties.visibleInMasks);
    EXPECT_FALSE(mtl.properties.opaqueShadowBlocker);
    EXPECT_TRUE(mtl.properties.needsSpecialHandling);
    EXPECT_EQ(mtl.properties.emission.color.getAverage(), 0.f);
    EXPECT_EQ(mtl.getName(), String(u"PortalMtl"));
}

TEST(UnsupportedMtl, ShowsItsTextByEmission) {
    UnsupportedMtlData d;
    d.name = u"Host Mtl";
    d.text = u"Unsupported";
    d.color = Rgb(0.5f, 0.f, 0.f);
    const SharedPtr<IMaterial> m = d.createMaterial();
    const NativeMtl& mtl = native(m);
    EXPECT_TRUE(mtl.properties.emission.disableSampling);
    const auto* map = dynamic_cast<const UnsupportedMap*>(mtl.properties.emission.color.getMap().get());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->getName(), String(u"UnsupportedMtl"));
    EXPECT_EQ(mtl.getName(), String(u"Host Mtl"));
    // The emission is the text image seen in screen space: somewhere letters, elsewhere red.
    StubShadeContext ctx;
    int white = 0;
    int red = 0;
    for (int x = 0; x < 200; ++x) {
        for (int y = 0; y < 40; ++y) {
            ctx.imagePosition = Vector2(float(x), float(y));
            float alpha = 0.f;
            const Rgb c = map->evalColor(ctx, nullptr, alpha);
            EXPECT_EQ(alpha, 1.f);
            white += c.g() > 0.99f;
            red += c.r() == 0.5f && c.g() == 0.f;
        }
    }
    EXPECT_GT(white, 20);
    EXPECT_GT(red, 2000);
    EXPECT_GT(mtl.evalEmission(ctx).average(), 0.f);
}

/// A map that reports the ray direction and flags of the context it is evaluated with.
class RecordingMap final : public Abstract::Map {
public:
    Rgb evalColor(const IShadeContext& ctx, void*, float& alpha) const override {
        seen = ctx.getRay().direction;
        kind = ctx.getHitKind();
        alpha = 0.75f;
        return Rgb(0.25f, 0.5f, 0.75f);
    }
    float evalMono(const IShadeContext& ctx, void* cache, float& alpha) const override {
        return evalColor(ctx, cache, alpha).average();
    }
    Dir evalBump(const IShadeContext&, void*) const override { return Dir(0.f, 1.f, 0.f); }
    bool exportXml(IResourceManager&, XmlWriterNode&) const override { return false; }
    String getName() const override { return u"Recording"; }

    mutable Dir seen;
    mutable int kind = 0;
};

/// A core context with a fixed image position and size.
class ImageContext final : public ShadeContext {
public:
    Vector2 image;
    Vector2 cameraQuery() const override { return image; }
    Pixel getImageSize() const override { return Pixel(100, 50); }
};

TEST(ProjMap, HostContextsSeeTheSourceDirectly) {
    const auto source = makeShared<RecordingMap>();
    const ProjMap map(source, ColorOrMap(), ProjMap::ROLE_BLACK, ProjMap::ENVIRONMENT);
    StubShadeContext host;
    host.ray.direction = Dir(1.f, 0.f, 0.f);
    float alpha = 0.f;
    EXPECT_FLOAT_EQ(map.evalColor(host, nullptr, alpha).g(), 0.5f);
    EXPECT_EQ(alpha, 0.75f);
    EXPECT_FLOAT_EQ(source->seen.x(), 1.f);
}

TEST(ProjMap, EnvironmentLooksFromTheCameraAndRestoresTheContext) {
    const auto source = makeShared<RecordingMap>();
    const ProjMap map(source, ColorOrMap(), ProjMap::ROLE_BLACK, ProjMap::ENVIRONMENT);
    ImageContext ctx;
    ctx.rayOrigin = Pos(0.f, 0.f, 0.f);
    ctx.rayDirection = Dir(0.f, 0.f, -1.f);
    ctx.position = Pos(3.f, 4.f, 0.f);
    float alpha;
    map.evalColor(ctx, nullptr, alpha);
    EXPECT_NEAR(source->seen.x(), 0.6f, 1e-6f);
    EXPECT_NEAR(source->seen.y(), 0.8f, 1e-6f);
    EXPECT_EQ(source->kind, IShadeContext::HIT_KIND_NONE);
    EXPECT_EQ(ctx.rayDirection.z(), -1.f);
    EXPECT_EQ(ctx.flags, 0u);
}

TEST(ProjMap, BackplateInsideAndOutsideTheImage) {
    const auto source = makeShared<RecordingMap>();
    const ColorOrMap override(Rgb(0.f, 1.f, 0.f), nullptr);
    struct Case {
        Vector2 image;
        std::int32_t role;
        float green;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {{50.f, 25.f}, ProjMap::ROLE_BLACK, 0.5f},
        {{100.f, 50.f}, ProjMap::ROLE_BLACK, 0.5f},    // u = 1 exactly is inside
        {{100.01f, 25.f}, ProjMap::ROLE_BLACK, 0.f},   // u = 1.0001 is outside
        {{100.01f, 25.f}, ProjMap::ROLE_OVERRIDE, 1.f},
        {{-1.f, 25.f}, ProjMap::ROLE_OVERRIDE, 1.f},
        {{inf, inf}, ProjMap::ROLE_OVERRIDE, 1.f},
        {{100.01f, 25.f}, ProjMap::ROLE_ENVIRONMENT, 0.f}, // no session: no environment
    };
    for (const Case& c : cases) {
        const ProjMap map(source, override, c.role, ProjMap::BACKPLATE);
        ImageContext ctx;
        ctx.image = c.image;
        float alpha = 0.f;
        EXPECT_FLOAT_EQ(map.evalColor(ctx, nullptr, alpha).g(), c.green) << c.image.x << " role " << c.role;
        EXPECT_FLOAT_EQ(map.evalMono(ctx, nullptr, alpha), c.green == 0.5f ? 0.5f : c.green / 3.f);
        // Outside the image there is no bump.
        EXPECT_FLOAT_EQ(map.evalBump(ctx, nullptr).y(), c.green == 0.5f ? 1.f : 0.f);
    }
    const ProjMap bad(source, override, 7, ProjMap::BACKPLATE);
    ImageContext ctx;
    ctx.image = Vector2(-5.f, 0.f);
    float alpha;
    EXPECT_THROW(bad.evalColor(ctx, nullptr, alpha), Exception);
}

TEST(DiffuseScMap, StaysWithinItsRange) {
    for (float v : {0.f, 0.001f, 0.3f, 5.f, std::numeric_limits<float>::quiet_NaN()}) {
        const DiffuseScMap map(makeShared<ConstantMap>(Rgb(v, v, v), v, 0.5f), 2.f);
        float alpha = 0.f;
        const Rgb c = map.evalColor(StubShadeContext(), nullptr, alpha);
        EXPECT_EQ(alpha, 0.5f);
        EXPECT_GE(c.r(), 0.01f) << v;
        EXPECT_LE(c.r(), 1.f) << v;
    }
    EXPECT_EQ(DiffuseScMap(constant(0.f), 1.f).getName(), String(u"ShadowCatcherDiffuseMap"));
}

} // namespace
} // namespace Velmix
