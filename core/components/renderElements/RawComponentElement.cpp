#include "core/components/renderElements/RawComponentElement.h"

#include "base/xml/XmlWriterNode.h"
#include "core/components/renderElements/LobeAlbedos.h"
#include "core/components/renderElements/SampleComponents.h"

namespace Velmix {

bool RawComponentElement::writeXmlParams(IResourceManager&, XmlWriterNode& node) const {
    node.setValue(COMPONENT_NAMES[m_component]);
    return true;
}

Float4 RawComponentElement::evalSample(const ShadeContext& context, const SampleComponents& c) const {
    if (context.primitive == nullptr) {
        return Float4();
    }
    const Float4 light = c.indirect[m_component] + c.direct[m_component];
    const Float4 albedo = lobeAlbedo(context, m_component);
    // Channels whose albedo is below 1e-6 give 0 (the comparison also drops NaN albedos).
    const Float4 usable = greaterEqual(albedo, Float4(1e-6f));
    return toSrgb(select(usable, light / albedo, Float4()));
}

String RawComponentElement::getChannelName() const {
    return getInstanceName() + u"." + COMPONENT_NAMES[m_component];
}

} // namespace Velmix
