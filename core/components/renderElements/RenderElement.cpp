#include "core/components/renderElements/RenderElement.h"

#include "base/geometry/ColorSpaces.h"
#include "base/geometry/Rgb.h"
#include "base/xml/XmlWriterNode.h"

namespace Velmix {

const char16_t* const COMPONENT_NAMES[6] = {u"diffuse", u"translucency", u"reflect",
                                            u"refract", u"opacity",      u"volumetric"};

namespace Abstract {

namespace {

/// The factors with which materials scale albedos into the working space.
const Float4 REFLECTANCE_SCALE(1.0886915f, 0.97938466f, 0.7464757f, 1.f);

} // namespace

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
    return albedo / REFLECTANCE_SCALE;
}

} // namespace Abstract
} // namespace Velmix
