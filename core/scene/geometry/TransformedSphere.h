#pragma once
// A sphere in world space: its animated centre and radius.

#include "base/geometry/AnimatedType.h"
#include "base/geometry/Pos.h"
#include "core/scene/geometry/TransformedPrimitive.h"

namespace Velmix {

class TransformedSphere final : public Abstract::TransformedPrimitive {
public:
    AnimatedType<Pos> centre;
    AnimatedType<float> radius;
};

} // namespace Velmix
