/*
 * Thins out scattered instances whose boxes collide. An instance's object box is resized by the
 * strictness and carried through its transform into an oriented box; removeCollisions then takes
 * such boxes in order, asks a CollisionTree whether each overlaps one already kept, and inserts it
 * if not. The tree bounds its nodes with world-aligned boxes for quick rejection and compares
 * oriented boxes in the leaves. In a CollisionBox, axes[r][k] is the world component r of box axis
 * k, so an axis is a column, not a row.
 */
#include "hostutils/Scatter/ScatterCollision.h"

#include "hostutils/CameraMod/CameraMod.h"
#include "hostutils/Scatter/ScatterGeneration.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Velmix {

namespace {

/// The point (x, y, z, 1) and the direction (x, y, z, 0) through tm; fourth lane 0.
inline Float4 transformPoint(const AffineTm& tm, const Float4& p) { return (tm * Pos(p)).asFloat4(); }
inline Float4 transformDirection(const AffineTm& tm, const Float4& d) { return (tm * Dir(d)).asFloat4(); }

float volumeOf(const Float4& min, const Float4& max) {
    const Float4 e = max - min;
    return e[0] * e[1] * e[2];
}

// Bounds that only touch count as meeting, in line with boxesOverlap, so the quick rejection does
// not drop a touching pair.
bool boundsMeet(const Float4& aMin, const Float4& aMax, const Float4& bMin, const Float4& bMax) {
    for (int k = 0; k < 3; ++k) {
        if (std::max(aMin[k], bMin[k]) > std::min(aMax[k], bMax[k])) {
            return false;
        }
    }
    return true;
}

Float4 axisOf(const CollisionBox& box, int k) { return Float4(box.axes[0][k], box.axes[1][k], box.axes[2][k], 0.f); }

float dot3(const Float4& a, const Float4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

bool finite3(const Float4& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

const Float4 IDENTITY_ROWS[3] = {Float4(1.f, 0.f, 0.f, 0.f), Float4(0.f, 1.f, 0.f, 0.f), Float4(0.f, 0.f, 1.f, 0.f)};

} // namespace

void collisionBoxBounds(const CollisionBox& box, Float4& min, Float4& max) {
    // The extent along world axis r is the sum of |axis_k[r]| x halfSize_k.
    Float4 extent;
    // A square turned by 45 degrees with half sizes 1 and 1 reaches 0.707 + 0.707 = 1.414 along
    // each of the two world axes of its plane.
    for (int r = 0; r < 3; ++r) {
        extent.set(r, std::fabs(box.axes[r][0]) * box.halfSize[0] + std::fabs(box.axes[r][1]) * box.halfSize[1] +
                          std::fabs(box.axes[r][2]) * box.halfSize[2]);
    }
    min = box.center - extent;
    max = box.center + extent;
}

// Matrix rows of equal length are taken as a uniform scale, where the turned box follows directly
// from the matrix. Otherwise the axes come from orthonormalizing the matrix, and the box is
// measured around the eight transformed corners, so it encloses them even when the transform
// shears.
CollisionBox orientedBoxFromTransform(const Float4& boxMin, const Float4& boxMax, const AffineTm& tm) {
    CollisionBox box;
    float lengths[3];
    for (int i = 0; i < 3; ++i) {
        lengths[i] = std::sqrt(dot3(tm[i], tm[i]));
    }
    const float longest = std::max({lengths[0], lengths[1], lengths[2]});
    const float shortest = std::min({lengths[0], lengths[1], lengths[2]});
    if (longest - shortest < 1e-4f) {
        const Float4 centre = (boxMin + boxMax) * 0.5f;
        box.center = transformPoint(tm, centre);
        const float s = lengths[0];
        for (int i = 0; i < 3; ++i) {
            // A zero scale would divide by zero. The identity axes stand in for it, and the half
            // sizes below become 0, leaving a point.
            box.axes[i] = s > 0.f ? Float4(tm(i, 0) / s, tm(i, 1) / s, tm(i, 2) / s, 0.f) : IDENTITY_ROWS[i];
        }
        // A side of 2 under scale 3 gives a half size of 2 * 1.5 = 3.
        box.halfSize = (boxMax - boxMin) * (s * 0.5f);
        return box;
    }
    const std::array<Host::Point3, 3> rows = orthonormalizeMatrix(
        {Host::Point3(tm(0, 0), tm(0, 1), tm(0, 2)), Host::Point3(tm(1, 0), tm(1, 1), tm(1, 2)),
         Host::Point3(tm(2, 0), tm(2, 1), tm(2, 2))});
    for (int i = 0; i < 3; ++i) {
        box.axes[i] = Float4(rows[std::size_t(i)].x, rows[std::size_t(i)].y, rows[std::size_t(i)].z, 0.f);
    }
    if (!finite3(box.axes[0]) || !finite3(box.axes[1]) || !finite3(box.axes[2])) {
        // A singular transform (a zero scale) has no nearest rotation: measure along the world axes.
        for (int i = 0; i < 3; ++i) {
            box.axes[i] = IDENTITY_ROWS[i];
        }
    }
    Float4 corners[8];
    Float4 sum;
    // The bits of c choose the maximum or minimum for x, y and z: c = 5 (binary 101) is maximum x,
    // minimum y, maximum z.
    for (int c = 0; c < 8; ++c) {
        const Float4 local((c & 1) ? boxMax[0] : boxMin[0], (c & 2) ? boxMax[1] : boxMin[1],
                           (c & 4) ? boxMax[2] : boxMin[2], 0.f);
        corners[c] = transformPoint(tm, local);
        sum += corners[c];
    }
    // The mean of the corners is the transformed centre of the box, because the transform is
    // affine. The corners lie symmetrically around it, so half the span along an axis is the half
    // size on both sides.
    box.center = sum * 0.125f;
    for (int k = 0; k < 3; ++k) {
        const Float4 axis = axisOf(box, k);
        float lo = std::numeric_limits<float>::infinity();
        float hi = -lo;
        for (const Float4& corner : corners) {
            const float p = dot3(corner - box.center, axis);
            lo = std::min(lo, p);
            hi = std::max(hi, p);
        }
        box.halfSize.set(k, (hi - lo) * 0.5f);
    }
    return box;
}

CollisionBox instanceCollisionBox(const ScatterData& data, const ScatterParams& params, const ScatterInstance& instance) {
    const ScatteredObject& object = data.objects[instance.objectIndex];
    Float4 min = object.boxMin;
    Float4 max = object.boxMax;
    const float x = params.collisionStrictness;
    if (x != 1.f) {
        const Float4 c = (min + max) * 0.5f;
        const Float4 h = (max - min) * 0.5f;
        const float g = (x - 1.f) * std::max({h[0], h[1], h[2]});
        // Growing adds the same margin on all sides, shrinking scales each side. Half sizes (4, 1,
        // 0) with strictness 1.5 give g = 2 and (6, 3, 2), so flat objects gain thickness. With
        // 0.5, g is -2 and h + g would turn negative, so the maximum picks h * x = (2, 0.5, 0).
        const Float4 grown = Velmix::max(h * x, h + g);
        min = c - grown;
        max = c + grown;
    }
    return orientedBoxFromTransform(min, max, instanceTransform(data, instance, params));
}

// Separating axis test: two boxes are disjoint exactly when their projections leave a gap along
// one of 15 axes, the three of a, the three of b and the nine cross products. The comparisons are
// strict, so touching boxes overlap. R holds b's axes in a's frame, and t the offset of the
// centres in that frame.
bool boxesOverlap(const CollisionBox& a, const CollisionBox& b) {
    float R[3][3];
    float absR[3][3];
    Float4 aAxes[3], bAxes[3];
    for (int k = 0; k < 3; ++k) {
        aAxes[k] = axisOf(a, k);
        bAxes[k] = axisOf(b, k);
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            R[i][j] = dot3(aAxes[i], bAxes[j]);
            absR[i][j] = std::fabs(R[i][j]);
        }
    }
    const Float4 d = b.center - a.center;
    const float t[3] = {dot3(d, aAxes[0]), dot3(d, aAxes[1]), dot3(d, aAxes[2])};
    const float* ha = reinterpret_cast<const float*>(&a.halfSize);
    const float* hb = reinterpret_cast<const float*>(&b.halfSize);
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(t[i]) > ha[i] + hb[0] * absR[i][0] + hb[1] * absR[i][1] + hb[2] * absR[i][2]) {
            return false;
        }
    }
    for (int j = 0; j < 3; ++j) {
        const float projection = t[0] * R[0][j] + t[1] * R[1][j] + t[2] * R[2][j];
        if (std::fabs(projection) > ha[0] * absR[0][j] + ha[1] * absR[1][j] + ha[2] * absR[2][j] + hb[j]) {
            return false;
        }
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // With a pair of parallel axes their cross product vanishes and would compare rounding
            // noise. The face axes tested above already decide that case, so no gap there means
            // overlap.
            if (absR[i][j] + 1e-6f >= 1.f) {
                return true;
            }
        }
    }
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3;
        const int i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3;
            const int j2 = (j + 2) % 3;
            const float ra = ha[i1] * absR[i2][j] + ha[i2] * absR[i1][j];
            const float rb = hb[j1] * absR[i][j2] + hb[j2] * absR[i][j1];
            // The axis here is a's axis i crossed with b's axis j. It is not normalised, but both
            // sides of the comparison carry the same factor, so the result holds.
            if (std::fabs(t[i2] * R[i1][j] - t[i1] * R[i2][j]) > ra + rb) {
                return false;
            }
        }
    }
    return true;
}

