#pragma once
// "SamplingFocus": a virtual element that shows the beauty's sample weight of each pixel times a
// factor, divided by the passes + 1 when perPass is set (where adaptive sampling spent its
// samples). Never evaluated per sample.

#include "base/common/Exception.h"
#include "core/components/renderElements/RenderElement.h"

namespace Velmix {

class SamplingFocusElement final : public Abstract::RenderElement {
public:
    SamplingFocusElement(const String& instanceName, bool perPass, float scale)
        : RenderElement(FLAG_VIRTUAL | FLAG_ANTIALIASED, instanceName, u"SamplingFocus"), m_scale(scale),
          m_perPass(perPass) {}

    Float4 evalSample(const ShadeContext&, const SampleComponents&) const override { VELMIX_STOP(); }

    float scale() const { return m_scale; }
    bool perPass() const { return m_perPass; }

private:
    float m_scale;
    bool m_perPass;
};

} // namespace Velmix
