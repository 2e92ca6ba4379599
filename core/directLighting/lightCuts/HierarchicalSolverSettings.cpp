#include "core/directLighting/lightCuts/HierarchicalSolverSettings.h"

#include "core/api/BBox.h"
#include "core/structs/Tracing.h"
#include "core/structs/FrameContext.h"
#include "core/structs/FrameSettings.h"

#include <algorithm>
#include <cmath>

namespace Velmix {

HierarchicalSolverSettings HierarchicalSolverSettings::read(const FrameContext& session) {
    const FrameSettings& settings = session.frameSettings();
    HierarchicalSolverSettings s;
    s.clusteringAlgorithm = settings.lights.hiesolverClusteringAlgorithm;
    s.clusteringStructure = settings.lights.hiesolverClusteringStructure;
    s.clusteringMetric = settings.lights.hiesolverClusteringMetric;
    s.clusteringStart = settings.lights.hiesolverClusteringStart;
    // The cut's storage holds 104 finite nodes: the size never leaves its range.
    s.cutSize = settings.lights.hiesolverCutSize;
    s.initCutSize = settings.lights.hiesolverInitCutSize;
    s.cutError = settings.lights.hiesolverCutError;
    s.localFraction = settings.lights.solverFracLocal;
    const float global = settings.lights.solverFractGlobal;
    s.globalFraction = std::min(1.f - s.localFraction, global);
    s.restFraction = 1.f - s.localFraction - s.globalFraction;

    const BBox& box = session.tracing().sceneBounds();
    s.sceneDiagonal = 0.f;
    if (box.isValid()) {
        const float diagonal = Dir((box.maximum - box.minimum) & xyzMask()).length();
        if (std::isfinite(diagonal)) {
            s.sceneDiagonal = diagonal;
        }
    }
    s.cutLevel = settings.lights.hiesolverCutLevel;
    s.clusterEstimates = settings.lights.hiesolverClusterEstimates;
    s.clusterKeyEstimates = settings.lights.hiesolverClusterKeyEstimates;
    return s;
}

} // namespace Velmix
