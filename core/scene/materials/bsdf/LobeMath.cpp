#include "core/scene/materials/bsdf/LobeMath.h"

#include "base/geometry/FourLaneMath.h"

namespace Velmix::LobeMath {

namespace {
// 10^7 / 16.118095^3.2, in single precision (16.118095 = -ln 10^-7).
const float KN = 1e7f / std::pow(16.118095f, 3.2f);
} // namespace

float phongExponent(float roughness) {
    const float l = std::fabs(std::log(std::max(roughness, 1e-7f)));
    return KN * powApprox(Float4(l), Float4(3.2f))[0] + 3.f;
}

} // namespace Velmix::LobeMath
