#pragma once
// "VisibleNormals": the first hit's shading normal, not remapped; a feature of the denoiser.

#include "core/components/renderElements/RenderElement.h"
#include "core/scene/ShadeContext.h"

namespace Velmix {

class VisibleNormalsElement : public Abstract::RenderElement {
public:
    explicit VisibleNormalsElement(const String& instanceName)
        : RenderElement(FLAG_ANTIALIASED, instanceName, u"VisibleNormals") {}

    Float4 evalSample(const ShadeContext& context, const SampleComponents&) const override {
        if (context.primitive == nullptr) {
            return Float4();
        }
        return context.shadingNormal.asFloat4() & xyzMask();
    }
};

} // namespace Velmix
