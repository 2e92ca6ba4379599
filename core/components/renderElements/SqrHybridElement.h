#pragma once
// "SqrHybrid": the Hybrid value squared (its class name stays "Hybrid").

#include "core/components/renderElements/HybridElement.h"

namespace Velmix {

class SqrHybridElement final : public HybridElement {
public:
    explicit SqrHybridElement(const String& instanceName) : HybridElement(instanceName) {}

    Float4 evalSample(const ShadeContext& context, const SampleComponents& components) const override {
        const Float4 v = HybridElement::evalSample(context, components);
        return v * v;
    }
};

} // namespace Velmix
