#pragma once
// Clustering metric 3: the cost of WalterMetric on the normalised metric boxes (p = 1).

#include "core/directLighting/lightCuts/ClusterMetricMath.h"
#include "core/directLighting/lightCuts/LightTreeNode.h"

namespace Velmix {

struct WalterMetricScaled {
    static constexpr bool MERGES_METRIC_BOXES = true;

    static float cost(const ClusterRecord& a, const ClusterRecord& b, float p) {
        using namespace Detail;
        const float d = diagonalOf(ClusterRecord::unite(a.metricPositionBox, b.metricPositionBox));
        const float cone = coneCosOf(ClusterRecord::unite(a.metricDirectionBox, b.metricDirectionBox));
        return (d * d + coneTerm(cone, p)) * (a.node->intensity + b.node->intensity);
    }
};

} // namespace Velmix
