#pragma once
// No reconstruction filter: samples spread uniformly over their own pixel; the width is unused.

#include "core/components/prefilters/ImagePreFilter.h"

namespace Velmix {

class NoImagePreFilter final : public Abstract::ImagePreFilter {
public:
    using ImagePreFilter::ImagePreFilter;

    Vector2 sampleOffset(const Vector2& u) const override { return Vector2(u.x - 0.5f, u.y - 0.5f); }
};

} // namespace Velmix
