#pragma once
// Clustering metric 4: how much the merged cluster's size (as in WalterMetric) exceeds the larger
// of the two clusters' own sizes.

#include "core/directLighting/lightCuts/ClusterMetricMath.h"
#include "core/directLighting/lightCuts/LightTreeNode.h"

#include <algorithm>

namespace Velmix {

struct WalterMetricDiff {
    static constexpr bool MERGES_METRIC_BOXES = false;

    static float cost(const ClusterRecord& a, const ClusterRecord& b, float p) {
        using Detail::clusterSize;
        const float merged = (a.node->intensity + b.node->intensity) *
                             clusterSize(ClusterRecord::unite(a.positionBox, b.positionBox),
                                         ClusterRecord::unite(a.directionBox, b.directionBox), p);
        return merged - std::max(a.node->intensity * clusterSize(a.positionBox, a.directionBox, p),
                                 b.node->intensity * clusterSize(b.positionBox, b.directionBox, p));
    }
};

} // namespace Velmix