// Discards the earlier contents and starts again with one leaf holding this box as number 0.
void CollisionTree::build(const CollisionBox& box) {
    m_leaves.release();
    m_nodes.release();
    Stack<Entry> leaf;
    leaf.push(Entry{box, 0});
    m_leaves.push(std::move(leaf));
    Node root;
    root.childOrLeaf = LEAF_BIT;
    collisionBoxBounds(box, root.min, root.max);
    m_nodes.push(root);
    m_entryCount = 1;
    split(0, 0, root.min, root.max);
}

// Returns the box's number, counted from 0 in order of insertion. The descent goes to the child
// whose volume would grow less: growths of 8 on the left and 3 on the right lead right, and a tie
// leads left.
int CollisionTree::insert(const CollisionBox& box) {
    if (m_entryCount == 0) {
        build(box);
        return 0;
    }
    Float4 qMin, qMax;
    collisionBoxBounds(box, qMin, qMax);
    int node = 0;
    while ((m_nodes[node].childOrLeaf & LEAF_BIT) == 0) {
        const int left = int(m_nodes[node].childOrLeaf);
        const int right = left + 1;
        const Node& l = m_nodes[left];
        const Node& r = m_nodes[right];
        const float growthLeft = volumeOf(min(l.min, qMin), max(l.max, qMax)) - volumeOf(l.min, l.max);
        const float growthRight = volumeOf(min(r.min, qMin), max(r.max, qMax)) - volumeOf(r.min, r.max);
        node = growthLeft > growthRight ? right : left;
        Node& chosen = m_nodes[node];
        // The chosen child has to enclose the new box, since overlaps skips a child whose bounds
        // miss the query.
        chosen.min = min(chosen.min, qMin);
        chosen.max = max(chosen.max, qMax);
    }
    const int leaf = int(m_nodes[node].childOrLeaf & ~LEAF_BIT);
    const int number = m_entryCount;
    m_leaves[leaf].push(Entry{box, number});
    ++m_entryCount;
    // With the limits 1 and 20 the integer half is 10, so the eleventh entry prompts an attempt.
    // split may still keep the leaf whole, and the next insertion into it then tries again.
    if (m_leaves[leaf].size() > (m_maxLeafSize + m_minLeafSize) / 2) {
        // Copies, so that split does not receive references into m_nodes, which it enlarges.
        const Float4 boundsMin = m_nodes[node].min;
        const Float4 boundsMax = m_nodes[node].max;
        split(node, leaf, boundsMin, boundsMax);
    }
    return number;
}

