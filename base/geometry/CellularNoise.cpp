/*
 * Finds the four nearest feature points by regenerating the points of a cube from its integer
 * corner, so no points are stored. The query visits the cube holding p first, then those of its 26
 * neighbours that could still improve the fourth distance. A cumulative table, built on first use,
 * turns a cube's first pseudo-random number into its point count.
 */
#include "base/geometry/CellularNoise.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

namespace Velmix::CellularNoise {

namespace {

/// The 13 neighbour offsets; each is visited together with its opposite.
constexpr int NEIGHBOURS[13][3] = {{1, 0, 0},  {0, 1, 0},  {0, 0, 1},  {0, 1, 1},  {1, 0, 1},
                                   {1, 0, -1}, {0, 1, -1}, {1, 1, 0},  {1, -1, 0}, {1, 1, 1},
                                   {1, 1, -1}, {1, -1, 1}, {1, -1, -1}};

/// The four smallest values inserted so far, ascending.
struct Nearest {
    float d[4] = {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};

    // With (1, 4, 9, 16), inserting 5 shifts 9 up and drops 16, giving (1, 4, 5, 9). A value not
    // below the fourth is ignored.
    void insert(float v) {
        for (int i = 0; i < 4; ++i) {
            if (v < d[i]) {
                for (int j = 3; j > i; --j) {
                    d[j] = d[j - 1];
                }
                d[i] = v;
                return;
            }
        }
    }
};

/// Every feature point of the cube (x, y, z) into the list.
void visitCube(std::int32_t x, std::int32_t y, std::int32_t z, const float (&p)[3], Nearest& nearest) {
    // Unsigned arithmetic wraps modulo 2^32, so negative corners are well defined and equal
    // corners give equal points. The count uses this seed before it is advanced; changing the
    // order of the draws changes the whole pattern.
    std::uint32_t s = std::uint32_t(x) * 900508025u + std::uint32_t(y) * 131497475u +
                      std::uint32_t(z) * 51600275u + 1013904223u;
    const float(&cdf)[8] = featureCountCdf();
    const float u = float(s) * (1.f / 4294967296.f);
    // Nine is the result when u is below no entry, including u rounded up to 1. For example, u =
    // 0.3 lies between the first entries, about 0.149 and 0.373, and gives 2 points.
    int count = 9;
    for (int i = 0; i < 8; ++i) {
        if (u < cdf[i]) {
            count = i + 1;
            break;
        }
    }
    const float cube[3] = {float(x), float(y), float(z)};
    for (int k = 0; k < count; ++k) {
        float d2 = 0.f;
        for (int axis = 0; axis < 3; ++axis) {
            s = s * 1664525u + 1013904223u;
            const float delta = p[axis] - (cube[axis] + float(s) * (1.f / 4294967296.f));
            d2 += delta * delta;
        }
        nearest.insert(d2);
    }
}

struct FeatureCountTable {
    float cdf[8];

    FeatureCountTable() {
        constexpr float LAMBDA = 3.f;
        float sum = 0.f;
        float inversePower = 1.f;
        float factorial = 1.f;
        for (int k = 1; k <= 8; ++k) {
            inversePower /= LAMBDA;
            factorial *= float(k);
            // The term is 3^k * e^-3 / k!, since inversePower holds 3^-k. The sum starts at k = 1,
            // so the last entry is about 0.946 and the remainder falls to a count of nine.
            sum += 1.f / (inversePower * std::exp(LAMBDA) * factorial);
            cdf[k - 1] = sum;
        }
    }
};

} // namespace

const float (&featureCountCdf())[8] {
    static const FeatureCountTable table;
    return table.cdf;
}

bool nearestSquaredDistances(const float (&p)[3], float (&d)[4]) {
    std::int32_t g[3];
    float f[3];
    for (int axis = 0; axis < 3; ++axis) {
        // Negated so that NaN fails as well. The bound keeps the corner, and its neighbours one
        // step away, inside the 32-bit range.
        if (!(std::fabs(p[axis]) < 1e9f)) {
            return false;
        }
        // floor rather than truncation keeps the fraction non-negative: -0.25 lies in cube -1 with
        // fraction 0.75.
        const float whole = std::floor(p[axis]);
        g[axis] = std::int32_t(whole);
        f[axis] = p[axis] - whole;
    }
    Nearest nearest;
    visitCube(g[0], g[1], g[2], p, nearest);
    for (const auto& h : NEIGHBOURS) {
        for (const int sign : {1, -1}) {
            // Squared distance from p to the neighbour cube: per axis the way to its near face.
            float d2 = 0.f;
            for (int axis = 0; axis < 3; ++axis) {
                const int step = h[axis] * sign;
                // With fraction 0.2 on an axis, the cube above is 0.8 away and the one below 0.2;
                // an axis without a step adds nothing.
                const float gap = step > 0 ? 1.f - f[axis] : step < 0 ? f[axis] : 0.f;
                d2 += gap * gap;
            }
            // No point in a cube is nearer than the cube itself, so farther cubes can be skipped.
            // While fewer than four points are known, the fourth distance is infinite and every
            // neighbour is visited; as each cube holds at least one point, all four results end up
            // finite.
            if (d2 < nearest.d[3]) {
                visitCube(g[0] + h[0] * sign, g[1] + h[1] * sign, g[2] + h[2] * sign, p, nearest);
            }
        }
    }
    for (int i = 0; i < 4; ++i) {
        d[i] = nearest.d[i];
    }
    return true;
}

} // namespace Velmix::CellularNoise
