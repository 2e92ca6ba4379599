#pragma once
// The unit sphere at the object-space origin; the instance transform places and sizes it.

#include "core/api/PrimitiveData.h"

namespace Velmix {

class SphereData : public Abstract::PrimitiveData {};

} // namespace Velmix
