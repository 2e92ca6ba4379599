#pragma once
// Small geometric pieces shared by the BSDFs and their lobes.

#include "base/geometry/Dir.h"
#include "base/geometry/MathConstants.h"
#include "base/geometry/Rgb.h"

#include <algorithm>
#include <cmath>

namespace Velmix::LobeMath {

using Math::PI;
inline constexpr float TWO_PI = 6.2831855f;
inline constexpr float INV_PI = 0.31830987f;
inline constexpr float INV_TWO_PI = 0.15915494f;
using Math::ONE_MINUS_EPSILON;

/// The mirror direction of wo about the unit vector m.
inline Dir mirror(const Dir& m, const Dir& wo) {
    return normalize(Dir(2.f * dot(m, wo) * m.asFloat4() - wo.asFloat4()));
}

/// The alphas along the tangent and bitangent of an anisotropic lobe of roughness r and
/// anisotropy g (0.5 isotropic): clamp(2 g r, 0, 1) and clamp(2 (1 - g) r, 0, 1).
inline void anisotropicAlphas(float r, float g, float& au, float& av) {
    au = std::clamp(2.f * g * r, 0.f, 1.f);
    av = std::clamp(2.f * (1.f - g) * r, 0.f, 1.f);
}

/// Two unit tangents (x, y) completing the unit axis a to an orthonormal frame; the auxiliary axis
/// is (1, 0, 0) only when |a.z| > 0.999.
inline void frameAround(const Dir& a, Dir& x, Dir& y) {
    const Dir aux = std::fabs(a.z()) > 0.999f ? Dir(1.f, 0.f, 0.f) : Dir(0.f, 0.f, 1.f);
    y = normalize(cross(a, aux));
    x = normalize(cross(y, a));
}

/// x X + y Y + z Z.
inline Dir combine(float x, const Dir& ax, float y, const Dir& ay, float z, const Dir& az) {
    return Dir((x * ax.asFloat4() + y * ay.asFloat4()) + z * az.asFloat4());
}

/// Cosine-weighted direction about n in the frame (t1, t2, n).
inline Dir cosineHemisphere(float u, float v, const Dir& t1, const Dir& t2, const Dir& n) {
    const float r = std::sqrt(u);
    const float phi = TWO_PI * v;
    return combine(r * std::cos(phi), t1, r * std::sin(phi), t2, std::sqrt(std::max(0.f, 1.f - u)), n);
}

/// A direction from the cosine-power lobe of exponent m about the unit axis a; its density is
/// (m + 2) / (2 pi) (a . d)^(m + 1).
inline Dir cosinePowerSample(const Dir& a, float m, float u, float v) {
    Dir x, y;
    frameAround(a, x, y);
    const float cosTheta = std::pow(1.f - u, 1.f / (m + 2.f));
    const float sinTheta = std::sqrt(std::max(0.f, 1.f - cosTheta * cosTheta));
    const float phi = TWO_PI * v;
    return combine(sinTheta * std::cos(phi), x, sinTheta * std::sin(phi), y, cosTheta, a);
}

/// t^m(m/(2 pi) + 1/pi) for t in (0, 1]: the normalised cosine power of the Phong-type lobes.
inline float cosinePowerLobe(float t, float m) {
    return std::pow(std::min(t, 1.f), m) * (m * INV_TWO_PI + INV_PI);
}

/// Unpolarised Fresnel reflectance of a dielectric with index ratio eta for the cosine of
/// incidence, clamped to [1e-4, 1]; 1 under total internal reflection.
inline float dielectricFresnel(float cosI, float eta) {
    cosI = std::clamp(cosI, 1e-4f, 1.f);
    const float k = 1.f - (1.f / (eta * eta)) * (1.f - cosI * cosI);
    if (!(k > 0.f)) {
        return 1.f;
    }
    const float cosT = std::sqrt(k);
    const float rs = (cosI - eta * cosT) / (eta * cosT + cosI);
    const float rp = (cosT - eta * cosI) / (cosT + eta * cosI);
    return (rs * rs + rp * rp) * 0.5f;
}

/// The refraction direction of wo through the surface with normal n and index ratio eta; the
/// mirror direction about n under total internal reflection.
inline Dir refractDirection(const Dir& n, const Dir& wo, float eta, bool* totalInternal = nullptr) {
    const float c = -dot(n, wo);
    const float k = 1.f - (1.f - c * c) / (eta * eta);
    if (totalInternal) {
        *totalInternal = k < 0.f;
    }
    if (k >= 0.f) {
        return normalize(Dir(-wo.asFloat4() / eta - (std::sqrt(k) + c / eta) * n.asFloat4()));
    }
    return mirror(n, wo);
}

/// Direction halfway between two unit vectors; false when they are (nearly) opposite.
inline bool halfVector(const Dir& a, const Dir& b, Dir& h) {
    const Dir s = a + b;
    const float len2 = s.lengthSquared();
    if (!(len2 > 1e-12f)) {
        return false;
    }
    h = Dir(s.asFloat4() * (1.f / std::sqrt(len2)));
    return true;
}

/// 10^7 / 16.118095^3.2 (16.118095 = -ln 10^-7): scales |ln roughness|^3.2 to the exponents of the
/// Phong-type lobes.
extern const float PHONG_KN;

/// Phong-type exponent of a roughness: Kn |ln max(r, 1e-7)|^3.2 + 3, so that the exponent reaches
/// 10^7 at the smallest roughness.
float phongExponent(float roughness);

/// A Phong-type exponent made beforehand, for the lobe constructors that take one.
struct Exponent {
    float value = 0.f;
};

/// Channel average (each channel times 0.33333334, summed) and largest channel of a colour.
inline float channelMax(const Rgb& c) { return std::max(std::max(c.r(), c.g()), c.b()); }
inline float channelMin(const Rgb& c) { return std::min(std::min(c.r(), c.g()), c.b()); }
inline bool anyPositive(const Rgb& c) { return c.r() > 0.f || c.g() > 0.f || c.b() > 0.f; }

} // namespace Velmix::LobeMath
