#include "core/scene/materials/bsdf/DiffuseLobe.h"

#include "core/scene/materials/bsdf/BsdfValue.h"
#include "core/scene/materials/bsdf/LobeMath.h"

namespace Velmix {

using namespace LobeMath;

DiffuseLobe::DiffuseLobe(float side, const Rgb& lobeColor, const Dir& u, const Dir& v, const Dir& n)
    : BsdfLobe(lobeColor, 1.f, u, v, n, BsdfFlags::ENERGY_COMPENSATION) {
    p1 = side;
}

bool DiffuseLobe::sample(const Dir& ng, const Dir&, float u, float v, Dir& out) const {
    out = cosineHemisphere(u, v, tangent(), bitangent(), normal()) * side();
    return side() * dot(out, ng) > 0.f;
}

Dir DiffuseLobe::sampleSpecular(const Dir& ng, const Dir& wo, float, Rgb& weight) const {
    return mirrorSpecular(ng, wo, weight);
}

void DiffuseLobe::evaluate(const Dir& ng, const Dir& wo, float w, const Dir* dirs, int count, BsdfValue* values,
                           float* pdfs) const {
    const Dir n = normal();
    const Rgb c = colorRgb();
    // Reflection stays on wo's side: with wo behind the surface (a reverse density) the sides swap.
    const float s = dot(wo, ng) < 0.f ? -side() : side();
    for (int i = 0; i < count; ++i) {
        const float h = s * dot(n, dirs[i]) * INV_PI;
        if (h > 0.f && s * dot(ng, dirs[i]) > 0.f) {
            (side() > 0.f ? values[i].diffuse : values[i].translucency) += c * h;
            pdfs[i] += w * h;
        }
    }
}

} // namespace Velmix
