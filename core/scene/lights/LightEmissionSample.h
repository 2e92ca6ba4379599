#pragma once
// One emitted ray drawn by Abstract::Light::sampleEmission for particle tracing.

#include "base/geometry/Dir.h"
#include "base/geometry/Pos.h"
#include "base/geometry/Rgb.h"

namespace Velmix {

struct LightEmissionSample {
    /// Origin of the ray.
    Pos position;
    /// Unit direction of travel.
    Dir direction;
    /// Radiance carried by the ray; environment lights put their direction density in lane 3.
    Rgb radiance;
    /// Surface normal at the origin, never flipped to the back side; all lanes quiet NaN when the
    /// emitter has no surface.
    Dir normal;
    /// Surface emitters: density of the origin per unit area. Environment lights: density of the
    /// direction per unit solid angle. The caller multiplies in its light-pick probability.
    float firstPdf = 0.f;
    /// Surface emitters: density of the direction per unit solid angle. Environment lights:
    /// density of the origin on the disc they shoot from.
    float secondPdf = 0.f;
};

} // namespace Velmix
