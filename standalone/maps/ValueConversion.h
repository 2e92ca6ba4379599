#pragma once
// Numbers in the standalone's XML inputs: formatted stream extraction in the classic "C" locale,
// whatever the process locale. Leading white space is skipped and reading stops at the first
// character that cannot continue a number, so "1.5abc" reads 1.5; an empty text fails. The
// three-number forms read three numbers in a row and fail when fewer come. On failure the output
// may already hold the numbers read before the failing one.

#include "base/common/String.h"
#include "base/geometry/AffineTm.h"
#include "base/geometry/Dir.h"
#include "base/geometry/Pos.h"
#include "base/geometry/Rgb.h"
#include "base/xml/XmlReaderNode.h"

namespace Velmix {

/// True when the text reads as the value.
template <typename T>
bool fromString(const String& text, T& value) = delete;

/// "true"/"1" and "false"/"0", ASCII letter case and blanks around ignored; any other text fails
/// and leaves value unchanged.
template <>
bool fromString<bool>(const String& text, bool& value);
template <>
bool fromString<int>(const String& text, int& value);
template <>
bool fromString<float>(const String& text, float& value);
/// x, y, z.
template <>
bool fromString<Dir>(const String& text, Dir& value);
/// x, y, z.
template <>
bool fromString<Pos>(const String& text, Pos& value);
/// r, g, b.
template <>
bool fromString<Rgb>(const String& text, Rgb& value);
/// Twelve numbers, the three rows of a 3 x 4 affine matrix one after another (translation in the
/// fourth column).
template <>
bool fromString<AffineTm>(const String& text, AffineTm& value);

/// The text of parent's child called name read as the value (fromString); false and the value
/// untouched when there is no such child.
template <typename T>
bool readChild(const XmlReaderNode& parent, const char16_t* name, T& value) {
    const XmlReaderNode* child = parent.getChild(name);
    return child != nullptr && fromString(child->getValue(), value);
}

} // namespace Velmix
