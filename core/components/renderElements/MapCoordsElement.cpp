#include "core/components/renderElements/MapCoordsElement.h"

#include "base/xml/XmlWriterNode.h"

namespace Velmix {

bool MapCoordsElement::writeXmlParams(IResourceManager&, XmlWriterNode& node) const {
    node.setValue(toString(m_channel));
    return true;
}

} // namespace Velmix
