#pragma once
// The terms the clustering metrics are made of: box diagonals and centres, and the cone cosine of
// the union of two direction boxes.

#include "core/directLighting/lightCuts/ClusterRecord.h"
#include "core/directLighting/lightCuts/LightCone.h"

#include <cmath>

namespace Velmix::Detail {

inline float lengthSquared3(const Float4& v) {
    return v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
}

/// |max - min| over x, y, z.
inline float diagonalOf(const BBox& box) {
    return std::sqrt(lengthSquared3(box.maximum - box.minimum));
}

inline Float4 centreOf(const BBox& box) {
    return (box.minimum + box.maximum) * 0.5f;
}

/// The cone cosine of a direction box (1 for one direction, -1 for all directions).
inline float coneCosOf(const BBox& directions) {
    return coneOfDirectionBox(directions).cos;
}

/// (1 - cos)^2 x p: the cost of a cone, nothing when it covers every direction.
inline float coneTerm(float cos, float p) {
    return cos > -1.f ? (1.f - cos) * p * (1.f - cos) : 0.f;
}

/// The size of a cluster: its squared position diagonal plus the cost of its emission cone.
inline float clusterSize(const BBox& positions, const BBox& directions, float p) {
    const float d = diagonalOf(positions);
    return d * d + coneTerm(coneCosOf(directions), p);
}

} // namespace Velmix::Detail
