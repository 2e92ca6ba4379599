#include "core/scene/materials/bsdf/LambertBsdf.h"

#include "core/scene/materials/MaterialTesting.h"
#include "core/scene/materials/NativeMtl.h"
#include "core/scene/materials/bsdf/BsdfState.h"
#include "core/scene/materials/bsdf/BsdfTesting.h"
#include "core/scene/materials/bsdf/BsdfValue.h"
#include "core/scene/materials/bsdf/LobeMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Velmix {
namespace {

struct Lambert {
    explicit Lambert(float albedo, const Dir& ray = Dir(0.f, 0.f, -1.f)) : mtl(record(albedo), 0) {
        bsdf().fill(state, ray, ng, ctx, nullptr);
        state.shadingNormal = n;
        state.geometricNormal = ng;
    }
    static NativeMtlData record(float albedo) {
        NativeMtlData d;
        d.diffuse = ColorOrMap(Rgb(albedo, albedo, albedo), nullptr);
        return d;
    }
    const LambertBsdf& bsdf() const { return dynamic_cast<const LambertBsdf&>(*mtl.getBsdf()); }

    NativeMtl mtl;
    Testing::StubShadeContext ctx;
    Dir n = normalize(Dir(0.3f, 0.f, 1.f));
    Dir ng = Dir(0.f, 0.f, 1.f);
    BsdfState state;
};

TEST(LambertBsdf, SetupSummaries) {
    Lambert l(0.5f);
    const float a = l.state.diffuse.average();
    EXPECT_GT(a, 0.49f);
    EXPECT_EQ(l.state.nonSpecularAverage, a);
    EXPECT_EQ(l.state.roughAlbedo, a);
    EXPECT_EQ(l.state.specularMax, 0.f);
    EXPECT_EQ(l.state.lobeCount, 0);
    // A ray travelling along the geometric normal sees no albedo, but sampling still works.
    Lambert back(0.5f, Dir(0.f, 0.f, 1.f));
    EXPECT_EQ(back.state.diffuse.average(), 0.f);
    Vector2 u[3] = {{0.1f, 0.1f}, {0.5f, 0.5f}, {0.9f, 0.7f}};
    Dir d[3];
    BsdfValue v[3];
    float pdf[3];
    EXPECT_EQ(back.bsdf().sample(back.state, Dir(0.f, 0.f, 1.f), u, 3, d, v, pdf), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(pdf[i], dot(d[i], back.n) * LobeMath::INV_PI, 1e-6f);
        EXPECT_EQ(v[i].total().average(), 0.f);
    }
}

TEST(LambertBsdf, SampleAndEvaluateAgree) {
    Lambert l(0.8f);
    Testing::Uniform rnd(5);
    constexpr int N = 256;
    Vector2 u[N];
    for (auto& p : u) {
        p = Vector2(rnd(), rnd());
    }
    Dir d[N];
    BsdfValue v[N];
    float pdf[N];
    ASSERT_EQ(l.bsdf().sample(l.state, Dir(0.f, 0.f, 1.f), u, N, d, v, pdf), N);
    BsdfValue ev[N];
    float epdf[N];
    l.bsdf().evaluate(l.state, Dir(0.f, 0.f, 1.f), d, N, ev, epdf);
    int belowGeometric = 0;
    for (int i = 0; i < N; ++i) {
        if (dot(d[i], l.ng) > 0.f) {
            EXPECT_NEAR(epdf[i], pdf[i], 1e-6f);
            EXPECT_NEAR(ev[i].diffuse.average(), v[i].diffuse.average(), 1e-6f);
        } else {
            // Above the shading hemisphere, below the surface: cos / pi density, black value in
            // sample; nothing in evaluate.
            ++belowGeometric;
            EXPECT_GT(pdf[i], 0.f);
            EXPECT_EQ(v[i].total().average(), 0.f);
            EXPECT_EQ(epdf[i], 0.f);
            EXPECT_EQ(ev[i].total().average(), 0.f);
        }
    }
    EXPECT_GT(belowGeometric, 0);
    // Below the shading normal: black, density 0. Lambert has no specular part.
    const Dir below = -l.n;
    l.bsdf().evaluate(l.state, Dir(0.f, 0.f, 1.f), &below, 1, ev, epdf);
    EXPECT_EQ(epdf[0], 0.f);
    float r = 0.5f;
    EXPECT_EQ(l.bsdf().sampleSpecular(l.state, Dir(0.f, 0.f, 1.f), &r, 1, d, &ev[0].diffuse), 0);
}

TEST(LambertBsdf, FrameAuxiliaryAxis) {
    // |N.z| = 0.999 exactly keeps the auxiliary axis (0, 0, 1); only larger values use (1, 0, 0).
    Dir x, y;
    const Dir n(std::sqrt(1.f - 0.999f * 0.999f), 0.f, 0.999f);
    LobeMath::frameAround(n, x, y);
    EXPECT_NEAR(dot(y, normalize(cross(n, Dir(0.f, 0.f, 1.f)))), 1.f, 1e-4f);
    LobeMath::frameAround(Dir(0.f, 0.f, 1.f), x, y);
    EXPECT_NEAR(std::fabs(x.x()), 1.f, 1e-6f);
}

} // namespace
} // namespace Velmix
