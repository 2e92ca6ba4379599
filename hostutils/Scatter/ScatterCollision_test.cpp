/*
 * Checks the overlap test, the greedy removal, the tree and the two box builders against answers
 * worked out by other means. The helpers make boxes that are turned about z or randomly, and two
 * of them act as references: a point sampling that can prove overlap, and a corner projection that
 * decides it exactly up to rounding. The removal is compared with a plain quadratic loop over the
 * kept boxes. Random tests also bound how many cases fall on each side, so that a run in which
 * nearly all boxes overlap, or nearly none do, fails instead of passing without testing much.
 */
#include "hostutils/Scatter/ScatterCollision.h"

#include "hostutils/Scatter/RandomGenerators.h"
#include "hostutils/Scatter/ScatterGeneration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Velmix {
namespace {

/// An axis-aligned box, or one turned by angle about z.
CollisionBox makeBox(Float4 center, Float4 half, float angle = 0.f) {
    CollisionBox box;
    box.center = center;
    box.halfSize = half;
    const float c = std::cos(angle), s = std::sin(angle);
    // The values are rows while the box's axes are columns: the first axis is (c, s, 0), so a
    // positive angle turns x towards y.
    box.axes[0] = Float4(c, -s, 0.f, 0.f);
    box.axes[1] = Float4(s, c, 0.f, 0.f);
    box.axes[2] = Float4(0.f, 0.f, 1.f, 0.f);
    return box;
}

/// A box with a random rotation (Rodrigues from a random axis and angle).
CollisionBox randomBox(Pcg32& rng, float spread, float size) {
    CollisionBox box;
    box.center = Float4(rng.nextFloat() * spread, rng.nextFloat() * spread, rng.nextFloat() * spread * 0.3f, 0.f);
    // Half extents start at 0.05, so no box is flat however small the draw.
    box.halfSize = Float4(0.05f + rng.nextFloat() * size, 0.05f + rng.nextFloat() * size, 0.05f + rng.nextFloat() * size, 0.f);
    float ax = rng.nextFloat() - 0.5f, ay = rng.nextFloat() - 0.5f, az = rng.nextFloat() - 0.5f;
    // The small addition keeps the division finite when all three draws come out at 0.5.
    const float len = std::sqrt(ax * ax + ay * ay + az * az) + 1e-6f;
    ax /= len, ay /= len, az /= len;
    const float angle = rng.nextFloat() * 6.2831853f;
    const float c = std::cos(angle), s = std::sin(angle), t = 1.f - c;
    // With the axis (0, 0, 1) these rows reduce to makeBox's (c, -s, 0), (s, c, 0), (0, 0, 1), so
    // both helpers share one convention.
    box.axes[0] = Float4(t * ax * ax + c, t * ax * ay - s * az, t * ax * az + s * ay, 0.f);
    box.axes[1] = Float4(t * ax * ay + s * az, t * ay * ay + c, t * ay * az - s * ax, 0.f);
    box.axes[2] = Float4(t * ax * az - s * ay, t * ay * az + s * ax, t * az * az + c, 0.f);
    return box;
}

/// Whether some point of a lies inside b (a dense sample of a's volume): a slow, independent
/// witness of overlap.
bool sampledInside(const CollisionBox& a, const CollisionBox& b) {
    // Twelve steps give 13 samples per axis, 2197 points in all. Steps 0 and 12 map to -1 and 1,
    // so faces and corners are sampled too, and step 6 is the centre.
    const int n = 12;
    for (int i = 0; i <= n; ++i) {
        for (int j = 0; j <= n; ++j) {
            for (int k = 0; k <= n; ++k) {
                const float l[3] = {(2.f * i / n - 1.f) * a.halfSize[0], (2.f * j / n - 1.f) * a.halfSize[1],
                                    (2.f * k / n - 1.f) * a.halfSize[2]};
                Float4 p = a.center;
                for (int r = 0; r < 3; ++r) {
                    p.set(r, p[r] + a.axes[r][0] * l[0] + a.axes[r][1] * l[1] + a.axes[r][2] * l[2]);
                }
                const Float4 d = p - b.center;
                bool inside = true;
                for (int axis = 0; axis < 3 && inside; ++axis) {
                    // Taking the dot product with column axis of b's rows undoes b's rotation,
                    // which gives the offset in b's own frame.
                    const float proj = d[0] * b.axes[0][axis] + d[1] * b.axes[1][axis] + d[2] * b.axes[2][axis];
                    // Points on the surface count as inside, in line with the rule that touching
                    // boxes overlap.
                    inside = std::fabs(proj) <= b.halfSize[axis];
                }
                if (inside) {
                    return true;
                }
            }
        }
    }
    return false;
}

TEST(BoxesOverlap, SeparatingAxesOfFacesAndEdges) {
    const Float4 unit(0.5f, 0.5f, 0.5f, 0.f);
    struct Case {
        const char* what;
        CollisionBox a;
        CollisionBox b;
        bool overlap;
    };
    // A unit cube turned by this angle reaches 0.5 x 1.4142 = 0.7071 along x. With the other
    // cube's 0.5 the limit is 1.2071, so the cases at 1.2 and 1.22 lie just on either side of it.
    const float quarter = 0.78539816f;
    const Case cases[] = {
        {"same box", makeBox(Float4(), unit), makeBox(Float4(), unit), true},
        {"apart along x", makeBox(Float4(), unit), makeBox(Float4(1.01f, 0.f, 0.f, 0.f), unit), false},
        {"touching faces", makeBox(Float4(), unit), makeBox(Float4(1.f, 0.f, 0.f, 0.f), unit), true},
        {"parallel, overlapping", makeBox(Float4(), unit), makeBox(Float4(0.9f, 0.9f, 0.9f, 0.f), unit), true},
        {"turned, corner into face", makeBox(Float4(), unit), makeBox(Float4(1.2f, 0.f, 0.f, 0.f), unit, quarter), true},
        {"turned, corner short of face", makeBox(Float4(), unit), makeBox(Float4(1.22f, 0.f, 0.f, 0.f), unit, quarter), false},
        {"turned, apart along b's axis", makeBox(Float4(), unit, quarter), makeBox(Float4(1.25f, 1.25f, 0.f, 0.f), unit), false},
        {"thin slab inside", makeBox(Float4(), Float4(5.f, 5.f, 0.01f, 0.f)), makeBox(Float4(4.f, -4.f, 0.f, 0.f), unit, 0.3f), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(boxesOverlap(c.a, c.b), c.overlap) << c.what;
        // Overlap is symmetric, but the two boxes take different parts in the computation, so both
        // orders are checked.
        EXPECT_EQ(boxesOverlap(c.b, c.a), c.overlap) << c.what << " (swapped)";
    }
}

/// Whether the corners of the two boxes, projected on axis, give disjoint intervals.
bool cornersSeparate(const CollisionBox& a, const CollisionBox& b, const Float4& axis) {
    // A box is convex, so its extremes along an axis lie at corners and eight points suffice. The
    // axis need not have unit length, since a longer one stretches both intervals alike.
    float range[2][2];
    const CollisionBox* boxes[2] = {&a, &b};
    for (int n = 0; n < 2; ++n) {
        const CollisionBox& box = *boxes[n];
        range[n][0] = INFINITY;
        range[n][1] = -INFINITY;
        for (int c = 0; c < 8; ++c) {
            // The three bits of c pick the signs: c = 5 gives (+, -, +).
            const float l[3] = {(c & 1) ? box.halfSize[0] : -box.halfSize[0], (c & 2) ? box.halfSize[1] : -box.halfSize[1],
                                (c & 4) ? box.halfSize[2] : -box.halfSize[2]};
            float p = 0.f;
            for (int r = 0; r < 3; ++r) {
                p += (box.center[r] + box.axes[r][0] * l[0] + box.axes[r][1] * l[1] + box.axes[r][2] * l[2]) * axis[r];
            }
            range[n][0] = std::min(range[n][0], p);
            range[n][1] = std::max(range[n][1], p);
        }
    }
    // The comparison is strict, so intervals that share just an end point do not separate and
    // touching still counts as overlap.
    return range[0][1] < range[1][0] || range[1][1] < range[0][0];
}

TEST(BoxesOverlap, FifteenAxesAgreeWithProjectedCorners) {
    // Whether any of the 15 candidate axes separates the projected corners decides overlap; count
    // the pairs that only an edge axis separates, so that those axes are really exercised.
    Pcg32 rng(5, 9);
    int edgeOnly = 0;
    for (int i = 0; i < 4000; ++i) {
        const CollisionBox a = randomBox(rng, 1.5f, 0.5f);
        const CollisionBox b = randomBox(rng, 1.5f, 0.5f);
        Float4 aAxis[3], bAxis[3];
        for (int k = 0; k < 3; ++k) {
            // The box axes are the columns of the stored rows, so each is gathered across the
            // three rows.
            aAxis[k] = Float4(a.axes[0][k], a.axes[1][k], a.axes[2][k], 0.f);
            bAxis[k] = Float4(b.axes[0][k], b.axes[1][k], b.axes[2][k], 0.f);
        }
        bool faceSeparates = false;
        for (int k = 0; k < 3; ++k) {
            faceSeparates |= cornersSeparate(a, b, aAxis[k]) || cornersSeparate(a, b, bAxis[k]);
        }
        bool edgeSeparates = false;
        for (int p = 0; p < 3; ++p) {
            for (int q = 0; q < 3; ++q) {
                const Float4 u = aAxis[p], v = bAxis[q];
                const Float4 axis(u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0], 0.f);
                // The squared length of the cross product of two unit axes is the squared sine of
                // their angle. Pairs within about 0.001 radians of parallel are skipped, because
                // their product is mostly rounding noise and no usable direction.
                if (axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2] > 1e-6f) {
                    edgeSeparates |= cornersSeparate(a, b, axis);
                }
            }
        }
        edgeOnly += !faceSeparates && edgeSeparates ? 1 : 0;
        // Agreement is required both ways: a missed separation and an invented one both fail.
        EXPECT_EQ(boxesOverlap(a, b), !faceSeparates && !edgeSeparates) << i;
    }
    // Without enough pairs that only an edge axis separates, a boxesOverlap that ignored those
    // nine axes could still pass.
    EXPECT_GT(edgeOnly, 5);
}

