#pragma once
// Clustering metric 0: the distance between the centres of the two clusters' nodes.

#include "core/directLighting/lightCuts/ClusterMetricMath.h"
#include "core/directLighting/lightCuts/LightTreeNode.h"

namespace Velmix {

struct BBox3CenterDistance {
    static constexpr bool MERGES_METRIC_BOXES = false;

    static float cost(const ClusterRecord& a, const ClusterRecord& b, float) {
        return std::sqrt(Detail::lengthSquared3(a.node->center - b.node->center));
    }
};

} // namespace Velmix
