#include "core/components/renderElements/SourceColorElement.h"

#include "base/xml/XmlWriterNode.h"
#include "core/components/renderElements/LobeAlbedos.h"
#include "core/scene/ShadeContext.h"

namespace Velmix {

bool SourceColorElement::writeXmlParams(IResourceManager&, XmlWriterNode& node) const {
    node.setValue(COMPONENT_NAMES[m_component]);
    return true;
}

Float4 SourceColorElement::evalSample(const ShadeContext& context, const SampleComponents&) const {
    if (context.primitive == nullptr) {
        return Float4();
    }
    const Float4 value =
        m_component == 4 ? Float4(1.f) - context.transparency.asFloat4() : lobeAlbedo(context, m_component);
    return toSrgb(unscaled(value));
}

String SourceColorElement::getChannelName() const {
    return getInstanceName() + u"." + COMPONENT_NAMES[m_component];
}

} // namespace Velmix
