#pragma once
// Small vector helpers shared by the displacement steps.

#include "base/geometry/Dir.h"

#include <cmath>

namespace Velmix::Displacement {

using Velmix::hasDirection;
using Velmix::normalizedOr;

} // namespace Velmix::Displacement
