#pragma once
// Results of the emission samplers: the radiance of an emitter in a direction is its colour times
// the directional factor; densities are per unit solid angle.

#include "base/geometry/Dir.h"

namespace Velmix {

/// A direction drawn by an emission sampler.
struct DirectionSample {
    /// Unit direction of travel, away from the emitter.
    Dir direction;
    float factor = 0.f;
    float pdf = 0.f;
};

/// An emission sampler's verdict on a given direction.
struct DirectionValue {
    float factor = 0.f;
    /// The density with which the sampler draws the direction.
    float pdf = 0.f;

    /// Light leaves in the direction.
    bool emits() const { return pdf > 0.f && factor > 0.f; }
};

} // namespace Velmix
