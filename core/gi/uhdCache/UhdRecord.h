#pragma once
// One cached shading point of the UHD cache. The bytes of the record are also the record of the
// dump file: eleven groups of four little-endian floats, 176 bytes, in member order.
//
// Colours are stored divided by the surface's lobe albedos (each channel of the divisor at least
// 25/255), so a lookup restores texture detail by multiplying with the query point's albedos.

#include "base/geometry/Float4.h"

namespace Velmix {

class ShadeContext;
struct ShadingResult;

struct UhdRecord {
    /// Negated ray direction (x, y, z); lane 3 the shading step's transparency at the point.
    Float4 view;
    /// Shading normal (x, y, z); lane 3 the GI fraction in [0, 1].
    Float4 normal;
    /// Direct light per component (diffuse, translucency, reflection, refraction), divided by the
    /// matching lobe albedo.
    Float4 direct[4];
    /// Indirect light per component, divided the same way.
    Float4 indirect[4];
    /// Shading position; lane 3 the hit distance.
    Float4 position;

    /// Smallest divisor of a stored colour channel.
    static constexpr float MIN_ALBEDO = 25.f / 255.f;

    /// The record of a shaded point: context c (its BSDF prepared) and the result computed for it.
    /// Colour channels that are not finite are stored as 0, so one bad estimate cannot spread
    /// through interpolation.
    static UhdRecord fromShading(const ShadeContext& c, const ShadingResult& result);

    /// Every float of the record is finite.
    bool isFinite() const;
};

static_assert(sizeof(UhdRecord) == 176, "the record is the dump file's record");

} // namespace Velmix
