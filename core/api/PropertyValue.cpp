#include "core/api/PropertyValue.h"

#include "base/common/Exception.h"

#include <ostream>

namespace Velmix {

String propertyTypeName(int type) {
    switch (type) {
    case PropertyValue::INT:
        return u"int";
    case PropertyValue::FLOAT:
        return u"float";
    case PropertyValue::BOOL:
        return u"bool";
    case PropertyValue::VEC3:
        return u"vec3";
    case PropertyValue::STRING:
        return u"str";
    default:
        return u"[ERROR]";
    }
}

void PropertyValue::checkType(int expected) const {
    if (m_type != expected) {
        throw Exception("Setting value type mismatch: expected " + propertyTypeName(expected) + u", got " +
                        propertyTypeName(m_type));
    }
}

int PropertyValue::getInt() const {
    checkType(INT);
    return m_scalar.i;
}

float PropertyValue::getFloat() const {
    checkType(FLOAT);
    return m_scalar.f;
}

bool PropertyValue::getBool() const {
    checkType(BOOL);
    return (m_scalar.i & 0xff) != 0;
}

Float4 PropertyValue::getVector() const {
    checkType(VEC3);
    return m_vector;
}

String PropertyValue::getString() const {
    checkType(STRING);
    return m_text;
}

bool PropertyValue::operator==(const PropertyValue& other) const {
    if (m_type != other.m_type) {
        return false;
    }
    switch (m_type) {
    case INT:
        return m_scalar.i == other.m_scalar.i;
    case FLOAT:
        return m_scalar.f == other.m_scalar.f;
    case BOOL:
        return ((m_scalar.i & 0xff) != 0) == ((other.m_scalar.i & 0xff) != 0);
    case VEC3:
        return m_vector[0] == other.m_vector[0] && m_vector[1] == other.m_vector[1] &&
               m_vector[2] == other.m_vector[2];
    case STRING:
        return m_text == other.m_text;
    default:
        return true;
    }
}

void PrintTo(const PropertyValue& value, std::ostream* out) {
    switch (value.getType()) {
    case PropertyValue::INT:
        *out << "int " << value.getInt();
        break;
    case PropertyValue::FLOAT:
        *out << "float " << value.getFloat();
        break;
    case PropertyValue::BOOL:
        *out << "bool " << (value.getBool() ? "true" : "false");
        break;
    case PropertyValue::VEC3: {
        const Float4 v = value.getVector();
        *out << "vec3 (" << v[0] << ", " << v[1] << ", " << v[2] << ")";
        break;
    }
    case PropertyValue::STRING:
        *out << "str \"" << value.getString().toUtf8() << "\"";
        break;
    default:
        *out << "no value (" << value.getType() << ")";
        break;
    }
}

} // namespace Velmix
