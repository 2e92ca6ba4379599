#pragma once
// The answer of a clustering structure and an entry of its heap: two clusters and the cost of
// merging the second into the first.

#include <cstdint>
#include <limits>

namespace Velmix {

struct ClusterPair {
    /// The cluster that survives the merge: a position in the structure's active list inside a
    /// structure, a record index in a returned pair.
    std::int32_t first = -1;
    /// The cluster that is absorbed, in the same terms.
    std::int32_t second = -1;
    float cost = std::numeric_limits<float>::infinity();
    /// Node ids of both clusters when a heap entry was made, else -1: a changed id marks the
    /// entry stale.
    std::int32_t firstId = -1;
    std::int32_t secondId = -1;
};

} // namespace Velmix
