#pragma once
// "NormalMap": the shading normal in the tangent frame of the base (unperturbed) normal,
// remapped to [0, 1] as a tangent-space normal map; (0.5, 0.5, 1) where nothing is perturbed
// and where the camera ray hits nothing.

#include "core/components/renderElements/RenderElement.h"

namespace Velmix {

class NormalMapElement final : public Abstract::RenderElement {
public:
    explicit NormalMapElement(const String& instanceName)
        : RenderElement(FLAG_ANTIALIASED, instanceName, u"NormalMap") {}

    Float4 evalSample(const ShadeContext& context, const SampleComponents& components) const override;
};

} // namespace Velmix
