#pragma once
// The surface part of a hit: what a primitive's intersection starts and its surface operation
// completes. Object space until the scene tracer moves it into world space.

#include "base/geometry/Dir.h"
#include "base/geometry/Pos.h"

#include <cstdint>

namespace Velmix {

struct HitSurface {
    /// Lane 3: the hit distance along the ray.
    Pos position;
    /// Lane 3: the first surface parameter (a triangle's weight of corner 0; a sphere's polar
    /// coordinate).
    Dir shadingNormal;
    /// Lane 3: the second surface parameter (a triangle's weight of corner 1; a sphere's
    /// azimuthal coordinate).
    Dir geometricNormal;
    /// Start of each corner's mapping indices in the group's map-index table; the first one is
    /// negative when the primitive has no mapping data.
    std::int32_t mapIndexBase[3] = {-1, -1, -1};
    /// Set when the normals were flipped towards the ray.
    std::uint8_t backFace = 0;

    float distance() const { return position[3]; }
};

} // namespace Velmix
