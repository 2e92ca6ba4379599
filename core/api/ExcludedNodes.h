#pragma once
// The host-facing include/exclude list: opaque scene-node handles and whether the list names the
// nodes to include (true) or to exclude (false).

#include "base/common/Array.h"

namespace Velmix {

struct ExcludedNodes {
    Array<const void*> nodes;
    bool included = false;
};

} // namespace Velmix
