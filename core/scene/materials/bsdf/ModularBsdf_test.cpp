// The modular BSDF over a table of materials: what setup builds, that sample reports the density
// evaluate gives, that sampled directions follow it, that energy is conserved, and the edge
// cases of the Fresnel split, glass modes and specular sampling.

#include "core/scene/materials/bsdf/ModularBsdf.h"

#include "core/scene/materials/MaterialTesting.h"
#include "core/scene/materials/NativeMtl.h"
#include "core/scene/materials/bsdf/BsdfState.h"
#include "core/scene/materials/bsdf/BsdfTesting.h"
#include "core/scene/materials/bsdf/BsdfValue.h"
#include "core/scene/materials/bsdf/GgxSmithLobe.h"
#include "core/scene/materials/bsdf/LobeMath.h"
#include "core/scene/materials/bsdf/PhongRefractLobe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

namespace Velmix {
namespace {

using namespace LobeMath;
using Testing::StubShadeContext;
using Testing::Uniform;

ColorOrMap grey(float v) { return ColorOrMap(Rgb(v, v, v), nullptr); }

struct MtlCase {
    const char* label;
    int bsdfType = 3;
    float reflect = 0.f;
    float reflectGloss = 1.f;
    float anisotropy = 0.5f;
    float refract = 0.f;
    float refractGloss = 1.f;
    float diffuse = 0.f;
    float translucency = 0.f;
    float translucencyLevel = 0.f;
    int flags = 2;
    int glassMode = 0;
    float ior = 1.5f;
    std::uint32_t chain = 3;
    std::uint32_t ctxFlags = 0;
    float cosView = 0.8f;
    std::uint8_t shadowCatcher = 0;
    /// The glossinesses come from fully covering maps of the value the plain parameter reads as.
    bool glossinessMaps = false;

    NativeMtlData record() const {
        const auto glossiness = [this](float v) {
            const float value = grey(v).getClampedAverage();
            return glossinessMaps
                       ? ColorOrMap(Rgb(v, v, v), makeShared<Testing::ConstantMap>(Rgb(v, v, v), value, 1.f))
                       : grey(v);
        };
        NativeMtlData d;
        d.reflect.bsdfType = bsdfType;
        d.reflect.color = grey(reflect);
        d.reflect.glossiness = glossiness(reflectGloss);
        d.reflect.anisotropy = grey(anisotropy);
        d.reflect.ior = grey(ior);
        d.refract.color = grey(refract);
        d.refract.glossiness = glossiness(refractGloss);
        d.refract.ior = grey(ior);
        d.refract.glassMode = glassMode;
        d.diffuse = grey(diffuse);
        d.translucency.color = grey(translucency);
        d.translucency.level = grey(translucencyLevel);
        d.bsdfFlags = flags;
        return d;
    }
};

/// A material, its stub context and its set-up state for one case.
struct Fixture {
    explicit Fixture(const MtlCase& c, float depthLimitDepth = 0)
        : mtl(c.record(), c.shadowCatcher), bsdf(dynamic_cast<const ModularBsdf&>(*mtl.getBsdf())) {
        n = normalize(Dir(0.2f, 0.1f, 0.97f));
        Dir t1, t2;
        frameAround(n, t1, t2);
        const float s = std::sqrt(1.f - c.cosView * c.cosView);
        wo = normalize(combine(s, t1, 0.f, t2, c.cosView, n));
        ctx.ray = Ray(Pos(), -wo);
        ctx.shadingNormal = ctx.geometricNormal = n;
        ModularBsdf::Point p{ctx};
        p.rayDirection = -wo;
        p.shadingNormal = p.geometricNormal = n;
        p.depth = int(depthLimitDepth);
        p.flags = c.ctxFlags;
        p.specularChain = c.chain;
        p.behindRefractIor = p.behindFresnelIor = c.ior;
        bsdf.fill(state, p, nullptr);
        state.shadingNormal = state.geometricNormal = n;
    }

