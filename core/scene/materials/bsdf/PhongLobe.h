#pragma once
// Normalised Phong reflection about the mirror direction of wo.

#include "core/scene/materials/bsdf/BsdfLobe.h"

namespace Velmix {

class PhongLobe final : public BsdfLobe {
public:
    /// The exponent follows from the roughness; the anisotropy is not used.
    PhongLobe(const Rgb& color, float roughness, const Dir& u, const Dir& v, const Dir& n, int flags);
    /// The lobe of an exponent made beforehand by LobeMath::phongExponent(roughness).
    PhongLobe(const Rgb& color, float roughness, LobeMath::Exponent exponent, const Dir& u, const Dir& v,
              const Dir& n, int flags);

    bool sample(const Dir& ng, const Dir& wo, float u, float v, Dir& out) const override;
    Dir sampleSpecular(const Dir& ng, const Dir& wo, float u, Rgb& weight) const override;
    void evaluate(const Dir& ng, const Dir& wo, float w, const Dir* dirs, int count, BsdfValue* values,
                  float* pdfs) const override;

    float exponent() const { return p1; }
};

} // namespace Velmix
