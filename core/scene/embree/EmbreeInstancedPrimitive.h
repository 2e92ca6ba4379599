#pragma once
// One placement of a primitive that Embree does not know (a sphere, a volume fractal or any
// other non-triangle primitive): the primitive on one instance of its group. Records are the
// items of the two record user geometries of every top scene.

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
};

} // namespace Velmix
