#pragma once
// One entry of a solver's own light list: a light with a positive selection weight.

namespace Velmix {

namespace Abstract {
class Light;
}

struct WeightedLight {
    /// Not owned.
    Abstract::Light* light = nullptr;
    /// Normalised selection probability.
    float weight = 0.f;
    /// Running sum of weight up to and including this entry.
    float cumulative = 0.f;
};

} // namespace Velmix
