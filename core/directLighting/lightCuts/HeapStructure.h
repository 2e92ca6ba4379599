#pragma once
// Clustering with a min-heap of nearest-neighbour entries, one per live cluster: the top entry is
// merged when both of its clusters are still what they were when it was made; an entry whose
// first cluster was merged away is dropped, one whose second cluster changed is made anew. Costs
// are computed n^2 times once, then one row per rebuilt entry.
//
// Positions in active are removed by copying the last live position over them and are never
// cleared, so an entry may name a position past the live range and still reach its record.

#include "core/directLighting/lightCuts/ClusteringStructure.h"
#include "core/directLighting/lightCuts/LightTreeNode.h"

#include <utility>

namespace Velmix {

template <typename M> class HeapStructure : public Abstract::ClusteringStructure<M> {
public:
    HeapStructure(ClusterRecord* records, std::int32_t begin, std::int32_t end, const float* metricParameter)
        : Abstract::ClusteringStructure<M>(records, begin, end, metricParameter) {
        entries.resize(std::size_t(this->count));
        if (this->count > 1) {
            for (std::int32_t i = 0; i < this->count; ++i) {
                std::int32_t k = heapLength++;
                entries[std::size_t(k)] = nearestNeighbour(i);
                while (k > 0 && entries[std::size_t((k - 1) / 2)].cost > entries[std::size_t(k)].cost) {
                    std::swap(entries[std::size_t((k - 1) / 2)], entries[std::size_t(k)]);
                    k = (k - 1) / 2;
                }
            }
        }
    }

    ClusterPair findClosestPair() override {
        for (;;) {
            const ClusterPair top = entries[0];
            const LightTreeNode* x = recordAt(top.first).node;
            if (x->parent || x->id != top.firstId) {
                // The first cluster was merged into another: the entry is gone.
                entries[0] = entries[std::size_t(heapLength - 1)];
                heapLength -= 1;
                siftDown(0);
                continue;
            }
            const LightTreeNode* y = recordAt(top.second).node;
            if (!y->parent && y->id == top.secondId) {
                return ClusterPair{this->active[std::size_t(top.first)],
                                   this->active[std::size_t(top.second)], top.cost, -1, -1};
            }
            entries[0] = nearestNeighbour(top.first);
            siftDown(0);
        }
    }

    void removeMerged() override {
        const ClusterPair top = entries[0];
        const std::int32_t i = top.first;
        const std::int32_t j = top.second;
        const std::int32_t oldCount = this->count;
        this->count -= 1;
        std::vector<std::int32_t>& active = this->active;
        if (oldCount == 2) {
            active[0] = active[std::size_t(i)];
            return;
        }
        const std::int32_t count = this->count;
        if (j <= count) {
            active[std::size_t(j)] = active[std::size_t(count)];
        } else {
            for (std::int32_t k = 0; k <= count; ++k) {
                if (active[std::size_t(k)] == active[std::size_t(j)]) {
                    active[std::size_t(k)] = active[std::size_t(count)];
                    break;
                }
            }
        }
        if (count == 2) {
            // The last merge: no cost to compare any more.
            entries[0] =
                ClusterPair{0, 1, 0.f, this->records[active[0]].node->id, this->records[active[1]].node->id};
            return;
        }
        entries[0] = nearestNeighbour(i);
        siftDown(0);
    }

    /// The nearest live cluster to the one at position i (i's cluster as the first argument of
    /// the cost), as an entry with both node ids. A cluster whose every cost is infinite is paired
    /// with the first other live cluster, so that every entry names two clusters.
    ClusterPair nearestNeighbour(std::int32_t i) const {
        const std::int32_t id = recordAt(i).node->id;
        ClusterPair best;
        best.first = i;
        std::int32_t fallback = -1;
        for (std::int32_t j = 0; j < this->count; ++j) {
            if (recordAt(j).node->id == id) {
                continue;
            }
            if (fallback < 0) {
                fallback = j;
            }
            const float c = this->costAt(i, j);
            if (!(best.cost <= c)) {
                best.second = j;
                best.cost = c;
            }
        }
        if (best.second < 0) {
            best.second = fallback;
        }
        best.firstId = id;
        best.secondId = best.second >= 0 ? recordAt(best.second).node->id : -1;
        return best;
    }

    /// Restores heap order below k. Of two equal children the right one is taken.
    void siftDown(std::int32_t k) {
        for (;;) {
            const std::int32_t l = 2 * k + 1;
            const std::int32_t r = 2 * k + 2;
            std::int32_t m = k;
            if (r < heapLength) {
                m = costOf(k) > costOf(r) ? r : k;
                if (costOf(l) < costOf(m)) {
                    m = l;
                }
            } else if (l < heapLength) {
                if (costOf(k) > costOf(l)) {
                    m = l;
                }
            }
            if (m == k) {
                return;
            }
            std::swap(entries[std::size_t(k)], entries[std::size_t(m)]);
            k = m;
        }
    }

    /// The heap: entries[0] is the top, the children of k are 2k + 1 and 2k + 2.
    std::vector<ClusterPair> entries;
    std::int32_t heapLength = 0;

protected:
    const ClusterRecord& recordAt(std::int32_t position) const {
        return this->records[this->active[std::size_t(position)]];
    }
    float costOf(std::int32_t k) const { return entries[std::size_t(k)].cost; }
};

} // namespace Velmix
