#pragma once
// A direction drawn by an environment or sun sampler: the direction of travel, the radiance that
// arrives along it and the density of the draw per unit solid angle.

#include "base/geometry/Dir.h"
#include "base/geometry/Rgb.h"

namespace Velmix {

struct EnviroDraw {
    Dir direction;
    Rgb radiance;
    float pdf = 0.f;
};

} // namespace Velmix
