#pragma once
// The sun's disc as both sun samplers see it: the direction its light travels and the cone of its
// half angle around that direction.

#include "base/geometry/Dir.h"

namespace Velmix {

struct SunDisc {
    /// Direction of travel of the light at the disc's centre.
    Dir direction;
    float cosHalfAngle = 1.f;
    float sinHalfAngle = 0.f;

    SunDisc() = default;
    SunDisc(const Dir& direction, float halfAngle);

    /// A direction of travel strictly inside the disc's cone.
    bool contains(const Dir& travel) const { return dot(direction, travel) > cosHalfAngle; }

    /// The bound of irradianceForNormal for the disc giving irradiance e: an even mode gives e;
    /// mode 1 gives -1 when the whole disc lies below the surface, else e times the cosine
    /// towards the nearest point of the disc (other odd modes take the cosine on either side).
    float irradianceForNormal(float e, const Dir& normal, int mode) const;
};

} // namespace Velmix
