#pragma once
// "Shadows": the sample's shadow component in linear sRGB. Colour-mapped.

#include "core/components/renderElements/RenderElement.h"
#include "core/components/renderElements/SampleComponents.h"

namespace Velmix {

class ShadowsElement final : public Abstract::RenderElement {
public:
    explicit ShadowsElement(const String& instanceName)
        : RenderElement(FLAG_COLOR_MAPPED | FLAG_ANTIALIASED, instanceName, u"Shadows") {}

    Float4 evalSample(const ShadeContext&, const SampleComponents& c) const override {
        return toSrgb(Float4(c.shadows[0], c.shadows[1], c.shadows[2], 0.f));
    }
};

} // namespace Velmix