// Turns the leaf into an inner node with two children, then treats each child the same way. Both
// halves hold at least one entry, so they shrink at each level and the recursion ends.
void CollisionTree::split(int node, int leaf, const Float4& boundsMin, const Float4& boundsMax) {
    m_nodes[node].min = boundsMin;
    m_nodes[node].max = boundsMax;
    const int position = m_leaves[leaf].size() <= m_minLeafSize ? 0 : chooseSplit(m_leaves[leaf], boundsMin, boundsMax);
    if (position == 0) {
        m_nodes[node].childOrLeaf = std::uint32_t(leaf) | LEAF_BIT;
        return;
    }
    // The children take adjacent places, and only the left index is stored; insert and overlaps
    // find the right child at left + 1.
    const int left = m_nodes.size();
    m_nodes[node].childOrLeaf = std::uint32_t(left);
    m_nodes.push(Node{});
    m_nodes.push(Node{});
    const int newLeaf = m_leaves.size();
    m_leaves.push(Stack<Entry>());
    // Taken after the push above, which may move the elements of m_leaves and would leave earlier
    // references dangling.
    Stack<Entry>& from = m_leaves[leaf];
    Stack<Entry>& to = m_leaves[newLeaf];
    // Inverted infinite bounds are the empty start: the first box merged in replaces them.
    Float4 rightMin(INFINITY), rightMax(-INFINITY), leftMin(INFINITY), leftMax(-INFINITY);
    for (int i = position; i < from.size(); ++i) {
        to.push(from[i]);
        Float4 bMin, bMax;
        collisionBoxBounds(from[i].box, bMin, bMax);
        rightMin = min(rightMin, bMin);
        rightMax = max(rightMax, bMax);
    }
    // The tail must be copied out before this cut. The left half stays in the old leaf, the right
    // half is in the new one.
    from.resize(position);
    for (int i = 0; i < position; ++i) {
        Float4 bMin, bMax;
        collisionBoxBounds(from[i].box, bMin, bMax);
        leftMin = min(leftMin, bMin);
        leftMax = max(leftMax, bMax);
    }
    split(left, leaf, leftMin, leftMax);
    split(left + 1, newLeaf, rightMin, rightMax);
}

