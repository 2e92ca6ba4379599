#pragma once
// The heap structure that also tells every other cluster about the cluster a merge made: after
// each merge, a still valid entry whose cluster is cheaper to merge with the new cluster than
// with its recorded neighbour takes the new cluster as its neighbour. With metrics whose cost
// can fall when a cluster grows, the heap thus keeps true nearest neighbours where the plain heap
// would keep a farther one until the entry comes up.

#include "core/directLighting/lightCuts/HeapStructure.h"

namespace Velmix {

template <typename M> class HeapDiffStructure : public HeapStructure<M> {
public:
    HeapDiffStructure(ClusterRecord* records, std::int32_t begin, std::int32_t end,
                      const float* metricParameter)
        : HeapStructure<M>(records, begin, end, metricParameter) {}

    void removeMerged() override {
        const std::int32_t merged = this->entries[0].first;
        HeapStructure<M>::removeMerged();
        if (this->count <= 2) {
            return;
        }
        const ClusterRecord& mergedRecord = this->recordAt(merged);
        const LightTreeNode* mergedNode = mergedRecord.node;
        bool changed = false;
        for (std::int32_t k = 0; k < this->heapLength; ++k) {
            ClusterPair& entry = this->entries[std::size_t(k)];
            const ClusterRecord& record = this->recordAt(entry.first);
            const LightTreeNode* node = record.node;
            if (node == mergedNode || node->parent || node->id != entry.firstId) {
                continue;
            }
            const float c = M::cost(record, mergedRecord, *this->metricParameter);
            if (c < entry.cost) {
                entry.second = merged;
                entry.cost = c;
                entry.secondId = mergedNode->id;
                changed = true;
            }
        }
        if (changed) {
            for (std::int32_t k = this->heapLength / 2 - 1; k >= 0; --k) {
                this->siftDown(k);
            }
        }
    }
};

} // namespace Velmix
