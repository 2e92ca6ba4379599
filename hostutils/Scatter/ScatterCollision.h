#pragma once
// Collision removal of scatter generation: every instance gets an oriented box from its scattered
// object's bounding box, the spacing factor and the instance transform; a greedy pass in index
// order keeps an instance when its box overlaps none kept before it. Kept boxes live in a dynamic
// bounding-volume tree of axis-aligned nodes (split by a volume cost) that only skips boxes that
// cannot overlap; an exact separating-axis test decides, so the tree's shape never changes which
// instances survive. Boxes that touch overlap.
//
// Thread rules: instanceCollisionBox may run on any thread; a tree belongs to one thread.

#include "base/common/Stack.h"
#include "base/geometry/AffineTm.h"
#include "base/geometry/Float4.h"

#include <cstdint>

namespace Velmix {

class ScatterData;
struct ScatterInstance;
struct ScatterParams;

struct CollisionBox {
    /// World centre.
    Float4 center;
    /// Half extents along the three axes.
    Float4 halfSize;
    /// Rows of a rotation: column k is the box's k-th axis in world space.
    Float4 axes[3];
};

/// The componentwise minimum and maximum of the box's eight corners.
void collisionBoxBounds(const CollisionBox& box, Float4& min, Float4& max);

/// The box of instance: its object's local box, grown (strictness above 1: every half extent by
/// (strictness - 1) x the largest) or shrunk (below 1: scaled), taken through the instance
/// transform.
CollisionBox instanceCollisionBox(const ScatterData& data, const ScatterParams& params, const ScatterInstance& instance);

/// The oriented box of (boxMin, boxMax) under tm: under uniform scale (row lengths within 1e-4)
/// the rows over their length are the axes; otherwise the nearest orthonormal axes and half sizes
/// from the projections of the transformed corners.
CollisionBox orientedBoxFromTransform(const Float4& boxMin, const Float4& boxMax, const AffineTm& tm);

/// The separating-axis test of two oriented boxes (15 axes; the 9 edge axes only when no pair of
/// axes is parallel within 1e-6). Touching boxes overlap.
bool boxesOverlap(const CollisionBox& a, const CollisionBox& b);

class CollisionTree {
public:
    struct Entry {
        CollisionBox box;
        int number;
    };
    struct Node {
        /// Bit 31 set: a leaf node, low bits index leaves; else the left child (right = left + 1).
        std::uint32_t childOrLeaf;
        Float4 min;
        Float4 max;
    };

    CollisionTree(int minLeafSize = 1, int maxLeafSize = 20) : m_minLeafSize(minLeafSize), m_maxLeafSize(maxLeafSize) {}

    /// Stores the box; returns its insertion number (0, 1, 2, ...).
    int insert(const CollisionBox& box);
    /// Whether the box overlaps any stored box.
    bool overlaps(const CollisionBox& box) const;

    int entryCount() const { return m_entryCount; }
    const Stack<Stack<Entry>>& leaves() const { return m_leaves; }
    const Stack<Node>& nodes() const { return m_nodes; }

    static constexpr std::uint32_t LEAF_BIT = 0x80000000u;

private:
    void build(const CollisionBox& box);
    void split(int node, int leaf, const Float4& min, const Float4& max);
    /// The split position along the best axis (entries left sorted along it); 0 declines.
    int chooseSplit(Stack<Entry>& leaf, const Float4& min, const Float4& max) const;

    Stack<Stack<Entry>> m_leaves;
    Stack<Node> m_nodes;
    int m_minLeafSize;
    int m_maxLeafSize;
    int m_entryCount = 0;
    /// Scratch of overlaps (pending nodes).
    mutable Stack<int> m_pending;
};

/// The indices of boxes kept by the greedy pass, in increasing order.
Stack<int> removeCollisions(const CollisionBox* boxes, std::int64_t count);

} // namespace Velmix