    NativeMtl mtl;
    const ModularBsdf& bsdf;
    StubShadeContext ctx;
    BsdfState state;
    Dir n;
    Dir wo;
};

/// rough: only lobes broad enough for a histogram about the normal (chi-square).
std::vector<MtlCase> materialTable(bool rough = false) {
    std::vector<MtlCase> t;
    for (int type : {0, 1, 2, 3}) {
        for (float gloss : rough ? std::vector<float>{0.f, 0.3f} : std::vector<float>{0.4f, 0.75f}) {
            MtlCase plastic{"plastic"};
            plastic.bsdfType = type;
            plastic.reflect = 1.f;
            plastic.reflectGloss = gloss;
            plastic.diffuse = 0.8f;
            t.push_back(plastic);
            MtlCase metal{"metal"};
            metal.bsdfType = type;
            metal.reflect = 1.f;
            metal.reflectGloss = gloss;
            metal.ior = 20.f;
            metal.anisotropy = 0.4f;
            t.push_back(metal);
        }
    }
    for (float ior : {1.5f, 1.f / 1.33f}) {
        for (float gloss : rough ? std::vector<float>{0.f, 0.2f} : std::vector<float>{0.5f, 0.8f}) {
            MtlCase glass{"rough glass"};
            glass.reflect = glass.refract = 1.f;
            glass.reflectGloss = glass.refractGloss = gloss;
            glass.ior = ior;
            t.push_back(glass);
        }
    }
    MtlCase leaf{"translucent"};
    leaf.diffuse = 0.6f;
    leaf.translucency = 0.9f;
    leaf.translucencyLevel = 0.4f;
    leaf.reflect = 0.5f;
    leaf.reflectGloss = rough ? 0.3f : 0.6f;
    t.push_back(leaf);
    MtlCase clamped = leaf;
    clamped.label = "clamped split";
    clamped.flags = 2 | 4;
    t.push_back(clamped);
    MtlCase grazing{"grazing plastic"};
    grazing.reflect = 1.f;
    grazing.reflectGloss = rough ? 0.2f : 0.5f;
    grazing.diffuse = 1.f;
    grazing.cosView = 0.05f;
    t.push_back(grazing);
    return t;
}

/// The working-space image of white (its channels are within about 1 % of 1).
double workingWhite() {
    return ColorOrMap(Rgb(1.f, 1.f, 1.f), nullptr).getClampedWideColor().average();
}

std::string caseName(const MtlCase& c) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "%s type=%d gloss=%g/%g ior=%g cos=%g", c.label, c.bsdfType, c.reflectGloss,
                  c.refractGloss, c.ior, c.cosView);
    return buf;
}

TEST(ModularBsdf, SampledDensityEqualsEvaluatedDensity) {
    for (const MtlCase& c : materialTable()) {
        SCOPED_TRACE(caseName(c));
        Fixture f(c);
        Testing::expectSamplesMatchEvaluation(f.bsdf, f.state, f.wo);
    }
}

TEST(ModularBsdf, SampledDirectionsFollowTheMixtureDensity) {
    const std::vector<MtlCase> cases = materialTable(true);
    const double level = Testing::sidak(0.01, int(cases.size()));
    uint32_t seed = 100;
    for (const MtlCase& c : cases) {
        SCOPED_TRACE(caseName(c));
        Fixture f(c);
        double mass = 0.0;
        const Testing::ChiSquareResult r =
            Testing::sampledDirectionsTest(f.bsdf, f.state, f.wo, f.n, seed++, 60000, &mass);
        EXPECT_GT(r.pValue, level) << "chi2 " << r.statistic << " dof " << r.degreesOfFreedom << " mass "
                                   << mass;
    }
}

/// Albedo seen from wo relative to the working-space white.
double albedo(const Fixture& f, int draws, float refractionScale = 1.f) {
    return Testing::sampledAlbedo(f.bsdf, f.state, f.wo, f.n, draws, refractionScale) / workingWhite();
}

TEST(ModularBsdf, WhiteFurnace) {
    for (const MtlCase& c : materialTable()) {
        SCOPED_TRACE(caseName(c));
        Fixture f(c);
        // Radiance leaving a denser medium expands by 1/eta^2; compare energy, not radiance.
        const float scale = c.refract > 0.f ? c.ior * c.ior : 1.f;
        EXPECT_LE(albedo(f, 40000, scale), 1.01);
    }
}