// Returns how many leading entries go to the left half, or 0 to keep the leaf. It tries each cut
// along each world axis and weighs the halves by entry count times volume of their bounds, an
// estimate of the tests a query will need.
int CollisionTree::chooseSplit(Stack<Entry>& leaf, const Float4& boundsMin, const Float4& boundsMax) const {
    const int n = leaf.size();
    if (n < 2) {
        return 0;
    }
    struct Keyed {
        Entry entry;
        Float4 min;
        Float4 max;
    };
    Stack<Keyed> keyed;
    keyed.resize(n);
    for (int i = 0; i < n; ++i) {
        keyed[i].entry = leaf[i];
        collisionBoxBounds(leaf[i].box, keyed[i].min, keyed[i].max);
    }
    Stack<float> right;
    right.resize(n);
    float best = std::numeric_limits<float>::infinity();
    int bestAxis = 0;
    int bestK = n / 2;
    auto sortAlong = [&](int axis) {
        std::stable_sort(keyed.begin(), keyed.end(), [axis](const Keyed& a, const Keyed& b) {
            // The sum of minimum and maximum is twice the centre, which orders the same way. The
            // sort is stable, so entries with equal centres keep their relative order.
            return a.min[axis] + a.max[axis] < b.min[axis] + b.max[axis];
        });
    };
    for (int axis = 0; axis < 3; ++axis) {
        sortAlong(axis);
        Float4 uMin = keyed[n - 1].min, uMax = keyed[n - 1].max;
        right[n - 1] = volumeOf(uMin, uMax);
        // Filled from the back, so right[k] is the volume around entries k to n - 1 and the
        // forward sweep below can read it without merging again.
        for (int k = n - 2; k >= 1; --k) {
            uMin = min(uMin, keyed[k].min);
            uMax = max(uMax, keyed[k].max);
            right[k] = volumeOf(uMin, uMax);
        }
        Float4 lMin = keyed[0].min, lMax = keyed[0].max;
        for (int k = 1; k <= n - 1; ++k) {
            if (k > 1) {
                lMin = min(lMin, keyed[k - 1].min);
                lMax = max(lMax, keyed[k - 1].max);
            }
            // Two entries in a volume of 3 and two in a volume of 5 cost 2 * 3 + 2 * 5 = 16.
            const float cost = float(k) * volumeOf(lMin, lMax) + float(n - k) * right[k];
            // On a tie the earlier cut stays. If no cost is finite, the starting choice remains:
            // axis 0, cut in the middle.
            if (cost < best) {
                best = cost;
                bestAxis = axis;
                bestK = k;
            }
        }
    }
    // The loop leaves the entries sorted along axis 2, so another sort is needed only when a
    // different axis won.
    if (bestAxis != 2) {
        sortAlong(bestAxis);
    }
    // With 12 entries, a best cost of 40 and a volume of 10, the bound is 4 + 2 = 6 and the leaf
    // is split; a cost of 110 gives 13 and it stays. A volume of 0 makes the quotient infinite or
    // NaN, the comparison fails, and only the size limit can split.
    const bool split = n > m_maxLeafSize || float(n) > best / volumeOf(boundsMin, boundsMax) + 2.f;
    if (!split) {
        return 0;
    }
    // split cuts the leaf by position, so the entries must lie in the winning order before it
    // reads them.
    for (int i = 0; i < n; ++i) {
        leaf[i] = keyed[i].entry;
    }
    return bestK;
}

