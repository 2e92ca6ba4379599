#pragma once
// A ray restricted to a distance interval, with the self-intersection distance of the query:
// what primitives intersect, in their object space. The direction need not be unit length.

#include "base/geometry/Dir.h"
#include "base/geometry/Pos.h"

namespace Velmix {

struct RaySegment {
    Pos origin;
    Dir direction;
    float nearDistance = 0.f;
    float farDistance = 0.f;
    float epsilon = 0.f;
};

} // namespace Velmix