TEST(ModularBsdf, LosslessWhiteDielectricsAndConductorsReflectEverything) {
    for (float cosView : {1.f, 0.8f, 0.3f}) {
        SCOPED_TRACE(cosView);
        // Clear glass: Fresnel reflection plus the refracted rest.
        MtlCase glass{"glass"};
        glass.reflect = glass.refract = 1.f;
        glass.cosView = cosView;
        // The working white differs from 1 by up to 1.2 % in a channel, which the split by the
        // largest reflection channel turns into a few 1e-4 more or less.
        Fixture scaled(glass);
        EXPECT_NEAR(albedo(scaled, 64, 1.5f * 1.5f), 1.0, 2e-3);
        glass.ctxFlags = ModularBsdf::FLAG_UNSCALED_REFRACTION;
        Fixture unscaled(glass);
        EXPECT_NEAR(albedo(unscaled, 64), 1.0, 2e-3);
        // Mirror.
        MtlCase mirrorCase{"mirror"};
        mirrorCase.reflect = 1.f;
        mirrorCase.ior = 1000.f;
        mirrorCase.cosView = cosView;
        EXPECT_NEAR(albedo(Fixture(mirrorCase), 64), 1.0, 1e-2);
    }
    // A rough compensated conductor seen from near the normal.
    for (float gloss : {0.2f, 0.5f, 0.8f}) {
        MtlCase metal{"rough metal"};
        metal.reflect = 1.f;
        metal.reflectGloss = gloss;
        metal.ior = 1000.f;
        metal.cosView = 0.95f;
        EXPECT_NEAR(albedo(Fixture(metal), 100000), 1.0, 0.02) << gloss;
    }
}

TEST(ModularBsdf, SetupBuildsTheLobesOfTheMaterial) {
    // Nothing but diffuse and black colours: no lobes, no specular directions.
    MtlCase none{"none"};
    none.translucencyLevel = 0.3f;
    none.diffuse = 0.5f;
    Fixture empty(none);
    EXPECT_EQ(empty.state.lobeCount, 0);
    float u[2] = {0.2f, 0.7f};
    Dir d[2];
    Rgb w[2];
    EXPECT_EQ(empty.bsdf.sampleSpecular(empty.state, empty.wo, u, 2, d, w), 0);
    // Translucency level 0.3 takes 30 % of the diffuse energy.
    EXPECT_NEAR(empty.state.translucency.average(), 0.f, 1e-6f);
    EXPECT_NEAR(empty.state.diffuse.average(), 0.7f * grey(0.5f).getClampedWideColor().average(), 1e-5f);

    // Glossiness 1 is specular (left to sampleSpecular), 0.9999 is glossy.
    MtlCase mirror{"mirror"};
    mirror.reflect = 1.f;
    Fixture spec(mirror);
    ASSERT_EQ(spec.state.lobeCount, 1);
    EXPECT_EQ(spec.state.lobe(0).roughness(), 0.f);
    EXPECT_GT(spec.state.specularAverage, 0.f);
    EXPECT_EQ(spec.state.nonSpecularAverage, 0.f);
    Vector2 uv[4] = {{0.1f, 0.2f}, {0.5f, 0.5f}, {0.9f, 0.3f}, {0.3f, 0.9f}};
    Dir dirs[4];
    BsdfValue values[4];
    float pdfs[4];
    EXPECT_EQ(spec.bsdf.sample(spec.state, spec.wo, uv, 4, dirs, values, pdfs), 0);
    mirror.reflectGloss = 0.9999f;
    Fixture glossy(mirror);
    EXPECT_GT(glossy.state.lobe(0).roughness(), 0.f);
    EXPECT_GT(glossy.state.nonSpecularAverage, 0.f);
}

TEST(ModularBsdf, SpecularPicksByColourWhenFewerNumbersThanLobes) {
    MtlCase glass{"glass"};
    glass.reflect = glass.refract = 1.f;
    glass.cosView = 0.6f;
    Fixture f(glass);
    ASSERT_EQ(f.state.lobeCount, 2);
    const float r = f.state.lobe(0).colorRgb().average();
    const float t = f.state.lobe(1).colorRgb().average();
    float u2[2] = {0.3f, 0.6f};
    Dir d[2];
    Rgb w[2];
    ASSERT_EQ(f.bsdf.sampleSpecular(f.state, f.wo, u2, 2, d, w), 2);
    EXPECT_NEAR(w[0].average(), r, 1e-6f);
    EXPECT_GT(dot(d[0], f.n), 0.f);
    EXPECT_LT(dot(d[1], f.n), 0.f);
    // One number: the reflection is chosen below r / (r + t) and weighted by 1 / its probability.
    float low = 0.5f * r / (r + t);
    ASSERT_EQ(f.bsdf.sampleSpecular(f.state, f.wo, &low, 1, d, w), 1);
    EXPECT_GT(dot(d[0], f.n), 0.f);
    EXPECT_NEAR(w[0].average(), r / (r / (r + t)), 1e-4f);
    float high = 0.99f;
    ASSERT_EQ(f.bsdf.sampleSpecular(f.state, f.wo, &high, 1, d, w), 1);
    EXPECT_LT(dot(d[0], f.n), 0.f);
}

