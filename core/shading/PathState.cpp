#include "core/shading/PathState.h"

#include "core/structs/FrameContext.h"
#include "core/structs/TracerConfig.h"

#include <algorithm>

namespace Velmix {

PathState::PathState(TracerConfig& config, int threadIndex)
    : stack(*config.session, threadIndex, config.cameraPaths ? 0u : LIGHT_PATH_FLAG), owner(config.owner) {
    const int maxRayDepth = std::max(0, config.session->frameSettings().shading.maxRayDepth);
    // Each iteration of the kernel adds one context: depths 0 .. maxDepth.
    stack.reserve(std::max(config.maxDepth + 1, maxRayDepth + 1));
}

} // namespace Velmix
