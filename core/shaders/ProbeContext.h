#pragma once
// What the ambient-occlusion and round-edges shaders share: the child context their probe rays
// are traced from and the tangent frame around a normal.

#include "core/scene/ShadeContext.h"
#include "core/scene/ShadingMath.h"

#include "base/geometry/Dir.h"

#include <cmath>

namespace Velmix::Detail {

/// Prepares child for probe rays from parent's shading point: parent's session, sampler, time,
/// thread and flags, depth + 1, no hit, base ray type, the given path weight, origin at the
/// shading position. False when the position has no finite hit distance (no surface to start
/// from).
inline bool initProbeContext(ShadeContext& child, const ShadeContext& parent, float pathWeight) {
    if (!std::isfinite(parent.position[3])) {
        return false;
    }
    child.initChild(parent);
    child.rayType = ShadeContext::RAY_BASE;
    child.pathWeight = pathWeight;
    return true;
}

/// Unit u and v completing the unit normal n to a right-handed frame (u, v, n).
struct ProbeFrame {
    Dir u;
    Dir v;
    Dir n;

    explicit ProbeFrame(const Dir& normal) : n(normal) {
        const Dir h = std::fabs(n.z()) > 0.999f ? Dir(1.f, 0.f, 0.f) : Dir(0.f, 0.f, 1.f);
        const Dir t = cross(n, h);
        v = Dir(t.asFloat4() / t.length());
        u = normalize(cross(t, n));
    }

    Dir toWorld(float a, float b, float c) const {
        return Dir(a * u.asFloat4() + b * v.asFloat4() + c * n.asFloat4());
    }
};

} // namespace Velmix::Detail
