#pragma once
// "Denoised": a virtual element; the frame buffer shows the denoiser's result, which
// the render session copies into the element's own buffer.
// Never evaluated per sample.

#include "base/common/Exception.h"
#include "core/components/renderElements/RenderElement.h"

namespace Velmix {

class DenoisedElement final : public Abstract::RenderElement {
public:
    explicit DenoisedElement(const String& instanceName)
        : RenderElement(FLAG_VIRTUAL | FLAG_ANTIALIASED, instanceName, u"Denoised") {}

    Float4 evalSample(const ShadeContext&, const SampleComponents&) const override { VELMIX_STOP(); }
};

} // namespace Velmix
