#pragma once
// The BSDF of native materials with more than diffuse reflection: diffuse reflection,
// translucency, one glossy or mirror reflection lobe of the material's model and one glossy or
// clear refraction lobe. setup weights the reflection by the dielectric Fresnel term of the media
// on both sides, shares the remaining energy between refraction, translucency and diffuse,
// applies the glass mode and places at most two lobes into the state. sample, evaluate and
// sampleSpecular work on whatever the state holds, so the layered BSDF reuses them.

#include "core/scene/materials/bsdf/AshikhminLobe.h"
#include "core/scene/materials/bsdf/Bsdf.h"
#include "core/scene/materials/bsdf/GgxSmithLobe.h"

#include <cstdint>

namespace Velmix {

class IShadeContext;
class NativeMtl;

class ModularBsdf : public Abstract::Bsdf {
public:
    /// What setup reads of a shading context.
    struct Point {
        /// The context the maps, the instance transform and the mapping frames are read from.
        const IShadeContext& ctx;
        Dir rayDirection{};
        Dir shadingNormal{};
        Dir geometricNormal{};
        int depth = 0;
        std::uint32_t flags = 0;
        /// 3 camera ray, 1 after a specular reflection, 2 after a specular refraction, 0 otherwise.
        std::uint32_t specularChain = 0;
        /// Indices of refraction of the medium behind the surface and of the one the ray is in.
        float behindRefractIor = 1.f;
        float currentRefractIor = 1.f;
        float behindFresnelIor = 1.f;
        float currentFresnelIor = 1.f;
    };

    /// Flag bit of the context that selects the unscaled refraction lobe.
    static constexpr std::uint32_t FLAG_UNSCALED_REFRACTION = 0x20000000u;

    /// The material owns the BSDF; null only for the layered BSDF.
    explicit ModularBsdf(const NativeMtl* material);

    void setup(ShadeContext& ctx, void* mapCache) const override;
    int sample(const BsdfState& state, const Dir& wo, const Vector2* u, int count, Dir* dirs, BsdfValue* values,
               float* pdfs) const override;
    void evaluate(const BsdfState& state, const Dir& wo, const Dir* dirs, int count, BsdfValue* values,
                  float* pdfs) const override;
    int sampleSpecular(const BsdfState& state, const Dir& wo, const float* u, int count, Dir* dirs,
                       Rgb* weights) const override;

    /// setup's work on the point. Leaves the caller's normals in the state alone.
    void fill(BsdfState& state, const Point& point, void* mapCache) const;

    std::int32_t getBsdfType() const { return m_bsdfType; }

private:
    /// The reflection and refraction lobes' roughness and the shapes derived from it (Phong,
    /// Ashikhmin, GGX, refraction), made once when the parameters they come from have no map.
    struct FixedShapes {
        bool reflect = false;
        float reflectRoughness = 0.f;
        float anisotropy = 0.5f;
        float reflectExponent = 0.f;
        GgxSmithLobe::Shape ggx;
        AshikhminLobe::Shape ashikhmin;
        bool refract = false;
        float refractRoughness = 0.f;
        float refractExponent = 0.f;
    };
    static FixedShapes fixedShapesOf(const NativeMtl& material, std::int32_t bsdfType);

    std::int32_t m_bsdfType;
    const NativeMtl* m_material;
    FixedShapes m_fixed;
};

} // namespace Velmix
