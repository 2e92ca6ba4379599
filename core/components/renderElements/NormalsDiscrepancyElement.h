#pragma once
// "NormalsDiscrepancy": 1 - (geometric normal . shading normal) of the first surface.

#include "core/components/renderElements/RenderElement.h"
#include "core/scene/ShadeContext.h"

namespace Velmix {

class NormalsDiscrepancyElement final : public Abstract::RenderElement {
public:
    explicit NormalsDiscrepancyElement(const String& instanceName)
        : RenderElement(FLAG_ANTIALIASED, instanceName, u"NormalsDiscrepancy") {}

    Float4 evalSample(const ShadeContext& context, const SampleComponents&) const override {
        if (context.primitive == nullptr) {
            return Float4();
        }
        return Float4(1.f - dot(context.geometricNormal, context.shadingNormal));
    }
};

} // namespace Velmix
