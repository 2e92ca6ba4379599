#pragma once
// Separable Hann window filter.

#include "core/components/prefilters/ImagePreFilter.h"
#include "core/components/prefilters/WindowCurve.h"

namespace Velmix {

class HannImagePreFilter final : public Abstract::ImagePreFilter {
public:
    using ImagePreFilter::ImagePreFilter;

    static constexpr Detail::WindowCurve CURVE{0.5046f, 0.24039964f, 0.3537f, 0.4713f, 0.1962131f};

    Vector2 sampleOffset(const Vector2& u) const override {
        return Vector2(m_halfWidth * CURVE(u.x), m_halfWidth * CURVE(u.y));
    }
};

} // namespace Velmix
