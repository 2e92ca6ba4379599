#pragma once
// An ideal diffuse reflector coloured by the material's diffuse parameter: the BSDF of native
// materials that have nothing but diffuse reflection.

#include "core/scene/materials/bsdf/Bsdf.h"

namespace Velmix {

class IShadeContext;
class NativeMtl;

class LambertBsdf final : public Abstract::Bsdf {
public:
    /// The material owns the BSDF.
    explicit LambertBsdf(const NativeMtl& material) : m_material(&material) {}

    void setup(ShadeContext& ctx, void* mapCache) const override;
    int sample(const BsdfState& state, const Dir& wo, const Vector2* u, int count, Dir* dirs, BsdfValue* values,
               float* pdfs) const override;
    void evaluate(const BsdfState& state, const Dir& wo, const Dir* dirs, int count, BsdfValue* values,
                  float* pdfs) const override;
    int sampleSpecular(const BsdfState& state, const Dir& wo, const float* u, int count, Dir* dirs,
                       Rgb* weights) const override;

    /// setup's work on what it reads of the context: the ray direction, the geometric normal and
    /// the context the maps see.
    void fill(BsdfState& state, const Dir& rayDirection, const Dir& geometricNormal, const IShadeContext& mapContext,
              void* mapCache) const;

private:
    const NativeMtl* m_material;
};

} // namespace Velmix
