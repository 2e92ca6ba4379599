#pragma once
// The light cut of one shading point: the set of light-tree nodes (plus the environment nodes)
// that the hierarchical solver picks from there, with each node's bound at the receiver and the
// running sums of their selection weights. It lives in the shading context's LightEstimateCache;
// computing it is the solver's business, this is only its storage, sized so that nothing is
// allocated while rendering.

#include "base/geometry/Dir.h"
#include "base/geometry/Pos.h"

#include <cstdint>

namespace Velmix {

class LightTreeNode;
struct HierarchicalSolverSettings;

struct LightCut {
    /// Entries: the largest cut of finite nodes (104) plus the environment nodes, with room.
    static constexpr int CAPACITY = 112;
    /// Buckets of the node lookup.
    static constexpr int BUCKETS = 223;

    struct HeapEntry {
        float key;
        std::int32_t slot;
    };
    struct Entry {
        const LightTreeNode* node;
        /// The node's bound at the receiver, at least 0.
        float bound;
        /// Index of the node's running sum in cdf.
        std::int32_t cdfIndex;
    };
    struct Bucket {
        const LightTreeNode* node;
        /// Index into entries.
        std::int32_t entry;
    };

    /// Max-heap on key over the cut's entries, kept in an array.
    HeapEntry heap[CAPACITY];
    std::int32_t count = 0;
    /// Running sums of the entries' selection weights, in heap order.
    float cdf[CAPACITY];
    /// Addressed by HeapEntry::slot.
    Entry entries[CAPACITY];
    /// Node to entry, by node id modulo BUCKETS with linear probing; occupancy one bit a bucket.
    Bucket lookup[BUCKETS];
    std::uint64_t occupied[4] = {0, 0, 0, 0};

    /// The receiver the cut was made for.
    Pos position;
    Dir normal;
    std::int32_t hemisphereMode = 0;
    float time = 0.f;
    /// Sum of the entries' bounds.
    double totalBound = 0.0;
    /// 1 / last running sum; -1 while no cut is made for this shading point.
    float normalizer = -1.f;
    /// The environment nodes of the tree, the solver's settings, and the serial of the tree the
    /// cut belongs to.
    LightTreeNode* const* environmentNodes = nullptr;
    std::int32_t environmentNodeCount = 0;
    const HierarchicalSolverSettings* settings = nullptr;
    std::uint64_t treeSerial = 0;

    /// Forgets the cut: no entries, no lookup, no total, no receiver.
    void reset() {
        count = 0;
        occupied[0] = occupied[1] = occupied[2] = occupied[3] = 0;
        totalBound = 0.0;
        environmentNodes = nullptr;
        environmentNodeCount = 0;
        normalizer = -1.f;
        treeSerial = 0;
    }
};

} // namespace Velmix
