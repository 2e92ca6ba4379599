/*
 * Checks projection sampling of a triangle light against geometry and densities worked out
 * separately: points must lie on the triangle, densities must stay bounded, and the area fallbacks
 * must give the points and densities of area sampling. The remaining tests cover candidates behind
 * the receiver, the unlit side and bent vertex normals. The fourth channel of a sample or hit is
 * read as its density throughout.
 */
#include "core/scene/lights/TriangleLightProjection.h"

#include "core/scene/lights/LightTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace Velmix {
namespace {

// Red is 1, so the red channel of a sample can be compared directly with the emission factor in
// the last test.
const Rgb COLOR(1.f, 2.f, 3.f);
const Pos A(-1.f, -1.f, 0.f);
const Pos B(0.f, 1.2f, 0.f);
const Pos C(1.f, -1.f, 0.f);
// Tilted by about 28 to 31 degrees from negative z, the side the face looks to, each in a
// different direction.
const Dir SPREAD_NORMALS[3] = {Dir(-0.5f, -0.3f, -1.f), Dir(0.f, 0.6f, -1.f), Dir(0.5f, -0.2f, -1.f)};

template <typename S>
TriangleLightProjection<TransformedTriangle, S> projection(const TransformedTriangle& t, const S& sampler) {
    return TriangleLightProjection<TransformedTriangle, S>(t, sampler, COLOR, AnimatedType<Pos>(Pos(0.f, 0.f, 0.f)), false);
}

/// Barycentric weights of a point of the triangle's plane.
std::array<float, 2> weights(const Detail::TriangleAt& t, const Pos& x) {
    const Dir r = x - t.p0;
    const float d11 = dot(t.e1, t.e1);
    const float d22 = dot(t.e2, t.e2);
    const float d12 = dot(t.e1, t.e2);
    // Solves x - p0 = b1 * e1 + b2 * e2 by Cramer's rule on the dot products. The determinant is
    // the square of twice the area, 4.4 * 4.4 = 19.36 for the triangle above, so a triangle
    // without area must not be passed in.
    const float det = d11 * d22 - d12 * d12;
    return {(dot(t.e1, r) * d22 - dot(t.e2, r) * d12) / det, (dot(t.e2, r) * d11 - dot(t.e1, r) * d12) / det};
}

TEST(TriangleLightProjectionTest, SamplesLieOnTheLightWithBoundedDensities) {
    const auto light = projection(Testing::worldTriangle(A, B, C, SPREAD_NORMALS), Testing::cosineSampler());
    const Detail::TriangleAt t = light.at(0.f);
    for (const Pos& p : {Pos(0.f, 0.f, -0.05f), Pos(0.3f, 0.1f, -0.5f), Pos(-2.f, 3.f, -1.f)}) {
        Testing::Receiver receiver(p, Dir(0.f, 0.f, 1.f));
        receiver.bendNormals();
        const Detail::ProjectedTriangle projected(t, p);
        // Keeps each receiver on the projection path; below this area the bound checked in the
        // loop would not apply.
        ASSERT_GE(projected.area, 0.001f);
        std::mt19937 rng(3);
        const int kept = receiver.sample(light, rng);
        ASSERT_GT(kept, 0);
        for (int k = 0; k < kept; ++k) {
            const Pos& x = receiver.points[k];
            EXPECT_NEAR(x.z(), 0.f, 1e-5f);
            // Inside the triangle both weights are at least 0 and their sum is at most 1; the
            // margin of 1e-4 allows for rounding when a direction is carried to the plane.
            const auto [b1, b2] = weights(t, x);
            EXPECT_GE(b1, -1e-4f);
            EXPECT_GE(b2, -1e-4f);
            EXPECT_LE(b1 + b2, 1.f + 1e-4f);
            // delta <= 1, so the density never exceeds 1 / (|H . w| Ap).
            const Dir w = normalize(x - p);
            EXPECT_LE(receiver.radiance[k][3], 1.f / (std::fabs(dot(projected.h, w)) * projected.area) * 1.0001f);
        }
    }
}

TEST(TriangleLightProjectionTest, TinyProjectionsSampleByArea) {
    // Scaled by 0.01, the triangle has an area of 0.00022. From about 3 units away it covers
    // roughly 0.00022 / 9, or 0.000024, far below the limit of 0.001.
    const TransformedTriangle small = Testing::worldTriangle(A * 0.01f, B * 0.01f, C * 0.01f);
    const auto light = projection(small, Testing::powerCosSampler(4.f));
    const PrimitiveLightUniform<TransformedTriangle, PowerCosSampler> uniform(
        small, Testing::powerCosSampler(4.f), COLOR, AnimatedType<Pos>(Pos(0.f, 0.f, 0.f)), false);
    Testing::Receiver a(Pos(0.2f, 0.1f, -3.f), Dir(0.f, 0.f, 1.f));
    Testing::Receiver b(Pos(0.2f, 0.1f, -3.f), Dir(0.f, 0.f, 1.f));
    ASSERT_LT(Detail::ProjectedTriangle(light.at(0.f), a.batch.position).area, 0.001f);
    // Equal seeds feed both lights the same random pairs. As the projection light hands the whole
    // batch to the uniform one, the results must be identical, so the loop compares without a
    // tolerance.
    std::mt19937 rngA(5);
    std::mt19937 rngB(5);
    const int kept = a.sample(light, rngA);
    ASSERT_EQ(b.sample(uniform, rngB), kept);
    for (int k = 0; k < kept; ++k) {
        EXPECT_EQ(a.points[k][0], b.points[k][0]);
        EXPECT_EQ(a.radiance[k][3], b.radiance[k][3]);
    }
}

TEST(TriangleLightProjectionTest, ReceiverInThePlaneTakesAreaPoints) {
    // Beside the triangle in its plane: the projected triangle is large, but no projected
    // direction meets the plane in front of the receiver, so every candidate becomes the area
    // point of its pair with the area density. A profile that shines sideways keeps them.
    const auto light = projection(Testing::worldTriangle(A, B, C), Testing::gonioSampler(Testing::unevenProfile(), true));
    Testing::Receiver receiver(Pos(0.f, -1.5f, 0.f), Dir(0.f, 1.f, 0.f));
    const Detail::TriangleAt t = light.at(0.f);
    // The corners project to about (-0.89, 0.45), (0, 1) and (0.89, 0.45), an area near 0.49. The
    // size test therefore does not choose area sampling, and the fallback inside the loop is what
    // runs.
    ASSERT_GE(Detail::ProjectedTriangle(t, receiver.batch.position).area, 0.001f);
    for (int i = 0; i < 64; ++i) {
        // Cell centres of an 8 x 8 grid replace random numbers, so r.y is never 0 and the expected
        // points can be recomputed from the same pairs.
        receiver.randoms[i] = Vector2((float(i % 8) + 0.5f) / 8.f, (float(i / 8) + 0.5f) / 8.f);
    }
    const int kept = light.sampleIllumination(receiver.batch, 64);
    // All 64 must be kept: a single dropped candidate would shift the later samples, and index k
    // would no longer find its own random pair.
    ASSERT_EQ(kept, 64);
    for (int k = 0; k < kept; ++k) {
        const Vector2& r = receiver.randoms[k];
        const float s = std::sqrt(r.y);
        const Pos expected = t.pointAt(s * r.x, 1.f - s);
        EXPECT_NEAR((receiver.points[k] - expected).length(), 0.f, 1e-6f);
        const float density = Detail::solidAngleDensity(expected, t.face, receiver.batch.position, 1.f / t.area);
        // Seen edge-on, the light's cosine is 0, and a plain conversion from area to solid angle
        // would divide by it.
        EXPECT_TRUE(std::isfinite(density));
        EXPECT_NEAR(receiver.radiance[k][3], density, 1e-6f * density);
        // The hit reports the same density.
        EXPECT_NEAR(light.emittedRadiance(0.f, expected, t.face, receiver.batch.position)[3], density, 1e-6f * density);
    }
}

TEST(TriangleLightProjectionTest, FrontOnlyDropsWithoutFallback) {
    const auto light = projection(Testing::worldTriangle(A, B, C), Testing::cosineSampler());
    // The receiver's plane cuts the triangle: candidates behind it are dropped, the rest are kept.
    Testing::Receiver receiver(Pos(0.f, 0.f, -0.3f), Dir(1.f, 0.f, 0.f));
    std::mt19937 rng(9);
    const int kept = receiver.sample(light, rng);
    // The triangle mirrors itself across x = 0, the receiver's plane, so about half of the
    // candidates should survive. The wide limits allow for the spread of a random draw.
    EXPECT_GT(kept, 10);
    EXPECT_LT(kept, 54);
    for (int k = 0; k < kept; ++k) {
        EXPECT_GT(receiver.points[k].x(), 0.f);
    }
}

TEST(TriangleLightProjectionTest, OneSidedSeenFromBehind) {
    const auto light = projection(Testing::worldTriangle(A, B, C), Testing::powerCosSampler(2.f));
    const Pos above(0.f, 0.f, 1.f);
    // The normal points at the triangle, so only the one-sided emission can explain the empty
    // result.
    Testing::Receiver receiver(above, Dir(0.f, 0.f, -1.f));
    std::mt19937 rng(11);
    EXPECT_EQ(receiver.sample(light, rng), 0);
    const Rgb hit = light.emittedRadiance(0.f, Pos(0.f, 0.f, 0.f), Dir(0.f, 0.f, -1.f), above);
    EXPECT_EQ(hit.r(), 0.f);
    EXPECT_EQ(hit[3], 0.f);
    // A request for no samples must return 0 as well.
    EXPECT_EQ(receiver.sample(light, rng, 0), 0);
}

TEST(TriangleLightProjectionTest, VertexNormalsAreBentOnlyOnProjectedSamples) {
    // Normals spread so much that bending matters, a receiver close under the triangle: the
    // radiance of a cosine-power sample follows its bent interpolated normal.
    const auto light = projection(Testing::worldTriangle(A, B, C, SPREAD_NORMALS), Testing::powerCosSampler(6.f));
    const Detail::TriangleAt t = light.at(0.f);
    Testing::Receiver receiver(Pos(0.2f, 0.f, -0.4f), Dir(0.f, 0.f, 1.f));
    receiver.bendNormals();
    std::mt19937 rng(13);
    const int kept = receiver.sample(light, rng);
    ASSERT_GT(kept, 0);
    for (int k = 0; k < kept; ++k) {
        const Pos& x = receiver.points[k];
        // The normal is rebuilt from the returned position alone, so the check also covers the
        // interpolation at the carried point and not just the bending.
        const Dir bent = Detail::bendNormal(Detail::interpolatedNormalAt(t, x), t.face, x, receiver.batch);
        const float expected = light.sampler.evalDirection(0.f, normalize(receiver.batch.position - x), bent).factor;
        // The tolerance is relative, because the sixth power makes the factor vary widely over the
        // triangle.
        EXPECT_NEAR(receiver.radiance[k].r(), expected, 1e-4f * expected);
    }
}

} // namespace
} // namespace Velmix
