#pragma once
// The random numbers of one pixel's samples, one independent sequence per sample dimension.

#include "base/common/Memory.h"
#include "base/geometry/Vector.h"

namespace Velmix::Abstract {

class PixelSampler : public Polymorphic {
public:
    /// Writes count numbers in [0, 1) of the dimension.
    virtual void get1D(int dimension, int count, float* out) = 0;
    /// Writes count pairs in [0, 1)^2 of the dimension.
    virtual void get2D(int dimension, int count, Vector2* out) = 0;
    /// Moves to the pixel's next sample; called once before the numbers of each new sample.
    virtual void nextSample() = 0;
};

} // namespace Velmix::Abstract
