#pragma once
// "PrimitiveCoords": the barycentric coordinates (u, v, 1 - u - v) of the first hit.

#include "core/components/renderElements/RenderElement.h"
#include "core/scene/ShadeContext.h"

namespace Velmix {

class PrimitiveCoordinatesElement final : public Abstract::RenderElement {
public:
    explicit PrimitiveCoordinatesElement(const String& instanceName)
        : RenderElement(FLAG_ANTIALIASED, instanceName, u"PrimitiveCoords") {}

    Float4 evalSample(const ShadeContext& context, const SampleComponents&) const override {
        if (context.primitive == nullptr) {
            return Float4();
        }
        return context.getBarycentrics() & xyzMask();
    }
};

} // namespace Velmix
