#include "core/scene/materials/bsdf/BsdfLobe.h"

namespace Velmix {

BsdfLobe::BsdfLobe(const Rgb& lobeColor, float lobeRoughness, const Dir& u, const Dir& v, const Dir& n, int flags,
                   float fresnelRatio) {
    color = lobeColor;
    color.set(3, lobeRoughness);
    frame[0] = Float4(u.x(), v.x(), n.x(), fresnelRatio);
    frame[1] = Float4(u.y(), v.y(), n.y(), 0.f);
    frame[2] = Float4(u.z(), v.z(), n.z(), std::bit_cast<float>(std::int32_t(flags)));
}

} // namespace Velmix
