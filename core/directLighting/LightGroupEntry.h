#pragma once
// One light group of GroupDirectSolver: all lights of one scene instance, estimated together as
// one point source at their mean position, or a single light that estimates itself.

#include "base/geometry/Pos.h"

#include <vector>

namespace Velmix {

namespace Abstract {
class Light;
}

struct LightGroupEntry {
    /// The light of a group that consists of it alone; null for a multi-light group. Not owned.
    Abstract::Light* singleLight = nullptr;
    /// The group's lights in list order; not owned.
    std::vector<Abstract::Light*> lights;
    /// Mean position of the lights (multi-light groups).
    Pos center;
    /// Sum of the lights' selection powers (multi-light groups).
    float power = 0.f;
};

} // namespace Velmix
