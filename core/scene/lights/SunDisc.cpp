#include "core/scene/lights/SunDisc.h"

#include <algorithm>
#include <cmath>

namespace Velmix {

SunDisc::SunDisc(const Dir& direction, float halfAngle)
    : direction(direction), cosHalfAngle(std::cos(halfAngle)), sinHalfAngle(std::sin(halfAngle)) {}

float SunDisc::irradianceForNormal(float e, const Dir& normal, int mode) const {
    if (!(mode & 1)) {
        return e;
    }
    float c = -dot(normal, direction);
    if (mode == 1) {
        if (c < -sinHalfAngle) {
            return -1.f;
        }
    } else {
        c = std::fabs(c);
    }
    if (c > cosHalfAngle) {
        return e;
    }
    const float nearest = std::sqrt(std::max(1.f - c * c, 0.f)) * sinHalfAngle + c * cosHalfAngle;
    return std::min(1.f, nearest) * e;
}

} // namespace Velmix
