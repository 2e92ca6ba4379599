// What the native material derives from its record, its emission and bump, its preparation, and
// the faults it mends (unknown alpha modes).

#include "core/scene/materials/NativeMtl.h"

#include "core/common/TestingHosts.h"
#include "core/scene/materials/MaterialTesting.h"
#include "core/scene/materials/bsdf/LambertBsdf.h"
#include "core/scene/materials/bsdf/ModularBsdf.h"
#include "core/scene/materials/maps/ThinGlassMap.h"
#include "core/scene/ShadeContext.h"
#include "core/structs/FrameSettings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Velmix {
namespace {

using Testing::ConstantMap;
using Testing::StubShadeContext;

ColorOrMap grey(float v) { return ColorOrMap(Rgb(v, v, v), nullptr); }

bool isModular(const NativeMtl& m) { return dynamic_cast<const ModularBsdf*>(m.getBsdf()) != nullptr; }
bool isLambert(const NativeMtl& m) { return dynamic_cast<const LambertBsdf*>(m.getBsdf()) != nullptr; }

TEST(NativeMtl, DefaultRecordIsBlackOpaqueLambert) {
    const SharedPtr<IMaterial> handle = NativeMtlData().createMaterial();
    const SharedPtr<Abstract::Material> mtl = handle.dynamicCast<Abstract::Material>();
    ASSERT_TRUE(mtl);
    const auto& native = static_cast<const NativeMtl&>(*mtl);
    EXPECT_TRUE(isLambert(native));
    EXPECT_TRUE(mtl->properties.opaqueShadowBlocker);
    EXPECT_FALSE(mtl->properties.mediumBoundary);
    EXPECT_FALSE(mtl->properties.needsSpecialHandling);
    EXPECT_TRUE(mtl->properties.castsShadows);
    EXPECT_EQ(mtl->getName(), String(u"Material"));
    EXPECT_EQ(mtl->evalEmission(StubShadeContext()).average(), 0.f);
}

TEST(NativeMtl, BsdfChoice) {
    struct Case {
        const char* label;
        float reflect;
        float level;
        float translucency;
        int flags;
        bool modular;
    };
    const Case cases[] = {
        {"grey reflection", 0.5f, 0.f, 0.f, 2, true},
        {"translucency level alone", 0.f, 0.3f, 0.f, 2, true},
        {"clamped split reads the colour, not the level", 0.f, 0.3f, 0.f, 6, false},
        {"clamped split with a colour", 0.f, 0.f, 0.4f, 6, true},
        {"nothing", 0.f, 0.f, 0.f, 2, false},
    };
    for (const Case& c : cases) {
        NativeMtlData d;
        d.reflect.color = grey(c.reflect);
        d.translucency.level = grey(c.level);
        d.translucency.color = grey(c.translucency);
        d.bsdfFlags = c.flags;
        EXPECT_EQ(isModular(NativeMtl(d, 0)), c.modular) << c.label;
    }
}

TEST(NativeMtl, GlassModesWrapOpacityAndBoundMedia) {
    struct Case {
        GlassMode mode;
        bool wrapped;
        bool medium;
    };
    for (const Case& c : {Case{GlassMode::Caustics, false, true}, Case{GlassMode::Thin, true, false},
                          Case{GlassMode::Hybrid, true, true}}) {
        NativeMtlData d;
        d.refract.color = grey(1.f);
        d.refract.glassMode = int(c.mode);
        const NativeMtl m(d, 0);
        EXPECT_EQ(dynamic_cast<const ThinGlassMap*>(m.properties.opacity.getMap().get()) != nullptr, c.wrapped);
        EXPECT_EQ(m.properties.mediumBoundary, c.medium);
        EXPECT_TRUE(m.properties.needsSpecialHandling == c.medium);
        EXPECT_FALSE(m.properties.opaqueShadowBlocker && c.wrapped);
    }
}

TEST(NativeMtl, AnisotropyAndRotation) {
    NativeMtlData d;
    d.reflect.color = grey(0.5f);
    d.reflect.anisotropy = grey(0.5f);
    EXPECT_FALSE(NativeMtl(d, 0).anisotropic);
    d.reflect.anisotropy = grey(0.5001f);
    EXPECT_TRUE(NativeMtl(d, 0).anisotropic);
    d.reflect.color = grey(0.f);
    EXPECT_FALSE(NativeMtl(d, 0).anisotropic);
    d.reflect.anisoRotation = grey(0.25f);
    const AffineTm r = NativeMtl(d, 0).anisotropyRotation;
    const float expected[3][4] = {{0.f, 1.f, 0.f, 0.f}, {-1.f, 0.f, 0.f, 0.f}, {0.f, 0.f, 1.f, 0.f}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(r(i, j), expected[i][j], 1e-6f);
        }
    }
}

