#pragma once
// Radial parabolic filter: the radius r = sqrt(1 - sqrt(u2)) of the filter's half width, at an
// angle of 2 pi u1.

#include "base/geometry/Float4.h"
#include "base/geometry/FourLaneMath.h"
#include "core/components/prefilters/ImagePreFilter.h"

#include <cmath>

namespace Velmix {

class ParabolicImagePreFilter final : public Abstract::ImagePreFilter {
public:
    using ImagePreFilter::ImagePreFilter;

    Vector2 sampleOffset(const Vector2& u) const override {
        const auto [s, c] = sincos(Float4(6.2831855f * u.x));
        const float r = m_halfWidth * std::sqrt(1.f - std::sqrt(u.y));
        return Vector2(r * c[0], r * s[0]);
    }
};

} // namespace Velmix
