#pragma once
// "Albedo": the mean of the first surface's summed lobe albedos as grey, turning red as the
// surface's total albedo rises from 0.85 to 1 (a check for materials that reflect too much).

#include "core/components/renderElements/RenderElement.h"

namespace Velmix {

class AlbedoElement final : public Abstract::RenderElement {
public:
    explicit AlbedoElement(const String& instanceName)
        : RenderElement(FLAG_ANTIALIASED, instanceName, u"Albedo") {}

    Float4 evalSample(const ShadeContext& context, const SampleComponents& components) const override;
};

} // namespace Velmix
