#pragma once
// Clustering metric 5: the growth of the position box's diagonal plus the growth of the emission
// cone weighted by the first cluster's sharpest lobe (p = the scene diagonal), times the merged
// intensity. Only the first cluster's exponents count, so cost(a, b) and cost(b, a) may differ.

#include "core/directLighting/lightCuts/ClusterMetricMath.h"
#include "core/directLighting/lightCuts/LightTreeNode.h"

#include <algorithm>

namespace Velmix {

struct DiffMetric {
    static constexpr bool MERGES_METRIC_BOXES = false;

    static float cost(const ClusterRecord& a, const ClusterRecord& b, float p) {
        using namespace Detail;
        const Float4& e = a.node->exponentRange;
        const float sharpest = std::max(std::max(e[0], e[1]), std::max(e[2], e[3]));
        const float grow = diagonalOf(ClusterRecord::unite(a.positionBox, b.positionBox)) -
                           std::max(diagonalOf(a.positionBox), diagonalOf(b.positionBox));
        const float coneNow = std::clamp(1.f - std::max(a.node->coneCos, b.node->coneCos), 0.f, 2.f);
        const float coneMerged =
            std::clamp(1.f - coneCosOf(ClusterRecord::unite(a.directionBox, b.directionBox)), 0.f, 2.f);
        return (grow + 0.25f * p * (sharpest + 1.f) * (coneMerged - coneNow)) *
               (a.node->intensity + b.node->intensity);
    }
};

} // namespace Velmix
