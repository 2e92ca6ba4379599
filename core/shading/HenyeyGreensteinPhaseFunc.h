#pragma once
// The Henyey-Greenstein phase function with the medium's mean cosine g: value = density =
// (1 - g^2) / (4 pi D^1.5), D = 1 + g^2 - 2 g cos, cos taken between the direction of travel
// (-wo) and wi; 1 / (4 pi) for g = 0 (and for a g that is not a number). Sampling draws exactly
// this density, so value / density is 1.
//
// |g| = 1 leaves no spread: every value and density is 0 and sampled directions lie on the axis;
// callers treat a density of 0 as a failed sample.

#include "core/shading/PhaseFunc.h"

namespace Velmix {

class HenyeyGreensteinPhaseFunc final : public Abstract::PhaseFunc {
public:
    static constexpr float INV_FOUR_PI = 0.07957747f;

    /// The value (and density) for mean cosine g and the cosine between travel and wi.
    static float value(float g, float cosine);

    void sample(const MediumRecord& medium, const Dir* wo, const Vector2* u, int n, Dir* wi, Float4* value,
                float* pdf) const override;
    void eval(const MediumRecord& medium, const Dir* wo, const Dir* wi, int n, Float4* value,
              float* pdf) const override;
};

} // namespace Velmix
