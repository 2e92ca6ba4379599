#pragma once
// "VisibleDiffuse": the diffuse albedo seen by the sample, directly at the first hit and through
// reflection and refraction; a feature of the denoiser.

#include "core/components/renderElements/RenderElement.h"

namespace Velmix {

class VisibleDiffuseElement : public Abstract::RenderElement {
public:
    explicit VisibleDiffuseElement(const String& instanceName)
        : RenderElement(FLAG_ANTIALIASED, instanceName, u"VisibleDiffuse") {}

    Float4 evalSample(const ShadeContext& context, const SampleComponents& components) const override;
};

} // namespace Velmix
