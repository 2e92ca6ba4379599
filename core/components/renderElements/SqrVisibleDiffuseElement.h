#pragma once
// "SqrVisibleDiffuse": the VisibleDiffuse value squared (its class name stays "VisibleDiffuse").

#include "core/components/renderElements/VisibleDiffuseElement.h"

namespace Velmix {

class SqrVisibleDiffuseElement final : public VisibleDiffuseElement {
public:
    explicit SqrVisibleDiffuseElement(const String& instanceName) : VisibleDiffuseElement(instanceName) {}

    Float4 evalSample(const ShadeContext& context, const SampleComponents& components) const override {
        const Float4 v = VisibleDiffuseElement::evalSample(context, components);
        return v * v;
    }
};

} // namespace Velmix
