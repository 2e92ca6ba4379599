#include "core/scene/materials/bsdf/BsdfLobe.h"

#include "core/scene/materials/bsdf/LobeMath.h"

namespace Velmix {

BsdfLobe::BsdfLobe(const Rgb& lobeColor, float lobeRoughness, const Dir& u, const Dir& v, const Dir& n, int flags,
                   float fresnelRatio) {
    color = lobeColor;
    color.set(3, lobeRoughness);
    frame[0] = Float4(u.x(), v.x(), n.x(), fresnelRatio);
    frame[1] = Float4(u.y(), v.y(), n.y(), 0.f);
    frame[2] = Float4(u.z(), v.z(), n.z(), std::bit_cast<float>(std::int32_t(flags)));
}

Dir BsdfLobe::mirrorSpecular(const Dir& ng, const Dir& wo, Rgb& weight) const {
    const Dir d = LobeMath::mirror(normal(), wo);
    weight = dot(d, ng) > 0.f ? colorRgb() : Rgb();
    return d;
}

} // namespace Velmix
