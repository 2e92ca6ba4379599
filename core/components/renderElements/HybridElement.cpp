#include "core/components/renderElements/HybridElement.h"

#include "core/components/renderElements/SampleComponents.h"
#include "core/scene/ShadeContext.h"

namespace Velmix {

Float4 HybridElement::evalSample(const ShadeContext& context, const SampleComponents& c) const {
    float a = 0.f;
    float b = 0.f;
    if (context.primitive != nullptr) {
        const Dir toHit = Pos(context.position.asFloat4() & xyzMask()) - context.rayOrigin;
        a = (toHit.length() + c.pathLength) * 0.001f;
        b = mean(toSrgb(unscaled(context.bsdfState.reflection.asFloat4())));
    }
    const Float4 h = mean(c.hybridColor) > 0.001f ? c.hybridColor : c.emission + c.emission2;
    return Float4(a, b, mean(toSrgb(h)), 0.f);
}

} // namespace Velmix
