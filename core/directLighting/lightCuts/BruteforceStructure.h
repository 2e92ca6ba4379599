#pragma once
// Clustering by evaluating every pair of live clusters after each merge: for small ranges. Ties
// go to the first pair in scan order (lowest first position, then lowest second).

#include "core/directLighting/lightCuts/ClusteringStructure.h"

#include <limits>

namespace Velmix {

template <typename M> class BruteforceStructure : public Abstract::ClusteringStructure<M> {
public:
    BruteforceStructure(ClusterRecord* records, std::int32_t begin, std::int32_t end,
                        const float* metricParameter)
        : Abstract::ClusteringStructure<M>(records, begin, end, metricParameter) {}

    ClusterPair findClosestPair() override {
        if (best.first == -1) {
            best.cost = std::numeric_limits<float>::infinity();
            for (std::int32_t i = 0; i + 1 < this->count; ++i) {
                for (std::int32_t j = i + 1; j < this->count; ++j) {
                    const float c = this->costAt(i, j);
                    // A cost that is no number still makes a pair: a merge must always be found.
                    if (best.first == -1 || !(best.cost <= c)) {
                        best.first = i;
                        best.second = j;
                        best.cost = c;
                    }
                }
            }
        }
        return ClusterPair{this->active[std::size_t(best.first)], this->active[std::size_t(best.second)],
                           best.cost, -1, -1};
    }

    void removeMerged() override {
        this->count -= 1;
        this->active[std::size_t(best.second)] = this->active[std::size_t(this->count)];
        best.first = -1;
    }

    /// Positions (first < second) of the cheapest pair; first -1 when none is computed.
    ClusterPair best;
};

} // namespace Velmix
