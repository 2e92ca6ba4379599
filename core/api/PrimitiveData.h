#pragma once
// Primitive descriptions that hosts build and hand to IGeometryGroup::addPrimitive, which copies
// what it needs. The dynamic type selects the primitive.

#include "base/common/Memory.h"

#include <cstdint>

namespace Velmix::Abstract {

class PrimitiveData : public Polymorphic {
public:
    /// Any value of the host's choosing; hosts keep the face index in the low 32 bits.
    std::uint64_t faceId = std::uint64_t(-1);
    /// Index into the instance's material sets; -1 (the default) takes the first set.
    std::int32_t materialId = -1;
};

} // namespace Velmix::Abstract
