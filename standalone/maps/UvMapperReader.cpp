#include "standalone/maps/UvMapperReader.h"

#include "standalone/maps/EnumTables.h"
#include "standalone/maps/ValueConversion.h"

#include "base/xml/XmlReaderNode.h"
#include "base/xml/XmlValidator.h"

namespace Velmix {

namespace {

constexpr float DEGREES_TO_RADIANS = 0.017453292f;

using F = XmlValidatorFlags;

/// The child's value looked up in the table of E; fails on the child with message + the names.
template <typename E>
E readEnum(const XmlValidator& validator, const XmlReaderNode& child, const char16_t* message) {
    const int value = enumFromString<E>(child.getValue());
    if (value == ENUM_NO_MATCH) {
        validator.fail(child, String(message) + joinAllowedValues(enumNames<E>()));
    }
    return E(value);
}

} // namespace

AutoPtr<UvMapper> parseUvMapper(const XmlValidator& validator, const XmlReaderNode& node) {
    const Flags<F> leafText = F::LEAF | F::TEXT;
    validator.validateChildren(node, {
                                         {u"mode", 1, 1, leafText},
                                         {u"mapChannel", 0, 1, F::LEAF | F::UINT},
                                         {u"scale", 0, 1, F::LEAF | F::VEC3},
                                         {u"offset", 0, 1, F::LEAF | F::VEC3},
                                         {u"rotateZ", 0, 1, F::LEAF | F::FLOAT},
                                         {u"enviroRotate", 0, 1, F::LEAF | F::FLOAT},
                                         {u"enviroMode", 0, 1, leafText},
                                         {u"wrapModeU", 0, 1, leafText},
                                         {u"wrapModeV", 0, 1, leafText},
                                         {u"blur", 0, 1, F::LEAF | F::FLOAT},
                                         {u"useRealWorldScale", 0, 1, F::LEAF | F::BOOL},
                                     });
    validator.validateNode(node, F::NO_ATTRIBUTES);

    AutoPtr<UvMapper> mapper(new UvMapper());
    mapper->mode = readEnum<UvMapper::MappingMode>(validator, *node.getChild(u"mode"),
                                                   u"Unknown mapping mode. Allowed values are: ");
    if (const XmlReaderNode* child = node.getChild(u"wrapModeU")) {
        mapper->wrapModeU = readEnum<UvMapper::WrapMode>(validator, *child, u"Unknown U wrap mode. Allowed values are: ");
    }
    if (const XmlReaderNode* child = node.getChild(u"wrapModeV")) {
        mapper->wrapModeV = readEnum<UvMapper::WrapMode>(validator, *child, u"Unknown V wrap mode. Allowed values are: ");
    }
    if (const XmlReaderNode* child = node.getChild(u"enviroMode")) {
        mapper->enviroMode = readEnum<UvMapper::EnviroMode>(validator, *child,
                                                            u"Unknown enviro mapping mode. Allowed values are: ");
    }
    readChild(node, u"enviroRotate", mapper->enviroRotate);
    mapper->enviroRotate *= DEGREES_TO_RADIANS;
    readChild(node, u"blur", mapper->blur);
    readChild(node, u"mapChannel", mapper->mapChannel);
    Dir offset(0.f, 0.f, 0.f);
    readChild(node, u"offset", offset);
    float rotation = 0.f;
    readChild(node, u"rotateZ", rotation);
    Dir scale(1.f, 1.f, 1.f);
    readChild(node, u"scale", scale);
    bool realWorldScale = false;
    readChild(node, u"useRealWorldScale", realWorldScale);
    mapper->tm = UvMapper::compute3zuRevTransform(scale, offset, rotation * DEGREES_TO_RADIANS, mapper->wrapModeU,
                                                  mapper->wrapModeV, realWorldScale);
    return mapper;
}

SharedPtr<UvMapper> makeDefaultUvMapper() {
    return makeShared<UvMapper>();
}

} // namespace Velmix
