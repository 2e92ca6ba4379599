#pragma once
// "SourceColor": the albedo of one lobe group of the first surface (component 0 to 3), or its
// opacity (component 4), unscaled and in linear sRGB; 0 without a surface. The channel is the
// instance name + "." + the component name.

#include "core/components/renderElements/RenderElement.h"

#include <cstdint>

namespace Velmix {

class SourceColorElement final : public Abstract::RenderElement {
public:
    /// component: 0 to 4; the factory refuses other values.
    SourceColorElement(const String& instanceName, std::uint8_t component)
        : RenderElement(FLAG_ANTIALIASED, instanceName, u"SourceColor"), m_component(component) {}

    bool writeXmlParams(IResourceManager& resources, XmlWriterNode& node) const override;
    Float4 evalSample(const ShadeContext& context, const SampleComponents& components) const override;
    String getChannelName() const override;

private:
    std::uint8_t m_component;
};

} // namespace Velmix
