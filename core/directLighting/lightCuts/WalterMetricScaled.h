#pragma once
// Clustering metric 3: the cost of WalterMetric on the normalised metric boxes (p = 1).

#include "core/directLighting/lightCuts/ClusterMetricMath.h"
#include "core/directLighting/lightCuts/LightTreeNode.h"

namespace Velmix {

struct WalterMetricScaled {
    static constexpr bool MERGES_METRIC_BOXES = true;

    static float cost(const ClusterRecord& a, const ClusterRecord& b, float p) {
        return Detail::clusterSize(ClusterRecord::unite(a.metricPositionBox, b.metricPositionBox),
                                   ClusterRecord::unite(a.metricDirectionBox, b.metricDirectionBox), p) *
               (a.node->intensity + b.node->intensity);
    }
};

} // namespace Velmix
