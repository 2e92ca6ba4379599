#pragma once
// Separable tent filter: each axis follows a triangle of the filter's half width, sampled by
// inverting its distribution.

#include "core/components/prefilters/ImagePreFilter.h"

#include <cmath>

namespace Velmix {

class TentImagePreFilter final : public Abstract::ImagePreFilter {
public:
    using ImagePreFilter::ImagePreFilter;

    Vector2 sampleOffset(const Vector2& u) const override { return Vector2(axis(u.x), axis(u.y)); }

private:
    float axis(float t) const {
        return t >= 0.5f ? m_halfWidth * (1.f - std::sqrt(1.f - (t - 0.5f) * 2.f))
                         : m_halfWidth * (std::sqrt(2.f * t) - 1.f);
    }
};

} // namespace Velmix
