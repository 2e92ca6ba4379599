#pragma once
// What bottom-up clustering asks of a structure: the cheapest pair of live clusters under the
// metric M, and, after the caller merged that pair, the removal of the absorbed cluster. A
// structure works on a range of records it neither allocates nor frees; it only keeps the
// indices of the live records (active[0 .. count - 1]). Callers alternate strictly: one
// findClosestPair, the merge, one removeMerged, while count > 1.

#include "base/common/Memory.h"
#include "core/directLighting/lightCuts/ClusterPair.h"
#include "core/directLighting/lightCuts/ClusterRecord.h"

#include <cstdint>
#include <vector>

namespace Velmix::Abstract {

template <typename M> class ClusteringStructure : public Polymorphic {
public:
    /// The records begin to end - 1 are the live clusters; the metric's constant is read through
    /// metricParameter.
    ClusteringStructure(ClusterRecord* records, std::int32_t begin, std::int32_t end,
                        const float* metricParameter)
        : records(records), begin(begin), end(end), metricParameter(metricParameter), count(end - begin) {
        active.reserve(std::size_t(end - begin));
        for (std::int32_t i = begin; i < end; ++i) {
            active.push_back(i);
        }
    }

    /// The pair to merge next, as record indices (first survives), with its cost; both ids -1.
    virtual ClusterPair findClosestPair() = 0;
    /// Forgets the cluster the last pair absorbed.
    virtual void removeMerged() = 0;

    ClusterRecord* records;
    std::int32_t begin;
    std::int32_t end;
    const float* metricParameter;
    /// Record indices; the live clusters are at positions 0 to count - 1.
    std::vector<std::int32_t> active;
    std::int32_t count;

protected:
    float costAt(std::int32_t first, std::int32_t second) const {
        return M::cost(records[active[std::size_t(first)]], records[active[std::size_t(second)]],
                       *metricParameter);
    }
};

} // namespace Velmix::Abstract
