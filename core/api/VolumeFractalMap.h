#pragma once
// A density field for the density-map volume fractal, implemented by hosts. Called from all
// render threads at once.

#include "base/common/Memory.h"
#include "base/geometry/Pos.h"

namespace Velmix::Abstract {

class VolumeFractalMap : public Polymorphic {
public:
    /// The density at an object-space point; a point counts as inside at 1 or more.
    virtual float density(const Pos& point) const = 0;
};

} // namespace Velmix::Abstract
