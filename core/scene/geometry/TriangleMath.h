#pragma once
// Intersection and surface of a triangle given by its corners, shared by the static and the
// moving triangle, and the packing of the map-index starts with the edge flags.

#include "base/geometry/Dir.h"
#include "base/geometry/Pos.h"
#include "core/structs/HitSurface.h"
#include "core/structs/RaySegment.h"

#include <emmintrin.h>

#include <cstdint>

namespace Velmix::Detail {

/// Stored start of a corner without mapping data (bit 31 clear).
constexpr std::uint32_t NO_MAP_START = 0x7FFFFFFFu;

/// The corner's map-index start with its edge flag in bit 31; a negative start (no mapping
/// data) is kept as NO_MAP_START so that it stays recognisable once the flag is removed.
inline std::uint32_t packMapStart(std::int32_t start, std::uint8_t edgeVisible) {
    const std::uint32_t value = start < 0 ? NO_MAP_START : std::uint32_t(start);
    return value | (edgeVisible ? 0x80000000u : 0u);
}

/// The map-index start without the edge flag; -1 when the corner has no mapping data.
inline std::int32_t unpackMapStart(std::uint32_t packed) {
    const std::uint32_t value = packed & 0x7FFFFFFFu;
    return value == NO_MAP_START ? -1 : std::int32_t(value);
}

inline bool edgeFlag(std::uint32_t packed) { return (packed & 0x80000000u) != 0; }

inline float fastSqrt(float x) {
    const __m128 v = _mm_set_ss(x);
    return _mm_cvtss_f32(_mm_mul_ss(v, _mm_rsqrt_ss(v)));
}

/// Both faces are hit; edges and corners count. The hit must lie beyond the near distance plus
/// the self-intersection distance grown at grazing angles (up to 20 times), and before far.
/// Stores the distance and the weights of corners 0 and 1. NaN anywhere means no hit.
inline bool intersectTriangle(const Pos& p0, const Pos& p1, const Pos& p2, const RaySegment& ray,
                              HitSurface& surface) {
    const Dir e1 = p1 - p0;
    const Dir e2 = p2 - p0;
    const Dir n = cross(e2, e1);
    const Dir a = p0 - ray.origin;
    const float denominator = dot(n, ray.direction);
    const float t = dot(a, n) / denominator;
    float allowance = fastSqrt(dot(n, n) * dot(ray.direction, ray.direction)) /
                      (denominator < 0.f ? -denominator : denominator);
    allowance = allowance < 20.f ? allowance : 20.f;
    if (!(t > ray.nearDistance + ray.epsilon * allowance) || !(t < ray.farDistance)) {
        return false;
    }
    const Dir q = cross(a, ray.direction);
    const float u = -dot(e2, q) / denominator;
    if (!(u >= 0.f)) {
        return false;
    }
    const float v = dot(e1, q) / denominator;
    if (!(1.f - u - v >= 0.f) || !(v >= 0.f)) {
        return false;
    }
    surface.position.set(3, t);
    surface.shadingNormal.set(3, 1.f - u - v);
    surface.geometricNormal.set(3, u);
    return true;
}

/// w0 a + w1 b + w2 c on lanes 0 to 2.
inline Float4 blendCorners(const Float4& a, const Float4& b, const Float4& c, float w0, float w1, float w2) {
    return (a * w0 + b * w1 + c * w2) & xyzMask();
}

/// Position, normals and mapping starts of a hit from its weights (kept in lane 3 of the normals,
/// the distance in lane 3 of the position).
inline void triangleSurface(const Pos (&p)[3], const Dir (&n)[3], const std::uint32_t (&mapStart)[3],
                            HitSurface& surface) {
    const float t = surface.position[3];
    const float w0 = surface.shadingNormal[3];
    const float w1 = surface.geometricNormal[3];
    const float w2 = 1.f - w0 - w1;
    surface.position = Pos(blendCorners(p[0].asFloat4(), p[1].asFloat4(), p[2].asFloat4(), w0, w1, w2));
    surface.position.set(3, t);
    surface.shadingNormal = normalize(Dir(blendCorners(n[0].asFloat4(), n[1].asFloat4(), n[2].asFloat4(), w0, w1, w2)));
    surface.shadingNormal.set(3, w0);
    surface.geometricNormal = normalize(cross(p[1] - p[0], p[2] - p[0]));
    surface.geometricNormal.set(3, w1);
    for (int c = 0; c < 3; ++c) {
        surface.mapIndexBase[c] = unpackMapStart(mapStart[c]);
    }
}

} // namespace Velmix::Detail
