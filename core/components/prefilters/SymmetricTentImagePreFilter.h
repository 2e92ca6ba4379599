#pragma once
// Radially symmetric tent filter: the radius follows a fitted polynomial of u2, the angle 2 pi u1.

#include "base/geometry/Float4.h"
#include "base/geometry/FourLaneMath.h"
#include "core/components/prefilters/ImagePreFilter.h"

namespace Velmix {

class SymmetricTentImagePreFilter final : public Abstract::ImagePreFilter {
public:
    using ImagePreFilter::ImagePreFilter;

    Vector2 sampleOffset(const Vector2& u) const override {
        const auto [s, c] = sincos(Float4(6.2831855f * u.x));
        const float v = u.y;
        const float r = m_halfWidth *
                        (((((5.07898f * v - 12.6974f) * v + 12.3007f) * v - 5.7536f) * v + 1.98482f) * v + 0.0432753f);
        return Vector2(r * c[0], r * s[0]);
    }
};

} // namespace Velmix
