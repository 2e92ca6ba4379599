#include "core/scene/materials/bsdf/PhongRefractLobe.h"

#include "core/scene/materials/bsdf/BsdfValue.h"
#include "core/scene/materials/bsdf/LobeMath.h"

#include <cmath>

namespace Velmix {

using namespace LobeMath;

template <int K>
PhongRefractLobe<K>::PhongRefractLobe(const Rgb& lobeColor, float roughness, const Dir& u, const Dir& v,
                                      const Dir& n, int flags, float eta)
    : PhongRefractLobe(lobeColor, roughness, Exponent{phongExponent(roughness)}, u, v, n, flags, eta) {}

template <int K>
PhongRefractLobe<K>::PhongRefractLobe(const Rgb& lobeColor, float roughness, Exponent exponent, const Dir& u,
                                      const Dir& v, const Dir& n, int flags, float eta)
    : BsdfLobe(lobeColor, roughness, u, v, n, flags) {
    p1 = exponent.value;
    p2 = (eta > 0.f && std::isfinite(eta)) ? eta : 1.f;
}

template <int K>
bool PhongRefractLobe<K>::sample(const Dir& ng, const Dir& wo, float u, float v, Dir& out) const {
    out = cosinePowerSample(refractDirection(normal(), wo, eta()), exponent(), u, v);
    return dot(out, normal()) < 0.f && dot(out, ng) < 0.f;
}

template <int K>
Dir PhongRefractLobe<K>::sampleSpecular(const Dir&, const Dir& wo, float, Rgb& weight) const {
    bool totalInternal = false;
    const Dir t = refractDirection(normal(), wo, eta(), &totalInternal);
    weight = (K == 1 && !totalInternal) ? colorRgb() / (eta() * eta()) : colorRgb();
    return t;
}

template <int K>
void PhongRefractLobe<K>::evaluate(const Dir& ng, const Dir& wo, float w, const Dir* dirs, int count,
                                   BsdfValue* values, float* pdfs) const {
    const Dir n = normal();
    const Dir t = refractDirection(n, wo, eta());
    const float m = exponent();
    const float c4 = std::pow(std::clamp(1.5f * roughness() - 0.25f, 0.f, 1.f), 4.f);
    const float floorCos = std::max(c4 * dot(n, wo), 0.2f);
    const Rgb col = K == 1 ? colorRgb() / (eta() * eta()) : colorRgb();
    // The value's lobe integrates to exactly 1 over the hemisphere about t (the density's lobe
    // integrates to 1 only after its extra cosine), so white refraction never creates energy.
    const float valueNorm = (m + 1.f) / (m + 2.f);
    for (int i = 0; i < count; ++i) {
        const float h = dot(n, dirs[i]);
        const float ct = dot(t, dirs[i]);
        if (!(h < 0.f && dot(ng, dirs[i]) < 0.f && ct > 0.f)) {
            continue;
        }
        const float lobe = cosinePowerLobe(ct, m);
        const float pdf = lobe * std::min(ct, 1.f);
        if (w * pdf > 1e-6f) {
            values[i].refraction += col * (lobe * valueNorm * (-h) / std::max(-h, floorCos));
            pdfs[i] += w * pdf;
        }
    }
}

template class PhongRefractLobe<0>;
template class PhongRefractLobe<1>;

} // namespace Velmix
