#pragma once
// One light of the frame in the direct-lighting core's list: the light, which the core owns, and
// the geometry group of its emitting primitive (null for the environment light and the sun). The
// solvers read only the light.

namespace Velmix {

class GeometryGroup;

namespace Abstract {
class Light;
}

struct LightEntry {
    Abstract::Light* light = nullptr;
    GeometryGroup* group = nullptr;
};

} // namespace Velmix
