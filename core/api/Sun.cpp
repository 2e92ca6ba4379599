#include "core/api/Sun.h"

namespace Velmix {

const float Sun::PROJECTED_HALF_ANGLE = 0.0044505894f;

} // namespace Velmix