// Lobe shapes of glossinesses without map are derived once per material: the lobes must be the
// ones a map of the same value gives at each point, shadow-catcher glossiness included.
TEST(ModularBsdf, GlossinessWithoutMapGivesTheLobesOfAConstantMap) {
    for (bool rough : {false, true}) {
        for (MtlCase c : materialTable(rough)) {
            for (std::uint8_t catcher : {0, 1}) {
                c.shadowCatcher = catcher;
                c.glossinessMaps = false;
                const Fixture fixed(c);
                c.glossinessMaps = true;
                const Fixture mapped(c);
                ASSERT_EQ(fixed.state.lobeCount, mapped.state.lobeCount) << caseName(c);
                for (int k = 0; k < fixed.state.lobeCount; ++k) {
                    EXPECT_EQ(std::memcmp(&fixed.state.lobe(k), &mapped.state.lobe(k), sizeof(BsdfLobe)), 0)
                        << caseName(c) << " lobe " << k << " catcher " << int(catcher);
                }
            }
        }
    }
}

TEST(ModularBsdf, FresnelSplitAndDepthLimit) {
    // Leaving glass beyond the critical angle: total internal reflection, refraction cut to black.
    MtlCase inside{"inside glass"};
    inside.reflect = inside.refract = 1.f;
    inside.ior = 1.f / 1.5f;
    inside.cosView = 0.3f;
    Fixture tir(inside);
    EXPECT_NEAR(tir.state.reflection.average(), workingWhite(), 1e-5f);
    EXPECT_EQ(tir.state.refraction.average(), 0.f);
    EXPECT_EQ(tir.state.lobeCount, 1);
    // At the depth limit both ratios are 1: no reflection, the refraction lobe goes straight on.
    MtlCase deep{"deep"};
    deep.reflect = deep.refract = 1.f;
    Fixture limited(deep, 7.f);
    EXPECT_EQ(limited.state.reflection.average(), 0.f);
    ASSERT_EQ(limited.state.lobeCount, 1);
    EXPECT_FLOAT_EQ(limited.state.lobe(0).p2, 1.f);
    // Normal incidence on glass reflects 4 %.
    MtlCase front{"front"};
    front.reflect = 1.f;
    front.cosView = 1.f;
    EXPECT_NEAR(Fixture(front).state.reflection.g(), 0.04f, 1e-4f);
}

TEST(ModularBsdf, GlassModes) {
    MtlCase c{"glass"};
    c.reflect = c.refract = 1.f;
    c.diffuse = 0.2f;
    c.refractGloss = 0.7f;
    c.glassMode = int(GlassMode::Thin);
    for (std::uint32_t chain : {0u, 1u, 3u}) {
        c.chain = chain;
        Fixture thin(c);
        EXPECT_EQ(thin.state.lobeCount, 1) << chain;
        EXPECT_EQ(thin.state.refraction.average(), 0.f);
    }
    c.glassMode = int(GlassMode::Hybrid);
    c.chain = 0;
    EXPECT_EQ(Fixture(c).state.lobeCount, 1);
    c.chain = 1;
    Fixture hybrid(c);
    ASSERT_EQ(hybrid.state.lobeCount, 2);
    EXPECT_NE(dynamic_cast<const PhongRefractLobe<0>*>(&hybrid.state.lobe(1)), nullptr);
    c.glassMode = int(GlassMode::Caustics);
    Fixture caustics(c);
    ASSERT_EQ(caustics.state.lobeCount, 2);
    EXPECT_NE(dynamic_cast<const PhongRefractLobe<1>*>(&caustics.state.lobe(1)), nullptr);
    c.glassMode = 7;
    EXPECT_THROW(Fixture bad(c), Exception);
}

