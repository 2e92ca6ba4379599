#pragma once
// The angular distribution of light scattered at a point inside a participating medium. A phase
// function is colourless and stateless: the medium record passed in supplies its parameters, so
// callers create one on the stack where they need it. Both operations take a batch of n
// directions that share one outgoing direction wo (the reversed direction of the ray that reached
// the point; only wo[0] is read) and write values (the same number in all four lanes) and solid-
// angle densities.

#include "base/common/Memory.h"
#include "base/geometry/Dir.h"
#include "base/geometry/Float4.h"
#include "base/geometry/Vector.h"

namespace Velmix {

struct MediumRecord;

namespace Abstract {

class PhaseFunc : public Polymorphic {
public:
    /// Turns the pairs u[0 .. n) into directions wi with their values and densities.
    virtual void sample(const MediumRecord& medium, const Dir* wo, const Vector2* u, int n, Dir* wi, Float4* value,
                        float* pdf) const = 0;
    /// Values and densities of the directions wi[0 .. n).
    virtual void eval(const MediumRecord& medium, const Dir* wo, const Dir* wi, int n, Float4* value,
                      float* pdf) const = 0;
};

} // namespace Abstract
} // namespace Velmix
