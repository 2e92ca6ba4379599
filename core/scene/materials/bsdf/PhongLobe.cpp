#include "core/scene/materials/bsdf/PhongLobe.h"

#include "core/scene/materials/bsdf/BsdfValue.h"
#include "core/scene/materials/bsdf/LobeMath.h"

namespace Velmix {

using namespace LobeMath;

PhongLobe::PhongLobe(const Rgb& lobeColor, float roughness, const Dir& u, const Dir& v, const Dir& n, int flags)
    : PhongLobe(lobeColor, roughness, Exponent{phongExponent(roughness)}, u, v, n, flags) {}

PhongLobe::PhongLobe(const Rgb& lobeColor, float roughness, Exponent exponent, const Dir& u, const Dir& v,
                     const Dir& n, int flags)
    : BsdfLobe(lobeColor, roughness, u, v, n, flags) {
    p1 = exponent.value;
}

bool PhongLobe::sample(const Dir& ng, const Dir& wo, float u, float v, Dir& out) const {
    out = cosinePowerSample(mirror(normal(), wo), exponent(), u, v);
    return dot(out, normal()) > 0.f && dot(out, ng) > 0.f;
}

Dir PhongLobe::sampleSpecular(const Dir& ng, const Dir& wo, float, Rgb& weight) const {
    return mirrorSpecular(ng, wo, weight);
}

void PhongLobe::evaluate(const Dir& ng, const Dir& wo, float w, const Dir* dirs, int count, BsdfValue* values,
                         float* pdfs) const {
    const Dir n = normal();
    const Dir r = mirror(n, wo);
    const Rgb col = colorRgb();
    const float m = exponent();
    for (int i = 0; i < count; ++i) {
        const float c = dot(n, dirs[i]);
        const float t = dot(r, dirs[i]);
        if (!(c > 0.f && t > 0.f && dot(ng, dirs[i]) > 0.f)) {
            continue;
        }
        const float lobe = cosinePowerLobe(t, m);
        const float pdf = lobe * std::min(t, 1.f);
        if (w * pdf > 1e-6f) {
            values[i].reflection += col * (lobe * c);
            pdfs[i] += w * pdf;
        }
    }
}

} // namespace Velmix
