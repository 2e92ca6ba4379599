#pragma once
// A triangle of an environment portal in world space, made by the light setup for every portal
// primitive of an instance. Shadow rays that cross it add its density to the environment's
// portal density; the environment light writes its selection probability.

#include "base/geometry/Dir.h"
#include "base/geometry/Pos.h"

namespace Velmix {

struct PortalTriangle {
    Pos p0;
    /// p1 - p0.
    Dir edge1;
    /// p2 - p0.
    Dir edge2;
    /// normalize(edge1 x edge2).
    Dir normal;
    /// 2 / |edge1 x edge2|.
    float invArea = 0.f;
    /// 0 at creation; written by the environment light.
    float selectionProbability = 0.f;

    /// The triangle through three world points.
    static PortalTriangle fromCorners(const Pos& a, const Pos& b, const Pos& c) {
        PortalTriangle t;
        t.p0 = a;
        t.edge1 = b - a;
        t.edge2 = c - a;
        const Dir n = cross(t.edge1, t.edge2);
        t.normal = normalize(n);
        t.invArea = 2.f / n.length();
        return t;
    }
};

} // namespace Velmix
