#include "core/scene/materials/MediumProperties.h"

#include "core/scene/materials/MaterialTesting.h"
#include "core/scene/materials/NativeMtl.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Velmix {
namespace {

using Testing::ConstantMap;
using Testing::StubShadeContext;

ColorOrMap grey(float v) { return ColorOrMap(Rgb(v, v, v), nullptr); }

/// A glass-like medium boundary with the given IORs and absorption.
NativeMtl medium(float ior, float attenuation = 0.5f) {
    NativeMtlData d;
    d.refract.color = grey(1.f);
    d.refract.glassMode = int(GlassMode::Caustics);
    d.refract.ior = grey(ior);
    d.reflect.ior = grey(ior);
    d.volume.attenuationColor = grey(attenuation);
    d.volume.scatteringAlbedo = grey(0.5f);
    d.volume.attenuationDist = 2.f;
    return NativeMtl(d, 0);
}

struct Path {
    StubShadeContext ctx;

    MediumState hit(const NativeMtl* mtl, const MediumState* parent, const Abstract::Material* parentMaterial,
                    bool crossed, const Abstract::Material* global = nullptr) {
        MediumPoint p{ctx};
        p.hasPrimitive = true;
        p.material = mtl;
        p.globalMedium = global;
        MediumState s;
        evalMediumProperties(s, p, nullptr, parent, parentMaterial, crossed);
        return s;
    }
};

TEST(MediumProperties, IndicesBelowOneAreInverted) {
    StubShadeContext ctx;
    for (const auto& [given, used] : {std::pair{0.5f, 2.f}, std::pair{0.f, 1000.f}, std::pair{1.33f, 1.33f}}) {
        const NativeMtl m = medium(given);
        const MediumRecord r = mediumRecordOf(&m, nullptr, ctx, nullptr);
        EXPECT_NEAR(r.refractIor, used, 1e-3f);
        EXPECT_NEAR(r.fresnelIor, used, 1e-3f);
    }
    EXPECT_EQ(mediumRecordOf(nullptr, nullptr, ctx, nullptr).refractIor, 1.f);
}

TEST(MediumProperties, RecordsOfMaterials) {
    StubShadeContext ctx;
    const NativeMtl m = medium(1.5f, 0.5f);
    const MediumRecord r = mediumRecordOf(&m, nullptr, ctx, nullptr);
    EXPECT_EQ(r.material, &m);
    EXPECT_NEAR(r.attenuation.g(), m.properties.attenuationCoefficient.g(), 1e-6f);
    EXPECT_GT(r.albedo.g(), 0.f);
    // With a map the coefficient follows the map; channels without attenuation scatter nothing.
    NativeMtlData d;
    d.refract.color = grey(1.f);
    d.volume.attenuationColor = ColorOrMap(Rgb(0.5f, 0.5f, 0.5f), makeShared<ConstantMap>(Rgb(1.f, 0.25f, 1.f), 0.f, 1.f));
    d.volume.scatteringAlbedo = grey(0.8f);
    d.volume.attenuationDist = 1.f;
    const NativeMtl mapped(d, 0);
    const MediumRecord q = mediumRecordOf(&mapped, nullptr, ctx, nullptr);
    // The map (green 0.25) absorbs more than the constant (0.5 gives ln 2 = 0.69).
    EXPECT_GT(q.attenuation.g(), 0.8f);
    EXPECT_EQ(q.albedo.r(), q.attenuation.r() > 0.f ? q.albedo.r() : 0.f);
    for (int i = 0; i < 3; ++i) {
        if (!(q.attenuation[i] > 0.f)) {
            EXPECT_EQ(q.albedo[i], 0.f);
        }
    }
}

TEST(MediumProperties, FreeSpaceSeesTheSceneMedium) {
    const NativeMtl fog = medium(1.2f);
    StubShadeContext ctx;
    MediumPoint p{ctx};
    p.hasPrimitive = false;
    p.globalMedium = &fog;
    MediumState s;
    evalMediumProperties(s, p, nullptr, nullptr, nullptr, false);
    EXPECT_EQ(s.current.material, &fog);
    EXPECT_EQ(s.stackCount, 0);
    EXPECT_EQ(s.behind.refractIor, s.current.refractIor);
    EXPECT_EQ(s.behind.fresnelIor, s.current.fresnelIor);
}

TEST(MediumProperties, OpaqueAndThinMaterialsUseTheirFresnelIorOnBothSides) {
    NativeMtlData d;
    d.reflect.ior = grey(1.7f);
    d.refract.color = grey(1.f);
    d.refract.glassMode = int(GlassMode::Thin);
    const NativeMtl thin(d, 0);
    Path path;
    const MediumState s = path.hit(&thin, nullptr, nullptr, false);
    EXPECT_NEAR(s.behind.refractIor, 1.7f, 1e-6f);
    EXPECT_NEAR(s.behind.fresnelIor, 1.7f, 1e-6f);
    EXPECT_EQ(s.current.refractIor, 1.f);
}

TEST(MediumProperties, EnteringAndLeavingNestedMedia) {
    const NativeMtl a = medium(1.3f);
    const NativeMtl b = medium(1.5f);
    const NativeMtl c = medium(1.7f);
    Path path;
    // First hit on a: behind it lies a's medium.
    MediumState s0 = path.hit(&a, nullptr, nullptr, false);
    EXPECT_EQ(s0.behind.material, &a);
    EXPECT_EQ(s0.stackCount, 0);
    // Crossing into a, then hitting b from inside a.
    MediumState s1 = path.hit(&b, &s0, &a, true);
    EXPECT_EQ(s1.current.material, &a);
    ASSERT_EQ(s1.stackCount, 1);
    EXPECT_EQ(s1.behind.material, &b);
    // Into b, hitting c: the stack holds a and b.
    MediumState s2 = path.hit(&c, &s1, &b, true);
    ASSERT_EQ(s2.stackCount, 2);
    EXPECT_EQ(s2.stack[0].material, &a);
    EXPECT_EQ(s2.stack[1].material, &b);
    // Into c, a third medium: the outermost (a) is dropped.
    MediumState s3 = path.hit(&c, &s2, &c, true);
    ASSERT_EQ(s3.stackCount, 2);
    EXPECT_EQ(s3.stack[0].material, &b);
    EXPECT_EQ(s3.stack[1].material, &c);
    // Hitting c from inside it: behind lies b, the medium around it.
    EXPECT_EQ(s3.behind.material, &b);
    // Leaving c: the stack is rebuilt without it and nothing is pushed.
    MediumState s4 = path.hit(&b, &s3, &c, true);
    ASSERT_EQ(s4.stackCount, 1);
    EXPECT_EQ(s4.stack[0].material, &b);
    // Inside b with b innermost and nothing around it: behind is the scene medium.
    EXPECT_EQ(s4.behind.material, nullptr);
    EXPECT_EQ(s4.behind.refractIor, 1.f);
    // Not crossing: current and stack carry over.
    MediumState s5 = path.hit(&a, &s4, &b, false);
    EXPECT_EQ(s5.current.material, s4.current.material);
    EXPECT_EQ(s5.stackCount, s4.stackCount);
}

} // namespace
} // namespace Velmix
