#pragma once
// Anisotropic GGX reflection with separable Smith shadowing, sampled through the distribution of
// visible microfacet normals; p1, p2 are alpha_u, alpha_v, the Fresnel index ratio is kept in the frame.

#include "core/scene/materials/bsdf/BsdfLobe.h"

namespace Velmix {

class GgxSmithLobe final : public BsdfLobe {
public:
    /// roughness r, anisotropy g (0.5 isotropic): alpha_u from clamp(2 g r, 0, 1), alpha_v from
    /// clamp(2 (1 - g) r, 0, 1).
    GgxSmithLobe(const Rgb& color, float roughness, float anisotropy, const Dir& u, const Dir& v, const Dir& n,
             int flags, float fresnelEta);

    /// What the lobe derives from its roughness, anisotropy and flags: the two alphas and the
    /// energy-compensation factor (used only with BsdfFlags::ENERGY_COMPENSATION).
    struct Shape {
        float alphaU = 0.f;
        float alphaV = 0.f;
        float compensation = 1.f;
    };
    static Shape shapeOf(float roughness, float anisotropy, int flags);
    /// The lobe of a shape made beforehand by shapeOf (for the same roughness and flags).
    GgxSmithLobe(const Rgb& color, float roughness, const Shape& shape, const Dir& u, const Dir& v, const Dir& n,
                 int flags, float fresnelEta);

    bool sample(const Dir& ng, const Dir& wo, float u, float v, Dir& out) const override;
    Dir sampleSpecular(const Dir& ng, const Dir& wo, float u, Rgb& weight) const override;
    void evaluate(const Dir& ng, const Dir& wo, float w, const Dir* dirs, int count, BsdfValue* values,
                  float* pdfs) const override;

    /// The table of uncompensated albedos that caps the energy compensation: ALBEDO_STEPS + 1
    /// alphas from 0 to albedoAlphaMax() (the alpha of roughness 1) by ALBEDO_STEPS + 1 view
    /// cosines from 0 to 1. Computed offline from the lobe itself, so that no render waits for it.
    static constexpr int ALBEDO_STEPS = 16;
    static float albedoAlphaMax();
    static float albedoTableEntry(int i, int j);
};

} // namespace Velmix
