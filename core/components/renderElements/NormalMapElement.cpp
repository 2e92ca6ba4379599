#include "core/components/renderElements/NormalMapElement.h"

#include "core/scene/ShadeContext.h"

#include <cmath>

namespace Velmix {

Float4 NormalMapElement::evalSample(const ShadeContext& context, const SampleComponents&) const {
    if (context.primitive == nullptr) {
        return Float4(0.5f, 0.5f, 1.f, 0.f);
    }
    const Dir nb(context.smoothNormal.asFloat4() & xyzMask());
    const Dir ns(context.shadingNormal.asFloat4() & xyzMask());
    const Dir a = std::fabs(nb.z()) > 0.999f ? Dir(1.f, 0.f, 0.f) : Dir(0.f, 0.f, 1.f);
    const Dir t = normalize(cross(nb, a));
    const Dir b = normalize(cross(t, nb));
    return Float4(0.5f * dot(ns, b) + 0.5f, 0.5f * dot(ns, t) + 0.5f, 0.5f * dot(ns, nb) + 0.5f, 0.5f);
}

} // namespace Velmix
