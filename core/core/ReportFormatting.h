#pragma once
// Small formatting helpers of the scene report and the XML exports: the text of a value as a
// default output stream writes it, and adding such a value to an XML element as an attribute or
// a child. Numbers follow "C" rules; vectors are their first three components separated by one
// blank, and a pair is its two parts separated by one blank.

#include "base/common/String.h"
#include "base/geometry/Float4.h"
#include "base/xml/XmlWriterNode.h"

#include <type_traits>
#include <utility>

namespace Velmix {

class XmlReaderNode;

namespace Detail {
template <typename T, typename = void>
struct HasAsFloat4 : std::false_type {};
template <typename T>
struct HasAsFloat4<T, std::void_t<decltype(std::declval<const T&>().asFloat4())>> : std::true_type {};
} // namespace Detail

inline String reportText(const Float4& value) {
    return toString(value[0]) + u" " + toString(value[1]) + u" " + toString(value[2]);
}

template <typename A, typename B>
String reportText(const std::pair<A, B>& value);

template <typename T>
String reportText(const T& value) {
    if constexpr (Detail::HasAsFloat4<T>::value) {
        return reportText(value.asFloat4());
    } else {
        return toString(value);
    }
}

template <typename A, typename B>
String reportText(const std::pair<A, B>& value) {
    return reportText(value.first) + u" " + reportText(value.second);
}

/// Adds the attribute name with the value's text; returns the node.
template <typename T>
XmlWriterNode& addXmlAttribute(XmlWriterNode& node, const String& name, const T& value) {
    return node.addAttribute(name, reportText(value));
}

/// Adds a child element name holding the value's text; returns the new child.
template <typename T>
XmlWriterNode& addXmlChild(XmlWriterNode& node, const String& name, const T& value) {
    return node.addChild(name, reportText(value));
}

/// Appends every child element of from, with its whole subtree, to to, in document order.
void copyChildren(const XmlReaderNode& from, XmlWriterNode& to);

} // namespace Velmix
