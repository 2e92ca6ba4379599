#pragma once
// Separable Blackman-Harris window filter.

#include "core/components/prefilters/ImagePreFilter.h"
#include "core/components/prefilters/WindowCurve.h"

namespace Velmix {

class BlackmanHarrisImagePreFilter final : public Abstract::ImagePreFilter {
public:
    using ImagePreFilter::ImagePreFilter;

    static constexpr Detail::WindowCurve CURVE{0.3565435f, 0.18350625f, 0.2777f, 0.5133f, 0.14285715f};

    Vector2 sampleOffset(const Vector2& u) const override {
        return Vector2(m_halfWidth * CURVE(u.x), m_halfWidth * CURVE(u.y));
    }
};

} // namespace Velmix
