#pragma once
// "NormalsDotProduct": the cosine between the camera ray and the shading normal; surfaces seen
// from behind their shading normal show red.

#include "core/components/renderElements/RenderElement.h"
#include "core/scene/ShadeContext.h"

namespace Velmix {

class DotProductElement final : public Abstract::RenderElement {
public:
    explicit DotProductElement(const String& instanceName)
        : RenderElement(FLAG_ANTIALIASED, instanceName, u"NormalsDotProduct") {}

    Float4 evalSample(const ShadeContext& context, const SampleComponents&) const override {
        if (context.primitive == nullptr) {
            return Float4();
        }
        const float c = -dot(context.rayDirection, context.shadingNormal);
        return c >= 0.f ? Float4(c) : Float4(-c, 0.f, 0.f, 0.f);
    }
};

} // namespace Velmix
