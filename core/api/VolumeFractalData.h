#pragma once
// The description of a ray-marched fractal volume that a host adds to a geometry group: a
// mandelbulb, a mandelbox or a density given by a host map, rendered as a solid surface inside
// the box [-1.1, 1.1]^3 of its instance's space.

#include "base/common/Optional.h"
#include "base/geometry/Dir.h"
#include "base/geometry/Pos.h"
#include "base/geometry/Ray.h"
#include "core/api/PrimitiveData.h"

#include <cstdint>
#include <utility>

namespace Velmix {

namespace Abstract {
class VolumeFractalMap;
}

class VolumeFractalData : public Abstract::PrimitiveData {
public:
    enum Type : std::int32_t {
        MANDELBULB = 0,
        MANDELBOX = 1,
        DENSITY_MAP = 2,
    };

    /// "Mandelbulb", "Mandelbox" or "Texmap"; empty for other values.
    static const char16_t* typeName(int type);

    std::int32_t type = MANDELBULB;
    /// Iterations of the fractal formula per sample.
    std::int32_t iterations = 10;
    /// Mandelbulb exponent.
    std::int32_t power = 8;
    /// Mandelbox minimum radius, scale and fold multiplier.
    float r = 0.5f;
    float s = 2.f;
    float f = 1.f;
    /// Density-map type only; not owned.
    Abstract::VolumeFractalMap* densityMap = nullptr;
    /// The box edge 2.2 divided by this is the base step of the march.
    std::int32_t rayMarchingSteps = 400;
    /// Size of the normal-estimation grid relative to the base step.
    float normalOffsetFactor = 0.25f;
    /// Step refinements before a hit is accepted.
    std::int32_t refinements = 5;
    /// Largest multiplier of the step far from the surface.
    float stepGrowth = 10.f;

    /// Where a ray (from distance 0 on) meets the fractal at a time: the hit position and the
    /// surface normal there; empty when it misses. Needs no scene; safe from several threads.
    Optional<std::pair<Pos, Dir>> intersect(float time, const Ray& ray) const;
};

} // namespace Velmix
