#pragma once
// Anisotropic Ashikhmin-Shirley specular reflection; p1, p2 are the exponents nu, nv.

#include "core/scene/materials/bsdf/BsdfLobe.h"

namespace Velmix {

class AshikhminLobe final : public BsdfLobe {
public:
    /// roughness r, anisotropy g (0.5 isotropic): alpha_u from clamp(2 g r, 0, 1), alpha_v from
    /// clamp(2 (1 - g) r, 0, 1).
    AshikhminLobe(const Rgb& color, float roughness, float anisotropy, const Dir& u, const Dir& v, const Dir& n,
             int flags);

    /// What the lobe derives from its roughness, anisotropy and flags: the two exponents and the
    /// energy-compensation factor (1 where none applies).
    struct Shape {
        float exponentU = 0.f;
        float exponentV = 0.f;
        float compensation = 1.f;
    };
    static Shape shapeOf(float roughness, float anisotropy, int flags);
    /// The lobe of a shape made beforehand by shapeOf (for the same roughness and flags).
    AshikhminLobe(const Rgb& color, float roughness, const Shape& shape, const Dir& u, const Dir& v, const Dir& n,
                  int flags);

    bool sample(const Dir& ng, const Dir& wo, float u, float v, Dir& out) const override;
    Dir sampleSpecular(const Dir& ng, const Dir& wo, float u, Rgb& weight) const override;
    void evaluate(const Dir& ng, const Dir& wo, float w, const Dir* dirs, int count, BsdfValue* values,
                  float* pdfs) const override;
};

} // namespace Velmix
