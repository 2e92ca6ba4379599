#pragma once
// "Alpha": the sample's coverage, 1 - transparency, in all four channels.

#include "core/components/renderElements/RenderElement.h"
#include "core/components/renderElements/SampleComponents.h"

namespace Velmix {

class AlphaElement final : public Abstract::RenderElement {
public:
    explicit AlphaElement(const String& instanceName)
        : RenderElement(FLAG_ANTIALIASED, instanceName, u"Alpha") {}

    Float4 evalSample(const ShadeContext&, const SampleComponents& c) const override {
        return Float4(1.f - c.transparency);
    }
};

} // namespace Velmix