TEST(NativeMtl, AlphaModes) {
    // 4 to 7 stand for 0 to 3; values no mode has become Default and still get a BSDF.
    const struct {
        int given;
        int stored;
    } cases[] = {{0, 0}, {2, 2}, {5, 1}, {6, 2}, {3, 0}, {7, 0}, {8, 0}, {100, 0}, {-1, 0}};
    for (const auto& c : cases) {
        NativeMtlData d;
        d.alphaMode = c.given;
        const NativeMtl m(d, 0);
        EXPECT_EQ(m.properties.alphaMode, c.stored) << c.given;
        EXPECT_NE(m.getBsdf(), nullptr) << c.given;
    }
}

TEST(NativeMtl, VolumeCoefficients) {
    NativeMtlData d;
    d.volume.attenuationColor = grey(0.f);
    d.volume.attenuationDist = 1e-6f;
    EXPECT_EQ(NativeMtl(d, 0).properties.attenuationCoefficient.average(), 0.f);
    EXPECT_FALSE(NativeMtl(d, 0).properties.mediumBoundary);
    d.volume.attenuationDist = 2.f;
    const NativeMtl black(d, 0);
    EXPECT_TRUE(black.properties.mediumBoundary);
    EXPECT_NEAR(black.properties.attenuationCoefficient.g(), -std::log(1e-4f) / 2.f, 1e-4f);
    d.volume.attenuationColor = grey(1.f);
    EXPECT_FALSE(NativeMtl(d, 0).properties.mediumBoundary);
    d.volume.emissionColor = Rgb(1.f, 1.f, 1.f);
    d.volume.emissionDist = 4.f;
    const NativeMtl glowing(d, 0);
    EXPECT_TRUE(glowing.properties.mediumBoundary);
    EXPECT_NEAR(glowing.properties.volumeEmission.average(),
                (linRGB2linWideRGBMatrix * Rgb(1.f, 1.f, 1.f)).average() / 4.f, 1e-5f);
}

TEST(NativeMtl, PrepareSetsTheIorDepthLimit) {
    NativeMtl m(NativeMtlData(), 0);
    FrameSettings settings;
    for (const auto& [depth, limit] : {std::pair{25, 18}, std::pair{8, 7}, std::pair{0, 7}, std::pair{100, 75}}) {
        settings.shading.maxRayDepth = depth;
        m.prepare(settings);
        EXPECT_EQ(m.iorDepthLimit, limit) << depth;
    }
}

TEST(NativeMtl, EmissionIsReturnedOnlyWhenNotSampled) {
    NativeMtlData d;
    d.emission.color = ColorOrMap(Rgb(5.f, 5.f, 5.f), nullptr);
    EXPECT_EQ(NativeMtl(d, 0).evalEmission(StubShadeContext()).average(), 0.f);
    EXPECT_TRUE(NativeMtl(d, 0).properties.needsSpecialHandling);
    d.emission.disableSampling = true;
    EXPECT_NEAR(NativeMtl(d, 0).evalEmission(StubShadeContext()).average(),
                d.emission.color.getWideColor().average(), 1e-5f);
    // A half-covering map blends with the constant.
    d.emission.color = ColorOrMap(Rgb(0.f, 0.f, 0.f), makeShared<ConstantMap>(Rgb(2.f, 2.f, 2.f), 0.f, 0.5f));
    EXPECT_NEAR(NativeMtl(d, 0).evalEmission(StubShadeContext()).average(),
                0.5f * (linRGB2linWideRGBMatrix * Rgb(2.f, 2.f, 2.f)).average(), 1e-5f);
}

TEST(NativeMtl, BumpIsLimitedToTheAllowedAngle) {
    const Dir n(0.f, 0.f, 1.f);
    const float limit = 0.5f; // radians
    const float cosA = std::cos(limit);
    const float sinA = std::sin(limit);
    // Within the limit the bumped normal is used as it is.
    const Dir small = NativeMtl::bumpedNormal(n, Dir(0.2f, 0.f, 0.f), cosA, sinA);
    EXPECT_NEAR(dot(small, normalize(Dir(0.2f, 0.f, 1.f))), 1.f, 1e-6f);
    // Beyond it the normal is turned back exactly to the limit, in the same plane.
    const Dir large = NativeMtl::bumpedNormal(n, Dir(0.f, 3.f, 0.f), cosA, sinA);
    EXPECT_NEAR(dot(large, n), cosA, 1e-6f);
    EXPECT_NEAR(large.x(), 0.f, 1e-6f);
    EXPECT_GT(large.y(), 0.f);
    // Turned straight back: the normal stays.
    EXPECT_NEAR(dot(NativeMtl::bumpedNormal(n, Dir(0.f, 0.f, -2.f), cosA, sinA), n), 1.f, 1e-6f);

    // Through a context: the fourth lane survives.
    NativeMtlData d;
    d.bump = makeShared<ConstantMap>(Rgb(), 0.f, 1.f, Dir(0.1f, 0.f, 0.f));
    const NativeMtl m(d, 0);
    ShadeContext ctx;
    ctx.shadingNormal = Dir(0.f, 0.f, 1.f);
    ctx.shadingNormal.set(3, 0.25f);
    m.applyBump(ctx);
    EXPECT_EQ(ctx.shadingNormal[3], 0.25f);
}

} // namespace
} // namespace Velmix