// Depth-first search that stops at the first hit. Although const, it uses the member m_pending as
// its work stack, so two threads must not query one tree at the same time.
bool CollisionTree::overlaps(const CollisionBox& box) const {
    if (m_entryCount == 0) {
        return false;
    }
    Float4 qMin, qMax;
    collisionBoxBounds(box, qMin, qMax);
    m_pending.clear();
    m_pending.push(0);
    while (!m_pending.isEmpty()) {
        const int node = m_pending.top();
        m_pending.resize(m_pending.size() - 1);
        const Node& current = m_nodes[node];
        if (current.childOrLeaf & LEAF_BIT) {
            for (const Entry& entry : m_leaves[int(current.childOrLeaf & ~LEAF_BIT)]) {
                if (boxesOverlap(entry.box, box)) {
                    return true;
                }
            }
            continue;
        }
        const int left = int(current.childOrLeaf);
        for (int child = left; child <= left + 1; ++child) {
            if (boundsMeet(m_nodes[child].min, m_nodes[child].max, qMin, qMax)) {
                m_pending.push(child);
            }
        }
    }
    return false;
}

// The result depends on the order: the earlier box wins, and a dropped box blocks nobody. If box 1
// overlaps boxes 0 and 2 while those two are apart, the result is 0 and 2. Indices come back in
// ascending order, and count has to fit in an int.
Stack<int> removeCollisions(const CollisionBox* boxes, std::int64_t count) {
    Stack<int> kept;
    kept.reserve(int(count));
    CollisionTree tree(1, 20);
    for (std::int64_t i = 0; i < count; ++i) {
        if (tree.entryCount() == 0 || !tree.overlaps(boxes[i])) {
            tree.insert(boxes[i]);
            kept.push(int(i));
        }
    }
    return kept;
}

} // namespace Velmix
