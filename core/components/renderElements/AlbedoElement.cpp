#include "core/components/renderElements/AlbedoElement.h"

#include "core/components/renderElements/LobeAlbedos.h"

#include <algorithm>

namespace Velmix {

Float4 AlbedoElement::evalSample(const ShadeContext& context, const SampleComponents&) const {
    if (context.primitive == nullptr) {
        return Float4();
    }
    Float4 sum;
    for (int k = 0; k < 4; ++k) {
        sum += lobeAlbedo(context, k);
    }
    const float m = mean(sum);
    const float f = std::min(1.f, 1.f - (totalAlbedo(context) - 0.85f) * 6.666668f);
    return Float4(m, m * f, m * f, 0.f);
}

} // namespace Velmix
