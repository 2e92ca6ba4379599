/*
 * Computes the Phong-type exponent of a roughness through powApprox on four equal lanes, reading
 * back the first one.
 */
#include "core/scene/materials/bsdf/LobeMath.h"

#include "base/geometry/FourLaneMath.h"

namespace Velmix::LobeMath {

const float PHONG_KN = 1e7f / std::pow(16.118095f, 3.2f);

float phongExponent(float roughness) {
    const float l = std::fabs(std::log(std::max(roughness, 1e-7f)));
    return PHONG_KN * powApprox(Float4(l), Float4(3.2f))[0] + 3.f;
}

} // namespace Velmix::LobeMath
