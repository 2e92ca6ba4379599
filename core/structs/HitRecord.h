#pragma once
// One surface hit: the leading fields of every ShadeContext (under the same names) and the
// element of hit lists. The fields from position to backFace are the "surface part" that a
// primitive's intersection starts and its surface evaluation completes.

#include "base/geometry/Dir.h"
#include "base/geometry/Pos.h"
#include "base/geometry/Rgb.h"

#include <cstdint>

namespace Velmix {

class GeometryGroup;
class SceneInstance;

namespace Abstract {
class Material;
class Primitive;
} // namespace Abstract

struct HitRecord {
    /// Null: no hit.
    Abstract::Primitive* primitive = nullptr;
    /// Material of the hit for the ray type, or DEFERRED_HIT while the hit is accepted but its
    /// surface is not completed yet.
    Abstract::Material* material = nullptr;
    GeometryGroup* group = nullptr;
    SceneInstance* instance = nullptr;
    /// 1 - opacity per channel, filled by completion.
    Rgb transparency;
    /// World shading normal before bump and limiting, filled by completion.
    Dir smoothNormal;
    /// Fourth lane: the hit distance t along the ray.
    Pos position;
    /// Fourth lane: the first surface parameter (barycentric weight of corner 0 for triangles).
    Dir shadingNormal;
    /// Fourth lane: the second surface parameter (barycentric weight of corner 1 for triangles).
    Dir geometricNormal;
    /// Per corner, the start of its entries in the group's map-index table; the first one is
    /// negative when the hit has no mapping coordinates.
    std::int32_t mapIndexBase[3] = {-1, -1, -1};
    /// Set when the normals were flipped towards the ray.
    std::uint8_t backFace = 0;

    /// The hit distance (fourth lane of the position).
    float distance() const { return position[3]; }
};

/// Size of the hit lists of collecting queries.
constexpr int HIT_LIST_CAPACITY = 35;

/// Material marker of a hit accepted without completing its surface (all 64 bits set).
inline Abstract::Material* const DEFERRED_HIT = reinterpret_cast<Abstract::Material*>(~std::uintptr_t(0));

} // namespace Velmix
