#include "core/components/renderElements/SqrBeautyElement.h"

#include "core/components/renderElements/SampleComponents.h"

namespace Velmix {

Float4 SqrBeautyElement::evalSample(const ShadeContext&, const SampleComponents& c) const {
    Float4 b = toSrgb(max(c.beauty(), Float4()));
    const float m = mean(b);
    if (m_clamp <= m) {
        b *= m_clamp / m;
    }
    return b * b;
}

} // namespace Velmix
