#pragma once
// "SqrVisibleNormals": the VisibleNormals value squared (its class name stays "VisibleNormals").

#include "core/components/renderElements/VisibleNormalsElement.h"

namespace Velmix {

class SqrVisibleNormalsElement final : public VisibleNormalsElement {
public:
    explicit SqrVisibleNormalsElement(const String& instanceName) : VisibleNormalsElement(instanceName) {}

    Float4 evalSample(const ShadeContext& context, const SampleComponents& components) const override {
        const Float4 v = VisibleNormalsElement::evalSample(context, components);
        return v * v;
    }
};

} // namespace Velmix
