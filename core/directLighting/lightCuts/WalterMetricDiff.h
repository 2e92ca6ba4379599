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
        using namespace Detail;
        const auto size = [p](const BBox& positions, const BBox& directions, float intensity) {
            const float d = diagonalOf(positions);
            return intensity * (d * d + coneTerm(coneCosOf(directions), p));
        };
        const float merged =
            size(ClusterRecord::unite(a.positionBox, b.positionBox),
                 ClusterRecord::unite(a.directionBox, b.directionBox), a.node->intensity + b.node->intensity);
        return merged - std::max(size(a.positionBox, a.directionBox, a.node->intensity),
                                 size(b.positionBox, b.directionBox, b.node->intensity));
    }
};

} // namespace Velmix
