#pragma once
// "RenderStamp": a virtual element; the frame buffer shows the render-stamp canvas alone.
// Never evaluated per sample.

#include "base/common/Exception.h"
#include "core/components/renderElements/RenderElement.h"

namespace Velmix {

class RenderStampElement final : public Abstract::RenderElement {
public:
    explicit RenderStampElement(const String& instanceName)
        : RenderElement(FLAG_VIRTUAL | FLAG_ANTIALIASED, instanceName, u"RenderStamp") {}

    Float4 evalSample(const ShadeContext&, const SampleComponents&) const override { VELMIX_STOP(); }
};

} // namespace Velmix
