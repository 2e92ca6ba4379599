// Render elements of the scene file, one "renderElement" each, created by the core in file order:
//
//   <renderElement class="zDepth" instanceName="depth"><minimalT>1</minimalT><maximalT>50</maximalT>
//   <renderElement class="mapCoords" instanceName="uv">1</renderElement>
//   <renderElement class="components" instanceName="c"><componentName>diffuseDirect</componentName>
//   <renderElement class="sourceColor" instanceName="s">opacity</renderElement>   (also rawComponent)
//   <renderElement class="normals" instanceName="n">geometry</renderElement>
//   <renderElement class="id" instanceName="i">Instance</renderElement>
//   <renderElement class="texmap" instanceName="t">0.5<map class="reference">wood</map></renderElement>
//   Alpha, Shadows, Albedo, NormalsDotProduct, NormalsDiscrepancy, PrimitiveCoords, Velocity,
//   WorldPosition: no parameters.

#include "standalone/parsers/SceneParserXml.h"

#include "standalone/SceneJob.h"
#include "standalone/maps/ColorOrMapReader.h"
#include "standalone/maps/SolidMap.h"
#include "standalone/maps/ValueConversion.h"
#include "standalone/parsers/ParserState.h"

#include "core/api/ICore.h"
#include "core/api/IRenderElement.h"
#include "core/api/RenderElementData.h"

#include "base/xml/XmlReaderNode.h"
#include "base/xml/XmlValidator.h"

namespace Velmix {

namespace {

using F = XmlValidatorFlags;

/// The component names of sourceColor and rawComponent, in number order.
constexpr const char16_t* COMPONENTS[] = {u"diffuse", u"translucency", u"reflect", u"refract", u"opacity", u"volumetric"};
constexpr int OPACITY = 4;
constexpr int VOLUMETRIC = 5;

constexpr const char16_t* ID_SOURCES[] = {u"Primitive", u"GeometryGroup", u"Instance", u"Material", u"SourceNode"};

constexpr const char16_t* PLAIN_CLASSES[] = {u"Alpha",     u"Shadows",          u"Albedo",   u"NormalsDotProduct",
                                             u"NormalsDiscrepancy", u"PrimitiveCoords", u"Velocity", u"WorldPosition"};

template <std::size_t N>
int indexOf(const char16_t* const (&names)[N], const String& text) {
    for (std::size_t i = 0; i < N; ++i) {
        if (text.equalsIgnoreCase(names[i])) {
            return int(i);
        }
    }
    return -1;
}

String unknownComponent(const String& name) {
    return u"Unknown render element component: " + name;
}

void readComponents(const XmlValidator& validator, const XmlReaderNode& element, RenderElementData& data) {
    validator.validateChildren(element, {{u"componentName", 1, XmlValidator::UNLIMITED, F::LEAF | F::TEXT}});
    validator.validateNode(element, F::COMPOUND);
    for (const XmlReaderNode& child : element.getAllChildren(u"componentName")) {
        const String value = child.getValue().toLower();
        if (value == String(u"emission")) {
            data.components[RenderElementData::EMISSION] = true;
            continue;
        }
        bool indirect = false;
        String base;
        if (value.endsWith(u"indirect")) {
            indirect = true;
            base = value.substr(0, value.find(u"indirect"));
        } else if (value.endsWith(u"direct")) {
            base = value.substr(0, value.find(u"direct"));
        } else {
            validator.fail(child, unknownComponent(value));
        }
        const int component = indexOf(COMPONENTS, base);
        if (component < 0 || component == OPACITY) {
            validator.fail(child, unknownComponent(base));
        }
        if (component == VOLUMETRIC) {
            data.components[indirect ? RenderElementData::VOLUMETRIC_INDIRECT : RenderElementData::VOLUMETRIC_DIRECT] =
                true;
        } else {
            data.components[(indirect ? RenderElementData::INDIRECT_DIFFUSE : RenderElementData::DIRECT_DIFFUSE) +
                            component] = true;
        }
    }
}

} // namespace

void SceneParserXml::readRenderElement(const XmlValidator& validator, const XmlReaderNode& element) {
    RenderElementData data;
    if (!element.tryGetAttribute(u"class", data.typeName)) {
        validator.fail(element, u"Invalid class '' of a render element");
    }
    if (!element.tryGetAttribute(u"instanceName", data.instanceName)) {
        validator.fail(element, u"Render element instanceName not specified for element '" + data.typeName + u"'");
    }
    const String& className = data.typeName;
    const String text = element.getValue();

    if (className.equalsIgnoreCase(u"zDepth")) {
        validator.validateChildren(element, {{u"minimalT", 1, 1, F::LEAF | F::FLOAT},
                                             {u"maximalT", 1, 1, F::LEAF | F::FLOAT}});
        validator.validateNode(element, F::COMPOUND);
        fromString(element.getChild(u"minimalT")->getValue(), data.depthMin);
        fromString(element.getChild(u"maximalT")->getValue(), data.depthMax);
    } else if (className.equalsIgnoreCase(u"mapCoords")) {
        validator.validateNode(element, F::LEAF | F::UINT);
        fromString(text, data.mapChannel);
    } else if (className.equalsIgnoreCase(u"components")) {
        readComponents(validator, element, data);
    } else if (className.equalsIgnoreCase(u"sourceColor")) {
        validator.validateNode(element, F::LEAF | F::TEXT);
        const int component = indexOf(COMPONENTS, text);
        if (component < 0 || component == VOLUMETRIC) {
            validator.fail(element, unknownComponent(text));
        }
        data.sourceComponent = std::uint8_t(component);
    } else if (className.equalsIgnoreCase(u"rawComponent")) {
        validator.validateNode(element, F::LEAF | F::TEXT);
        const int component = indexOf(COMPONENTS, text);
        if (component < 0 || component == OPACITY || component == VOLUMETRIC) {
            validator.fail(element, unknownComponent(text));
        }
        data.rawComponent = std::uint8_t(component);
    } else if (className.equalsIgnoreCase(u"normals")) {
        validator.validateNode(element, F::LEAF | F::TEXT);
        if (text.equalsIgnoreCase(u"shading")) {
            data.shadingNormals = true;
        } else if (text.equalsIgnoreCase(u"geometry")) {
            data.shadingNormals = false;
        } else {
            validator.fail(element, u"Invalid normal render element type specification: '" + text +
                                        u"'. Must be either 'shading' or 'geometry'");
        }
    } else if (className.equalsIgnoreCase(u"id")) {
        validator.validateNode(element, F::LEAF | F::TEXT);
        const int source = indexOf(ID_SOURCES, text);
        if (source < 0) {
            validator.fail(element, u"Invalid id render element type specification: '" + text + u"'");
        }
        data.idMode = source;
    } else if (className.equalsIgnoreCase(u"texmap")) {
        ParserState state(KIND_MTL, path, logger, fileSystem);
        prepareMaterialState(state);
        const ColorOrMap content = parseColorOrMap(state, validator, element, SharedPtr<UvMapper>());
        data.map = content.hasMap() ? content.getMap()
                                    : SharedPtr<Abstract::Map>(makeShared<SolidMap>(content.getColor()));
    } else if (indexOf(PLAIN_CLASSES, className) < 0) {
        validator.fail(element, u"Unknown render element class: '" + className + u"'");
    }

    const SharedPtr<IRenderElement> created = job->core->createRenderElement(data);
    Array<SharedPtr<IRenderElement>>& list = job->renderElements;
    list.reallocate(list.size() + 1, true);
    list[list.size() - 1] = created;
}

} // namespace Velmix
