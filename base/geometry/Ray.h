#pragma once
// A ray: origin, then direction.

#include "base/geometry/Dir.h"
#include "base/geometry/Pos.h"

namespace Velmix {

struct Ray {
    Pos origin;
    Dir direction;

    constexpr Ray() = default;
    constexpr Ray(const Pos& o, const Dir& d) : origin(o), direction(d) {}

    /// origin + t * direction.
    Pos at(float t) const { return origin + direction * t; }
};

static_assert(sizeof(Ray) == 32);

} // namespace Velmix
