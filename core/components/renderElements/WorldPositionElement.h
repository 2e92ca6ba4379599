#pragma once
// "WorldPosition": the world position of the first hit.

#include "core/components/renderElements/RenderElement.h"
#include "core/scene/ShadeContext.h"

namespace Velmix {

class WorldPositionElement final : public Abstract::RenderElement {
public:
    explicit WorldPositionElement(const String& instanceName)
        : RenderElement(FLAG_ANTIALIASED, instanceName, u"WorldPosition") {}

    Float4 evalSample(const ShadeContext& context, const SampleComponents&) const override {
        if (context.primitive == nullptr) {
            return Float4();
        }
        return context.position.asFloat4() & xyzMask();
    }
};

} // namespace Velmix
