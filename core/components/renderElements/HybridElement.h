#pragma once
// "Hybrid": three denoiser features in one: the path's length to the first hit and beyond (in
// thousands), the mean reflection albedo at the first hit, and the mean of the colour the path
// recorded (or of the emission it saw).

#include "core/components/renderElements/RenderElement.h"

namespace Velmix {

class HybridElement : public Abstract::RenderElement {
public:
    explicit HybridElement(const String& instanceName)
        : RenderElement(FLAG_ANTIALIASED, instanceName, u"Hybrid") {}

    Float4 evalSample(const ShadeContext& context, const SampleComponents& components) const override;
};

} // namespace Velmix
