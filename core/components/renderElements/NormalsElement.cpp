#include "core/components/renderElements/NormalsElement.h"

#include "base/xml/XmlWriterNode.h"

namespace Velmix {

bool NormalsElement::writeXmlParams(IResourceManager&, XmlWriterNode& node) const {
    node.setValue(m_shadingNormals ? u"shading" : u"geometry");
    return true;
}

} // namespace Velmix
