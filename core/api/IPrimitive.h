#pragma once
// A primitive of a geometry group as hosts see it (returned by IGeometryGroup::addPrimitive).
// It lives in its group's primitive pool until the group clears its primitives or is destroyed.

#include "base/common/Memory.h"

#include <cstdint>

namespace Velmix {

class IPrimitive : public Polymorphic {
public:
    /// The material id of the primitive's description.
    virtual std::int32_t getMaterialId() const = 0;
};

} // namespace Velmix
