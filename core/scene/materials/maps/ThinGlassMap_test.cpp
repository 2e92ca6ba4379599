#include "core/scene/materials/maps/ThinGlassMap.h"

#include "core/scene/materials/MaterialTesting.h"
#include "core/scene/materials/NativeMtl.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Velmix {
namespace {

ColorOrMap grey(float v) { return ColorOrMap(Rgb(v, v, v), nullptr); }

NativeMtl glass(GlassMode mode, float reflect, float ior) {
    NativeMtlData d;
    d.refract.color = grey(1.f);
    d.refract.glassMode = int(mode);
    d.reflect.color = grey(reflect);
    d.reflect.ior = grey(ior);
    return NativeMtl(d, 0);
}

// The working-space image of white is within 1.2 % of white per channel, so "fully
// see-through" is checked to that precision.
constexpr float WHITE_TOLERANCE = 0.015f;

float opacityAt(const NativeMtl& m, const Testing::StubShadeContext& ctx) {
    float alpha = 0.f;
    const float mono = m.properties.opacity.getMap()->evalMono(ctx, nullptr, alpha);
    EXPECT_EQ(alpha, 1.f);
    return mono;
}

TEST(ThinGlassMap, ClearThinGlassIsSeeThrough) {
    const NativeMtl m = glass(GlassMode::Thin, 0.f, 1.5f);
    Testing::StubShadeContext ctx;
    for (float c : {1.f, 0.5f, 1e-6f}) {
        ctx.ray.direction = normalize(Dir(std::sqrt(1.f - c * c), 0.f, -c));
        EXPECT_NEAR(opacityAt(m, ctx), 0.f, WHITE_TOLERANCE) << c;
        float alpha;
        EXPECT_NEAR(m.properties.opacity.getMap()->evalColor(ctx, nullptr, alpha).average(), 0.f, WHITE_TOLERANCE);
    }
}

TEST(ThinGlassMap, FresnelReflectionKeepsItsShare) {
    // Normal incidence on IOR 1.5: 4 % reflected, so opacity 0.04; IOR 1/1.5 reads as 1.5, and an
    // IOR of 0 reads as 1000 (almost a mirror).
    Testing::StubShadeContext ctx;
    EXPECT_NEAR(opacityAt(glass(GlassMode::Thin, 1.f, 1.5f), ctx), 0.04f, 2e-3f);
    EXPECT_NEAR(opacityAt(glass(GlassMode::Thin, 1.f, 1.f / 1.5f), ctx), 0.04f, 2e-3f);
    EXPECT_GT(opacityAt(glass(GlassMode::Thin, 1.f, 0.f), ctx), 0.99f);
    // Colour form: the per-channel result converted back to sRGB primaries.
    float alpha;
    const Rgb c = glass(GlassMode::Thin, 1.f, 1.5f).properties.opacity.getMap()->evalColor(ctx, nullptr, alpha);
    EXPECT_NEAR(c.g(), 0.04f, 3e-3f);
    // Grazing incidence is treated as cos 1e-4: almost everything reflects.
    ctx.ray.direction = Dir(1.f, 0.f, 0.f);
    EXPECT_GT(opacityAt(glass(GlassMode::Thin, 1.f, 1.5f), ctx), 0.99f);
}

TEST(ThinGlassMap, HybridGlassOnlyThinForBaseRays) {
    const NativeMtl m = glass(GlassMode::Hybrid, 0.f, 1.5f);
    Testing::StubShadeContext ctx;
    EXPECT_NEAR(opacityAt(m, ctx), 0.f, WHITE_TOLERANCE);
    for (int type : {1, 2, 3}) {
        ctx.rayType = type;
        EXPECT_NEAR(opacityAt(m, ctx), 1.f, 1e-6f) << type;
    }
}

} // namespace
} // namespace Velmix
