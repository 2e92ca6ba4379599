#pragma once
// Clustering metric 1: the distance between the clusters in position and direction together, on
// the normalised metric boxes.

#include "core/directLighting/lightCuts/ClusterMetricMath.h"

namespace Velmix {

struct BBox6CenterDistance {
    static constexpr bool MERGES_METRIC_BOXES = true;

    static float cost(const ClusterRecord& a, const ClusterRecord& b, float) {
        using namespace Detail;
        return std::sqrt(lengthSquared3(centreOf(a.metricPositionBox) - centreOf(b.metricPositionBox)) +
                         lengthSquared3(centreOf(a.metricDirectionBox) - centreOf(b.metricDirectionBox)));
    }
};

} // namespace Velmix