TEST(BoxesOverlap, AgreesWithSampledWitnessOnRandomBoxes) {
    Pcg32 rng(11, 3);
    int overlapping = 0;
    for (int i = 0; i < 300; ++i) {
        const CollisionBox a = randomBox(rng, 2.f, 0.6f);
        const CollisionBox b = randomBox(rng, 2.f, 0.6f);
        const bool sat = boxesOverlap(a, b);
        overlapping += sat ? 1 : 0;
        // A witness point proves overlap; the sampling can miss thin overlaps, never invent one.
        if (sampledInside(a, b) || sampledInside(b, a)) {
            EXPECT_TRUE(sat) << i;
        }
    }
    // Together the two bounds ask for 31 to 269 overlaps in 300 pairs, so an answer that hardly
    // ever changes fails.
    EXPECT_GT(overlapping, 30);
    EXPECT_LT(overlapping, 270);
}

TEST(CollisionTree, GreedyRemovalEqualsBruteForce) {
    // The three sets run from crowded to sparse, which varies both how many boxes are kept and how
    // much the tree can skip.
    for (auto [count, spread, size] : {std::tuple{400, 4.f, 0.4f}, std::tuple{3000, 20.f, 0.5f}, std::tuple{2000, 200.f, 3.f}}) {
        Pcg32 rng(std::uint64_t(count), 7);
        std::vector<CollisionBox> boxes;
        for (int i = 0; i < count; ++i) {
            boxes.push_back(randomBox(rng, spread, size));
        }
        std::vector<int> expected;
        for (int i = 0; i < count; ++i) {
            bool free = true;
            // Only kept boxes block later ones. If box 1 overlaps box 0, and box 2 overlaps only
            // box 1, then 0 and 2 are kept.
            for (int k : expected) {
                if (boxesOverlap(boxes[std::size_t(k)], boxes[std::size_t(i)])) {
                    free = false;
                    break;
                }
            }
            if (free) {
                expected.push_back(i);
            }
        }
        const Stack<int> kept = removeCollisions(boxes.data(), count);
        // Comparing whole lists checks the increasing order as well as the choice of boxes.
        EXPECT_EQ(std::vector<int>(kept.begin(), kept.end()), expected) << count;
        EXPECT_GT(expected.size(), 10u);
        EXPECT_LT(expected.size(), std::size_t(count));
    }
}

