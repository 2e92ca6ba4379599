#pragma once
// Box filter: samples spread uniformly over a square of the filter's width.

#include "core/components/prefilters/ImagePreFilter.h"

namespace Velmix {

class BoxImagePreFilter final : public Abstract::ImagePreFilter {
public:
    using ImagePreFilter::ImagePreFilter;

    Vector2 sampleOffset(const Vector2& u) const override {
        const float w = 2.f * m_halfWidth;
        return Vector2((u.x - 0.5f) * w, (u.y - 0.5f) * w);
    }
};

} // namespace Velmix
