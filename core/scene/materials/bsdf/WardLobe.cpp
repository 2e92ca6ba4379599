#include "core/scene/materials/bsdf/WardLobe.h"

#include "core/scene/materials/bsdf/BsdfValue.h"
#include "core/scene/materials/bsdf/LobeMath.h"

#include <cmath>

namespace Velmix {

using namespace LobeMath;

WardLobe::WardLobe(const Rgb& lobeColor, float roughness, float anisotropy, const Dir& u, const Dir& v,
                   const Dir& n, int flags)
    : BsdfLobe(lobeColor, roughness, u, v, n, flags) {
    float au;
    float av;
    anisotropicAlphas(roughness, anisotropy, au, av);
    p1 = std::max(0.001f, std::min(1.f, au * au * au * au));
    p2 = std::max(0.001f, std::min(1.f, av * av * av * av));
}

bool WardLobe::sample(const Dir& ng, const Dir& wo, float u, float v, Dir& out) const {
    // evaluate gives nothing for views at the horizon; sampling must agree.
    if (!(dot(normal(), wo) > 1e-6f)) {
        return false;
    }
    const float au = p1;
    const float av = p2;
    const float phi = TWO_PI * v;
    const float a = au * std::cos(phi);
    const float b = av * std::sin(phi);
    const float invLen = 1.f / std::sqrt(a * a + b * b);
    const float cosPhi = a * invLen;
    const float sinPhi = b * invLen;
    const float tan2 = -std::log(1.f - u) / ((cosPhi / au) * (cosPhi / au) + (sinPhi / av) * (sinPhi / av));
    const float cosTheta = std::sqrt(1.f / (tan2 + 1.f));
    const float sinTheta = std::sqrt(tan2) * cosTheta;
    const Dir h = combine(sinTheta * cosPhi, tangent(), sinTheta * sinPhi, bitangent(), cosTheta, normal());
    return reflectAbout(h, ng, wo, out);
}

Dir WardLobe::sampleSpecular(const Dir& ng, const Dir& wo, float, Rgb& weight) const {
    return mirrorSpecular(ng, wo, weight);
}

void WardLobe::evaluate(const Dir& ng, const Dir& wo, float w, const Dir* dirs, int count, BsdfValue* values,
                        float* pdfs) const {
    const Dir n = normal();
    const Dir tu = tangent();
    const Dir tv = bitangent();
    if (!(dot(n, wo) > 1e-6f)) {
        return;
    }
    const Rgb col = colorRgb();
    const float au = p1;
    const float av = p2;
    const float norm = 1.f / (12.566371f * au * av);
    for (int i = 0; i < count; ++i) {
        const Dir& d = dirs[i];
        const float c = dot(n, d);
        Dir h;
        if (!(c > 0.f && dot(ng, d) > 0.f && halfVector(d, wo, h))) {
            continue;
        }
        const float nh = dot(n, h);
        // Half vectors at the horizon carry no density (e below underflows long before).
        if (!(nh > 1e-4f)) {
            continue;
        }
        const float hu = dot(h, tu) / au;
        const float hv = dot(h, tv) / av;
        const float e = std::exp(-(hv * hv + hu * hu) / (nh * nh));
        const float hwo = dot(h, wo);
        const float pdf = e * norm / (nh * nh * nh * hwo);
        const float f = c * e * norm / (hwo * hwo * nh * nh * nh * nh);
        if (w * pdf > 1e-6f && std::isfinite(pdf) && std::isfinite(f)) {
            values[i].reflection += col * f;
            pdfs[i] += w * pdf;
        }
    }
}

} // namespace Velmix
