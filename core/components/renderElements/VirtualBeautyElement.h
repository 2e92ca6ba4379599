#pragma once
// "VirtualBeauty": a virtual, colour-mapped element that shows the beauty, blended with the
// denoised image by its own amount instead of the colour mapping's. Never evaluated per sample.

#include "base/common/Exception.h"
#include "core/components/renderElements/RenderElement.h"

namespace Velmix {

class VirtualBeautyElement final : public Abstract::RenderElement {
public:
    VirtualBeautyElement(const String& instanceName, float blendAmount)
        : RenderElement(FLAG_COLOR_MAPPED | FLAG_VIRTUAL | FLAG_ANTIALIASED, instanceName, u"VirtualBeauty"),
          m_blendAmount(blendAmount) {}

    Float4 evalSample(const ShadeContext&, const SampleComponents&) const override { VELMIX_STOP(); }

    float blendAmount() const { return m_blendAmount; }

private:
    float m_blendAmount;
};

} // namespace Velmix
