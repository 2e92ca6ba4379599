#pragma once
// The photons of one shooting run and the point tree over their positions. Workers append their
// photons in batches under the map's lock; the tree is built once they have all finished and is
// then only read.
//
// The map holds at most PointKdTree::MAX_POINTS photons: photons beyond it are dropped (and the
// drop is reported by append), so no photon count can break the tree's index fields.

#include "base/common/Stack.h"
#include "base/geometry/Float4.h"
#include "core/structs/CappedAppend.h"
#include "core/structs/PointKdTree.h"

#include <bit>
#include <cstdint>
#include <mutex>

namespace Velmix {

/// One stored photon: where and from which direction it arrived, with what power.
struct alignas(16) Photon {
    /// Direction of travel at arrival; lane 3 holds the vertex depth (an int's bits).
    Float4 direction;
    /// Shading normal at the vertex; lane 3 the distance from the ray's origin.
    Float4 normal;
    /// Power in the working colour space; lane 3 zero.
    Float4 power;
    /// Lane 3 rides along.
    Float4 position;

    int depth() const { return std::bit_cast<std::int32_t>(direction[3]); }
};
static_assert(sizeof(Photon) == 64);

class PhotonMap {
public:
    static constexpr int LEAF_SIZE = 20;
    static constexpr std::int64_t MAX_PHOTONS = PointKdTree::MAX_POINTS;

    /// No photons; the tree over nothing.
    void clear();
    /// Appends photons (any thread, under the map's lock). False when some did not fit.
    bool append(const Photon* photons, std::int64_t count);
    /// The tree over every stored photon.
    void build();

    std::int64_t photonCount() const { return m_photons.size(); }
    const Photon& photon(std::int64_t i) const { return m_photons[i]; }
    const PointKdTree& tree() const { return m_tree; }
    bool droppedPhotons() const { return m_store.dropped(); }
    std::uint64_t memoryUsage() const;

private:
    Stack<Photon, HeapAllocator, std::int64_t> m_photons;
    PointKdTree m_tree;
    CappedAppend m_store{MAX_PHOTONS};
};

} // namespace Velmix
