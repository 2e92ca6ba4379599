#include "core/scene/materials/bsdf/AshikhminLobe.h"

#include "core/scene/materials/bsdf/HalfVectorLobe.h"
#include "core/scene/materials/bsdf/LobeMath.h"

#include "base/geometry/FourLaneMath.h"

#include <cmath>

namespace Velmix {

using namespace LobeMath;

namespace {

float poly4(const float (&c)[4], float x) {
    return ((c[3] * x + c[2]) * x + c[1]) * x * x + c[0] * x;
}

/// Energy compensation of rough Ashikhmin lobes, fitted over anisotropy a <= 0.5 and roughness r.
float compensation(float a, float r) {
    static constexpr float A[4] = {0.507439f, -2.22973f, 4.00622f, -2.63456f};
    static constexpr float R[4] = {-42.0146f, 66.6203f, -46.7789f, 12.2824f};
    static constexpr float X[4] = {-0.662512f, 3.79303f, -8.8655f, 7.53898f};
    static constexpr float A2[4] = {0.411495f, -1.78499f, 3.12549f, -1.96511f};
    static constexpr float R2[4] = {-43.0138f, 68.6043f, -48.4847f, 12.8194f};
    static constexpr float X2[4] = {-0.539008f, 3.0611f, -7.03394f, 5.80838f};
    const float num = 9.89948f + poly4(A, a) + poly4(R, r) + poly4(X, a * r);
    const float den = 10.082f + poly4(A2, a) + poly4(R2, r) + poly4(X2, a * r);
    return num / den;
}

} // namespace

AshikhminLobe::AshikhminLobe(const Rgb& lobeColor, float roughness, float anisotropy, const Dir& u, const Dir& v,
                             const Dir& n, int flags)
    : AshikhminLobe(lobeColor, roughness, shapeOf(roughness, anisotropy, flags), u, v, n, flags) {}

AshikhminLobe::Shape AshikhminLobe::shapeOf(float roughness, float anisotropy, int flags) {
    float au;
    float av;
    anisotropicAlphas(roughness, anisotropy, au, av);
    const Float4 logs = abs(log(max(Float4(au, av, 1.f, 1.f), Float4(1e-7f))));
    const Float4 powers = powApprox(logs, Float4(3.2f));
    Shape shape;
    shape.exponentU = (1.f + PHONG_KN * powers[0]) + 7.5f;
    shape.exponentV = (1.f + PHONG_KN * powers[1]) + 7.5f;
    if ((flags & BsdfFlags::ENERGY_COMPENSATION) && roughness >= 0.5f) {
        const float a = anisotropy > 0.5f ? 1.f - anisotropy : anisotropy;
        shape.compensation = compensation(a, roughness);
    }
    return shape;
}

AshikhminLobe::AshikhminLobe(const Rgb& lobeColor, float roughness, const Shape& shape, const Dir& u, const Dir& v,
                             const Dir& n, int flags)
    : BsdfLobe(lobeColor, roughness, u, v, n, flags) {
    p1 = shape.exponentU;
    p2 = shape.exponentV;
    if ((flags & BsdfFlags::ENERGY_COMPENSATION) && roughness >= 0.5f) {
        const float k = shape.compensation;
        color = Rgb(color.asFloat4() * Float4(k, k, k, 1.f));
    }
}

bool AshikhminLobe::sample(const Dir& ng, const Dir& wo, float u, float v, Dir& out) const {
    const float nu = p1;
    const float nv = p2;
    float cosPhi;
    float sinPhi;
    HalfVectorLobe::stretchedAzimuth(std::sqrt(nv + 1.f), std::sqrt(nu + 1.f), v, cosPhi, sinPhi);
    const float cosTheta = std::pow(1.f - u, 1.f / (nu * cosPhi * cosPhi + nv * sinPhi * sinPhi + 1.f));
    const float sinTheta = std::sqrt(std::max(0.f, 1.f - cosTheta * cosTheta));
    return reflectAbout(HalfVectorLobe::at(*this, cosTheta, sinTheta, cosPhi, sinPhi), ng, wo, out);
}

Dir AshikhminLobe::sampleSpecular(const Dir& ng, const Dir& wo, float, Rgb& weight) const {
    return mirrorSpecular(ng, wo, weight);
}

void AshikhminLobe::evaluate(const Dir& ng, const Dir& wo, float w, const Dir* dirs, int count, BsdfValue* values,
                             float* pdfs) const {
    const Dir n = normal();
    const Dir tu = tangent();
    const Dir tv = bitangent();
    const float nu = p1;
    const float nv = p2;
    const float k = std::sqrt((nu + 1.f) * (nv + 1.f)) * 0.039788734f;
    const float c4 = std::pow(std::clamp(1.5f * roughness() - 0.25f, 0.f, 1.f), 4.f);
    const float c4wo = c4 * dot(n, wo);
    HalfVectorLobe::evaluate(*this, ng, wo, w, dirs, count, values, pdfs, 1e-6f,
                             [&](float c, const Dir& h, float& value, float& pdf) {
                                 const float b = std::min(dot(n, h), 1.f);
                                 if (!(b > 0.f)) {
                                     return false;
                                 }
                                 const float hu = dot(h, tu);
                                 const float hv = dot(h, tv);
                                 const float x = (hv * hv * nv + hu * hu * nu) / std::max(1.f - b * b, 1e-6f);
                                 pdf = std::pow(b, x) * k / dot(h, wo);
                                 value = pdf * c / std::max(c4wo, c);
                                 return true;
                             });
}

} // namespace Velmix