TEST(CollisionTree, LeavesStaySmallAndNumbersCount) {
    CollisionTree tree;
    // An empty tree has to answer without any node to visit.
    EXPECT_FALSE(tree.overlaps(makeBox(Float4(), Float4(1.f, 1.f, 1.f, 0.f))));
    for (int i = 0; i < 500; ++i) {
        // Centres 3 apart with half size 1 leave a gap of 1 between neighbours, which the queries
        // below aim at.
        EXPECT_EQ(tree.insert(makeBox(Float4(float(i) * 3.f, 0.f, 0.f, 0.f), Float4(1.f, 1.f, 1.f, 0.f))), i);
    }
    EXPECT_EQ(tree.entryCount(), 500);
    int stored = 0;
    for (const auto& leaf : tree.leaves()) {
        // 20 is the default maxLeafSize of the constructor.
        EXPECT_LE(leaf.size(), 20);
        stored += leaf.size();
    }
    EXPECT_EQ(stored, 500);
    // More than one node shows that the root was split, so the queries below really descend the
    // tree.
    EXPECT_GT(tree.nodes().size(), 1);
    // Box 250 ends at 751 and box 251 starts at 752. Around 751.5 a half size of 0.6 reaches 750.9
    // to 752.1 and hits both, while 0.4 covers 751.1 to 751.9 and fits the gap.
    EXPECT_TRUE(tree.overlaps(makeBox(Float4(3.f * 250 + 1.5f, 0.f, 0.f, 0.f), Float4(0.6f, 0.1f, 0.1f, 0.f))));
    EXPECT_FALSE(tree.overlaps(makeBox(Float4(3.f * 250 + 1.5f, 0.f, 0.f, 0.f), Float4(0.4f, 0.1f, 0.1f, 0.f))));
    EXPECT_FALSE(tree.overlaps(makeBox(Float4(-10.f, 0.f, 0.f, 0.f), Float4(1.f, 1.f, 1.f, 0.f))));
}

