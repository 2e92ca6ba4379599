#include "core/structs/TracerConfig.h"

#include "core/structs/FrameContext.h"

#include <limits>

namespace Velmix {

TracerConfig::TracerConfig(const Parameters& p, FrameContext& s, void* o)
    : TracerParameters(p), session(&s), owner(o) {
    if (pathCount == 0) {
        pathCount = std::numeric_limits<std::int64_t>::max();
    }
    infiniteSegmentLength = s.frameSettings().lights.enviroDistance;
}

} // namespace Velmix
