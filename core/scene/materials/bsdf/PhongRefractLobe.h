#pragma once
// Glossy refraction: a normalised cosine power about the refraction direction of wo. K = 1 scales
// the transmitted radiance by 1/eta^2 (radiance crossing into a denser medium is compressed);
// K = 0 leaves it unscaled (used for hybrid glass and where the caller asks for it).

#include "core/scene/materials/bsdf/BsdfLobe.h"

namespace Velmix {

template <int K>
class PhongRefractLobe final : public BsdfLobe {
    static_assert(K == 0 || K == 1);

public:
    /// eta: index ratio behind / in front of the surface; non-positive or non-finite ratios are
    /// taken as 1.
    PhongRefractLobe(const Rgb& color, float roughness, const Dir& u, const Dir& v, const Dir& n, int flags,
                     float eta);
    /// The lobe of an exponent made beforehand by LobeMath::phongExponent(roughness).
    PhongRefractLobe(const Rgb& color, float roughness, LobeMath::Exponent exponent, const Dir& u, const Dir& v,
                     const Dir& n, int flags, float eta);

    bool sample(const Dir& ng, const Dir& wo, float u, float v, Dir& out) const override;
    Dir sampleSpecular(const Dir& ng, const Dir& wo, float u, Rgb& weight) const override;
    void evaluate(const Dir& ng, const Dir& wo, float w, const Dir* dirs, int count, BsdfValue* values,
                  float* pdfs) const override;

    float exponent() const { return p1; }
    float eta() const { return p2; }
};

extern template class PhongRefractLobe<0>;
extern template class PhongRefractLobe<1>;

} // namespace Velmix
