#include "core/components/renderElements/ComponentsElement.h"

#include "base/xml/XmlWriterNode.h"
#include "core/components/renderElements/SampleComponents.h"

namespace Velmix {

namespace {

Float4 weight(bool on) {
    return on ? Float4(1.f) : Float4(0.f);
}

bool allColourWeightsAtLeast(const Float4& w, float limit) {
    return w[0] >= limit && w[1] >= limit && w[2] >= limit;
}

bool anyColourWeightAbove(const Float4& w, float limit) {
    return w[0] > limit || w[1] > limit || w[2] > limit;
}

} // namespace

ComponentsElement::ComponentsElement(const String& instanceName,
                                     const bool (&switches)[RenderElementData::COMPONENT_SWITCH_COUNT])
    : RenderElement(FLAG_COLOR_MAPPED | FLAG_ANTIALIASED, instanceName, u"Components"),
      m_volumetricDirect(weight(switches[RenderElementData::VOLUMETRIC_DIRECT])),
      m_volumetricIndirect(weight(switches[RenderElementData::VOLUMETRIC_INDIRECT])),
      m_emission(switches[RenderElementData::EMISSION]) {
    for (int i = 0; i < 4; ++i) {
        m_direct[i] = weight(switches[RenderElementData::DIRECT_DIFFUSE + i]);
        m_indirect[i] = weight(switches[RenderElementData::INDIRECT_DIFFUSE + i]);
    }
}

bool ComponentsElement::writeXmlParams(IResourceManager&, XmlWriterNode& node) const {
    if (m_emission) {
        node.addChild(u"componentName", u"emission");
    }
    if (allColourWeightsAtLeast(m_volumetricDirect, 0.999999f)) {
        node.addChild(u"componentName", u"volumetricDirect");
    }
    if (allColourWeightsAtLeast(m_volumetricIndirect, 0.999999f)) {
        node.addChild(u"componentName", u"volumetricIndirect");
    }
    for (int i = 0; i < 4; ++i) {
        if (anyColourWeightAbove(m_direct[i], 0.f)) {
            node.addChild(u"componentName", String(COMPONENT_NAMES[i]) + u"Direct");
        }
        if (anyColourWeightAbove(m_indirect[i], 0.f)) {
            node.addChild(u"componentName", String(COMPONENT_NAMES[i]) + u"Indirect");
        }
    }
    return true;
}

Float4 ComponentsElement::evalSample(const ShadeContext&, const SampleComponents& c) const {
    Float4 sum;
    for (int i = 0; i < 4; ++i) {
        sum += m_direct[i] * c.direct[i] + m_indirect[i] * c.indirect[i];
    }
    sum += m_volumetricDirect * c.volumetricDirect + m_volumetricIndirect * c.volumetricIndirect;
    if (m_emission) {
        sum += c.emission + c.emission2;
    }
    return toSrgb(sum);
}

} // namespace Velmix
