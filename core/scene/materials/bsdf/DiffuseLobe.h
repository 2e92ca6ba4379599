#pragma once
// Ideal diffuse reflection (side +1) or transmission (side -1) about the lobe's own normal. Made
// by the layered BSDF for layers whose normal differs from the base normal.

#include "core/scene/materials/bsdf/BsdfLobe.h"

namespace Velmix {

class DiffuseLobe final : public BsdfLobe {
public:
    /// side +1 reflects, -1 transmits; roughness 1, flags 2.
    DiffuseLobe(float side, const Rgb& color, const Dir& u, const Dir& v, const Dir& n);

    bool sample(const Dir& ng, const Dir& wo, float u, float v, Dir& out) const override;
    Dir sampleSpecular(const Dir& ng, const Dir& wo, float u, Rgb& weight) const override;
    void evaluate(const Dir& ng, const Dir& wo, float w, const Dir* dirs, int count, BsdfValue* values,
                  float* pdfs) const override;

    float side() const { return p1; }
};

} // namespace Velmix
