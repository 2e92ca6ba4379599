#pragma once
// One placement of a primitive that Embree does not know (a sphere, a volume fractal or any
// other non-triangle primitive): the primitive on one instance of its group. Records are the
// items of the two record user geometries of every top scene, or, in a scene of a few records,
// tested by every query itself after the top scene's traversal.

#include "core/api/BBox.h"

namespace Velmix {

class GeometryGroup;
class SceneInstance;
struct EmbreeTimeWindow;

namespace Abstract {
class Primitive;
}

struct EmbreeInstancedPrimitive {
    SceneInstance* instance = nullptr;
    EmbreeTimeWindow* timeWindow = nullptr;
    Abstract::Primitive* primitive = nullptr;
    GeometryGroup* group = nullptr;
    /// The world box of the primitive over the whole shutter, a little enlarged: a ray that
    /// misses it cannot meet the primitive, so the callbacks skip it without the primitive's own
    /// test (Embree calls a user geometry for every ray that reaches its leaf, and a leaf of
    /// few records is often the whole scene). Empty: no test.
    BBox worldBounds;

    /// The record with its world box.
    static EmbreeInstancedPrimitive make(SceneInstance* instance, EmbreeTimeWindow* timeWindow,
                                         Abstract::Primitive* primitive, GeometryGroup* group);
    /// Whether the ray (world space, limits included) can meet the primitive: false only when it
    /// misses the world box.
    bool mayHit(const float (&origin)[3], const float (&direction)[3], float nearDistance, float farDistance) const;
};

} // namespace Velmix
