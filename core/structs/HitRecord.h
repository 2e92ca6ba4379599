#pragma once
// One surface hit: what was hit and, once completed by the scene tracer, its world-space
// surface, material and transparency. It leads every ShadeContext and is the element of hit
// lists.

#include "base/geometry/Dir.h"
#include "base/geometry/Rgb.h"
#include "core/structs/HitSurface.h"

#include <cstdint>

namespace Velmix {

class GeometryGroup;
class SceneInstance;

namespace Abstract {
class Material;
class Primitive;
} // namespace Abstract

struct HitRecord : HitSurface {
    /// Null: no hit.
    Abstract::Primitive* primitive = nullptr;
    /// The material for the ray type, or DEFERRED_HIT while the surface is not completed.
    Abstract::Material* material = nullptr;
    GeometryGroup* group = nullptr;
    SceneInstance* instance = nullptr;
    /// 1 - opacity at the hit.
    Rgb transparency;
    /// World shading normal before bump and limiting.
    Dir smoothNormal;

    HitSurface& surface() { return *this; }
    const HitSurface& surface() const { return *this; }
};

/// Size of the hit lists of collecting queries.
constexpr int HIT_LIST_CAPACITY = 35;

/// Marks an accepted hit whose surface is completed later (all 64 bits set).
inline Abstract::Material* const DEFERRED_HIT = reinterpret_cast<Abstract::Material*>(~std::uintptr_t(0));

} // namespace Velmix
