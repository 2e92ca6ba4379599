#pragma once
// A world-space copy of a primitive for one instance, made for the light primitives.

#include "base/common/Memory.h"

namespace Velmix::Abstract {

class TransformedPrimitive : public Polymorphic {};

} // namespace Velmix::Abstract