TEST(ModularBsdf, AnisotropyFrame) {
    MtlCase c{"brushed"};
    c.reflect = 1.f;
    c.reflectGloss = 0.6f;
    c.anisotropy = 0.3f;
    c.cosView = 1.f;
    NativeMtl mtl(c.record(), 0);
    ASSERT_TRUE(mtl.anisotropic);
    const auto& bsdf = dynamic_cast<const ModularBsdf&>(*mtl.getBsdf());
    StubShadeContext ctx;
    // The object's z axis lies along the normal: the frame falls back to its x axis.
    ctx.instanceInverseTm = AffineTm::IDENTITY;
    ModularBsdf::Point p{ctx};
    p.behindFresnelIor = p.behindRefractIor = 1.5f;
    p.rayDirection = Dir(0.f, 0.f, -1.f);
    p.shadingNormal = p.geometricNormal = Dir(0.f, 0.f, 1.f);
    BsdfState state;
    bsdf.fill(state, p, nullptr);
    ASSERT_EQ(state.lobeCount, 1);
    EXPECT_NEAR(std::fabs(state.lobe(0).tangent().x()), 1.f, 1e-5f);
    // A tilted normal uses the z axis, projected into the tangent plane.
    p.shadingNormal = p.geometricNormal = Dir(1.f, 0.f, 0.f);
    p.rayDirection = Dir(-1.f, 0.f, 0.f);
    bsdf.fill(state, p, nullptr);
    EXPECT_NEAR(std::fabs(state.lobe(0).tangent().z()), 1.f, 1e-5f);
    EXPECT_NEAR(dot(state.lobe(0).tangent(), state.lobe(0).normal()), 0.f, 1e-6f);
}

TEST(ModularBsdf, NoViewOrDirectionGivesNanOrInfinity) {
    // Views and directions at, below and along the surface, for every material of the table.
    std::vector<Dir> dirs;
    for (float z : {1.f, 0.3f, 1e-6f, 0.f, -1e-6f, -0.3f, -1.f}) {
        const float s = std::sqrt(1.f - z * z);
        for (float az : {0.f, 2.f, 3.1415927f}) {
            dirs.push_back(normalize(Dir(s * std::cos(az), s * std::sin(az), z)));
        }
    }
    Uniform rnd(21);
    for (MtlCase c : materialTable()) {
        for (float cosView : {1.f, 1e-6f, 0.f, -0.5f}) {
            c.cosView = cosView;
            Fixture f(c);
            const Dir wo = normalize(Dir(std::sqrt(1.f - cosView * cosView), 0.f, cosView));
            f.state.shadingNormal = f.state.geometricNormal = Dir(0.f, 0.f, 1.f);
            std::vector<BsdfValue> values(dirs.size());
            std::vector<float> pdfs(dirs.size());
            f.bsdf.evaluate(f.state, wo, dirs.data(), int(dirs.size()), values.data(), pdfs.data());
            for (size_t i = 0; i < dirs.size(); ++i) {
                ASSERT_TRUE(std::isfinite(values[i].total().average()) && std::isfinite(pdfs[i]) && pdfs[i] >= 0.f)
                    << caseName(c);
            }
            Vector2 u[16];
            for (auto& p : u) {
                p = Vector2(rnd(), rnd());
            }
            Dir out[16];
            BsdfValue v[16];
            float pdf[16];
            const int n = f.bsdf.sample(f.state, wo, u, 16, out, v, pdf);
            for (int i = 0; i < n; ++i) {
                ASSERT_TRUE(std::isfinite(v[i].total().average()) && std::isfinite(pdf[i])) << caseName(c);
            }
        }
    }
}

TEST(ModularBsdf, TangentDirectionGetsNeitherDiffuseNorTranslucency) {
    MtlCase c{"leaf"};
    c.diffuse = 0.5f;
    c.translucency = 0.5f;
    c.translucencyLevel = 0.5f;
    c.reflect = 0.1f;
    c.reflectGloss = 0.5f;
    Fixture f(c);
    Dir t1, t2;
    frameAround(f.n, t1, t2);
    BsdfValue v;
    float pdf;
    f.bsdf.evaluate(f.state, f.wo, &t1, 1, &v, &pdf);
    EXPECT_EQ(v.diffuse.average(), 0.f);
    EXPECT_EQ(v.translucency.average(), 0.f);
}

} // namespace
} // namespace Velmix