TEST(OrientedBoxFromTransform, UniformAndNonUniformScale) {
    const Float4 lo(-1.f, -2.f, -3.f, 0.f), hi(1.f, 2.f, 3.f, 0.f);
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    // Uniform scale 2 with a turn about z, moved to (5, 0, 0).
    const CollisionBox uniform = orientedBoxFromTransform(lo, hi, AffineTm(2 * c, -2 * s, 0, 5, 2 * s, 2 * c, 0, 0, 0, 0, 2, 0));
    // The fourth value of each row is the translation. The local box is centred on the origin, so
    // the centre is the translation itself.
    EXPECT_FLOAT_EQ(uniform.center[0], 5.f);
    EXPECT_FLOAT_EQ(uniform.halfSize[0], 2.f);
    EXPECT_FLOAT_EQ(uniform.halfSize[1], 4.f);
    EXPECT_FLOAT_EQ(uniform.halfSize[2], 6.f);
    EXPECT_FLOAT_EQ(uniform.axes[0][0], c);
    EXPECT_FLOAT_EQ(uniform.axes[0][1], -s);

    // Scale (1, 3, 0.5) after the same turn: axes orthonormal, half sizes along them.
    const AffineTm tm(c, -3 * s, 0, 0, s, 3 * c, 0, 0, 0, 0, 0.5f, 1);
    // The rows of tm are about 1.69, 2.68 and 0.5 long, far from equal, so this takes the path for
    // non-uniform scale.
    const CollisionBox scaled = orientedBoxFromTransform(lo, hi, tm);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Dot product of axes i and j, which are columns: 1 on the diagonal and 0 elsewhere
            // means orthonormal.
            const float d = scaled.axes[0][i] * scaled.axes[0][j] + scaled.axes[1][i] * scaled.axes[1][j] +
                            scaled.axes[2][i] * scaled.axes[2][j];
            EXPECT_NEAR(d, i == j ? 1.f : 0.f, 1e-5f);
        }
    }
    // The local halves 1, 2, 3 times the scales 1, 3, 0.5 give 1, 6 and 1.5. The order matters
    // too: axis k must still belong to local axis k.
    EXPECT_NEAR(scaled.halfSize[0], 1.f, 1e-4f);
    EXPECT_NEAR(scaled.halfSize[1], 6.f, 1e-4f);
    EXPECT_NEAR(scaled.halfSize[2], 1.5f, 1e-4f);
    EXPECT_NEAR(scaled.center[2], 1.f, 1e-6f);
}

TEST(InstanceCollisionBox, StrictnessScalesOrPadsTheObjectBox) {
    ScatterData data;
    data.addScatteredObject(nullptr, AffineTm::IDENTITY, Float4(), Float4(-1.f, -2.f, -4.f, 0.f), Float4(1.f, 2.f, 4.f, 0.f), 1.f);
    ScatterParams params;
    params.alignNormals = false;
    ScatterInstance instance;
    instance.position = Float4(10.f, 0.f, 0.f, 0.f);
    struct Case {
        float strictness;
        Float4 half;
    };
    // The largest half extent is 4. Strictness 2 adds (2 - 1) x 4 to each, giving 5, 6, 8;
    // strictness 0.5 halves each, giving 0.5, 1, 2.
    for (const Case& c : {Case{1.f, Float4(1.f, 2.f, 4.f, 0.f)}, Case{0.5f, Float4(0.5f, 1.f, 2.f, 0.f)},
                          Case{2.f, Float4(5.f, 6.f, 8.f, 0.f)}}) {
        params.collisionStrictness = c.strictness;
        const CollisionBox box = instanceCollisionBox(data, params, instance);
        for (int k = 0; k < 3; ++k) {
            EXPECT_FLOAT_EQ(box.halfSize[k], c.half[k]) << c.strictness << " " << k;
        }
        // The object box is centred on its origin, so padding or scaling leaves the centre at the
        // instance position.
        EXPECT_FLOAT_EQ(box.center[0], 10.f);
    }
}

} // namespace
} // namespace Velmix
