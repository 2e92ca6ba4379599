#include "core/directLighting/DirectLightingCore.h"

#include "core/scene/lights/Light.h"
#include "core/structs/PortalTriangle.h"

namespace Velmix {

DirectLightingCore::~DirectLightingCore() {
    for (LightEntry& entry : lights) {
        delete entry.light;
    }
    for (PortalEntry& entry : portals) {
        if (entry.triangle != nullptr) {
            entry.triangle->~PortalTriangle();
            velmixFree(entry.triangle);
        }
    }
    solver.reset();
}

void DirectLightingCore::precompute() {
    if (solver) {
        solver->precompute();
    }
}

} // namespace Velmix
