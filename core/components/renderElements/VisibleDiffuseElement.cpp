#include "core/components/renderElements/VisibleDiffuseElement.h"

#include "core/components/renderElements/SampleComponents.h"
#include "core/scene/ShadeContext.h"

namespace Velmix {

Float4 VisibleDiffuseElement::evalSample(const ShadeContext& context, const SampleComponents& c) const {
    Float4 albedo = c.visibleDiffuse;
    if (context.primitive != nullptr) {
        albedo += context.bsdfState.diffuse.asFloat4();
    }
    return toSrgb(unscaled(albedo));
}

} // namespace Velmix
