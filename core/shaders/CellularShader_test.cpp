// Cellular noise: the feature-count table, the four nearest distances against a search of every
// feature point around the point (negative coordinates included), and the shader's weighted sum
// through its mapping.

#include "core/api/CellularShader.h"

#include "core/scene/materials/MaterialTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdint>
#include <random>
#include <vector>

namespace Velmix {
namespace {

/// The four smallest squared distances from p to every feature point of the 7 x 7 x 7 cubes
/// around it, found without pruning.
std::vector<double> bruteForce(const Pos& p) {
    std::vector<double> all;
    const int gx = int(std::floor(p.x()));
    const int gy = int(std::floor(p.y()));
    const int gz = int(std::floor(p.z()));
    const float(&cdf)[8] = CellularShader::featureCountCdf();
    for (int x = gx - 3; x <= gx + 3; ++x) {
        for (int y = gy - 3; y <= gy + 3; ++y) {
            for (int z = gz - 3; z <= gz + 3; ++z) {
                std::uint32_t s = std::uint32_t(x) * 900508025u + std::uint32_t(y) * 131497475u +
                                  std::uint32_t(z) * 51600275u + 1013904223u;
                const float u = float(s) / 4294967296.f;
                const int count = int(std::find_if(cdf, cdf + 8, [&](float c) { return u < c; }) - cdf) + 1;
                const int cube[3] = {x, y, z};
                const float point[3] = {p.x(), p.y(), p.z()};
                for (int k = 0; k < count; ++k) {
                    double d2 = 0.0;
                    for (int axis = 0; axis < 3; ++axis) {
                        s = s * 1664525u + 1013904223u;
                        const double d = double(point[axis]) - (cube[axis] + double(s) / 4294967296.0);
                        d2 += d * d;
                    }
                    all.push_back(d2);
                }
            }
        }
    }
    std::sort(all.begin(), all.end());
    all.resize(4);
    return all;
}

TEST(CellularShader, FeatureCountTableIsThePoissonDistributionOfMeanThree) {
    const float expected[8] = {0.1493612f, 0.373403f,  0.5974448f, 0.7654762f,
                               0.866295f,  0.9167045f, 0.9383085f, 0.9464101f};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(CellularShader::featureCountCdf()[i], expected[i], 2e-7f) << i;
    }
}

TEST(CellularShader, NearestDistancesMatchASearchOfEveryPoint) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> coordinate(-40.f, 40.f);
    std::vector<Pos> points = {Pos(0.f, 0.f, 0.f), Pos(-1.f, -1.f, -1.f), Pos(-0.5f, 2.999f, -7.25f)};
    for (int i = 0; i < 300; ++i) {
        points.emplace_back(coordinate(rng), coordinate(rng), coordinate(rng));
    }
    for (const Pos& p : points) {
        const Float4 fast = CellularShader::nearestSquaredDistances(p);
        const std::vector<double> slow = bruteForce(p);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(fast[k], slow[k], 1e-4 * (1.0 + slow[k]))
                << p.x() << " " << p.y() << " " << p.z() << " k " << k;
        }
    }
}

// Points off the lattice (not finite, or beyond the cubes' integer corners) give the offset alone,
// never a value from an out-of-range cube index.
TEST(CellularShader, PointsOffTheLatticeGiveTheOffset) {
    CellularShader shader;
    Testing::StubShadeContext ctx;
    const float inf = std::numeric_limits<float>::infinity();
    for (const Float4& p : {Float4(inf, 0.f, 0.f, 0.f), Float4(0.f, std::nanf(""), 0.f, 0.f),
                            Float4(0.f, 0.f, -3e9f, 0.f), Float4(2e9f, 1.f, 1.f, 0.f)}) {
        ctx.mapCoords = p;
        EXPECT_EQ(shader.eval(ctx), shader.offset);
    }
}

TEST(CellularShader, WeightedSumThroughTheMapping) {
    CellularShader shader;
    Testing::StubShadeContext ctx;
    ctx.mapCoords = Float4(0.3f, -2.7f, 5.1f, 0.f);
    const Float4 d = CellularShader::nearestSquaredDistances(Pos(0.3f, -2.7f, 5.1f));
    const float f[4] = {std::sqrt(d[0]), std::sqrt(d[1]), std::sqrt(d[2]), std::sqrt(d[3])};
    // The defaults: -F1 - F2 + 2 F3 + 1, the same at every call.
    EXPECT_FLOAT_EQ(shader.eval(ctx), -f[0] - f[1] + 2.f * f[2] + 1.f);
    EXPECT_EQ(shader.eval(ctx), shader.eval(ctx));
    // F1 alone lies within the cube's diagonal.
    shader.coefficients = Float4(1.f, 0.f, 0.f, 0.f);
    shader.offset = 0.f;
    EXPECT_FLOAT_EQ(shader.eval(ctx), f[0]);
    EXPECT_LE(f[0], std::sqrt(3.f));
    // Scale 2 halves the cells: the point at half the coordinates sees the same value.
    const float atFull = shader.eval(ctx);
    shader.scale = 2.f;
    ctx.mapCoords = Float4(0.15f, -1.35f, 2.55f, 0.f);
    EXPECT_NEAR(shader.eval(ctx), atFull, 1e-5f);
    // A copy evaluates alike.
    const CellularShader copy = shader;
    EXPECT_EQ(copy.eval(ctx), shader.eval(ctx));
}

} // namespace
} // namespace Velmix
