#include "core/cameras/CircleDof.h"

#include "base/geometry/MathConstants.h"
#include "core/cameras/LensFrame.h"

#include <cmath>

namespace Velmix {

namespace {

constexpr float QUARTER_PI = 0.78539816f;
using Math::PI;

} // namespace

CircleDof::CircleDof(const CameraData& data) : m_lensTransform(LensFrame::build(data)) {}

Vector2 CircleDof::concentricDisk(const Vector2& u) {
    const float sx = 2.f * u.x - 1.f;
    const float sy = 2.f * u.y - 1.f;
    float r;
    float phi;
    if (sx > -sy) {
        if (sx > sy) {
            r = sx;
            phi = QUARTER_PI * (sy / sx);
        } else {
            r = sy;
            phi = QUARTER_PI * (2.f - sx / sy);
        }
    } else {
        if (sx < sy) {
            r = -sx;
            phi = QUARTER_PI * (sy / sx) + PI;
        } else {
            r = -sy;
            phi = sy != 0.f ? QUARTER_PI * (6.f - sx / sy) : 0.f;
        }
    }
    return Vector2(r * std::cos(phi), r * std::sin(phi));
}

LensSample CircleDof::sampleLens(float time, const Vector2& u) const {
    const Vector2 d = concentricDisk(u);
    return LensSample{m_lensTransform.getValue(time) * Pos(d.x, d.y, 0.f)};
}

} // namespace Velmix
