#include "core/components/renderElements/RenderElement.h"

#include "base/geometry/ColorSpaces.h"
#include "base/geometry/Rgb.h"
#include "base/xml/XmlWriterNode.h"

namespace Velmix {

const char16_t* const COMPONENT_NAMES[6] = {u"diffuse", u"translucency", u"reflect",
                                            u"refract", u"opacity",      u"volumetric"};

namespace Abstract {

bool RenderElement::writeXmlParams(IResourceManager&, XmlWriterNode&) const {
    return true;
}

bool RenderElement::exportXml(IResourceManager& resources, String& xml) const {
    XmlWriterNode node(u"renderElement", String());
    if (!writeXmlParams(resources, node)) {
        return false;
    }
    node.addAttribute(u"class", m_className);
    node.addAttribute(u"instanceName", m_instanceName);
    xml = node.toString(false);
    return true;
}

Float4 RenderElement::toSrgb(const Float4& wide) {
    return (linWideRGB2linRGBMatrix * Rgb(wide)).asFloat4() & xyzMask();
}

Float4 RenderElement::unscaled(const Float4& albedo) {
    // Materials scale albedos into the working space by the white scale; alpha stays.
    const Rgb& scale = linRGB2linWideRGBWhiteScale();
    return albedo / Float4(scale.r(), scale.g(), scale.b(), 1.f);
}

} // namespace Abstract
} // namespace Velmix
