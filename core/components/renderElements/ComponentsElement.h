#pragma once
// "Components": the sum of the lighting components the host selected (direct and indirect per
// lobe group, the two volumetric parts, emission), in linear sRGB. Colour-mapped.

#include "core/api/RenderElementData.h"
#include "core/components/renderElements/RenderElement.h"

namespace Velmix {

class ComponentsElement final : public Abstract::RenderElement {
public:
    /// switches: the eleven Components switches of RenderElementData.
    ComponentsElement(const String& instanceName,
                      const bool (&switches)[RenderElementData::COMPONENT_SWITCH_COUNT]);

    bool writeXmlParams(IResourceManager& resources, XmlWriterNode& node) const override;
    Float4 evalSample(const ShadeContext& context, const SampleComponents& components) const override;

private:
    /// (1, 1, 1, 1) when selected, else 0; index = component index.
    Float4 m_direct[4];
    Float4 m_indirect[4];
    Float4 m_volumetricDirect;
    Float4 m_volumetricIndirect;
    bool m_emission;
};

} // namespace Velmix
