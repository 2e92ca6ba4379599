#pragma once
// Clustering metric 2: the merged cluster's size (squared diagonal of the position box plus the
// squared opening of its emission cone, weighted by p = the scene diagonal squared) times its
// intensity.

#include "core/directLighting/lightCuts/ClusterMetricMath.h"
#include "core/directLighting/lightCuts/LightTreeNode.h"

namespace Velmix {

struct WalterMetric {
    static constexpr bool MERGES_METRIC_BOXES = false;

    static float cost(const ClusterRecord& a, const ClusterRecord& b, float p) {
        return Detail::clusterSize(ClusterRecord::unite(a.positionBox, b.positionBox),
                                   ClusterRecord::unite(a.directionBox, b.directionBox), p) *
               (a.node->intensity + b.node->intensity);
    }
};

} // namespace Velmix
