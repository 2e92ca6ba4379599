#pragma once
// "SqrBeauty": the squared beauty of a sample (linear sRGB), the sample first scaled down to the
// clamp when its mean exceeds it; adaptivity measures variance with it.

#include "core/components/renderElements/RenderElement.h"

#include <limits>

namespace Velmix {

class SqrBeautyElement final : public Abstract::RenderElement {
public:
    SqrBeautyElement(const String& instanceName, float clamp)
        : RenderElement(FLAG_ANTIALIASED, instanceName, u"SqrBeauty"), m_clamp(clamp) {}

    Float4 evalSample(const ShadeContext& context, const SampleComponents& components) const override;

    float clamp() const { return m_clamp; }

private:
    float m_clamp;
};

} // namespace Velmix
