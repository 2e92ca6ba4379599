#pragma once
// "RawComponent": the light of one lobe group (direct + indirect) divided by its albedo, in
// linear sRGB; 0 without a surface. Colour-mapped. The channel is the instance name + "." + the
// component name.

#include "core/components/renderElements/RenderElement.h"

#include <cstdint>

namespace Velmix {

class RawComponentElement final : public Abstract::RenderElement {
public:
    /// component: 0 to 3; the factory refuses other values.
    RawComponentElement(const String& instanceName, std::uint8_t component)
        : RenderElement(FLAG_COLOR_MAPPED | FLAG_ANTIALIASED, instanceName, u"RawComponent"),
          m_component(component) {}

    bool writeXmlParams(IResourceManager& resources, XmlWriterNode& node) const override;
    Float4 evalSample(const ShadeContext& context, const SampleComponents& components) const override;
    String getChannelName() const override;

private:
    std::uint8_t m_component;
};

} // namespace Velmix
