#pragma once
// Text helpers shared by the XML reader, writer and validator. The XML classes keep their text
// as UTF-8 for the parser (whose 8-bit form decodes numeric character references to UTF-8 and
// never mistakes a non-ASCII character for markup) and hand out String (UTF-16).

#include "base/common/String.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace Velmix::Detail {

/// UTF-8 form of the text up to its first zero unit (the length a zero-terminated text measures).
std::string xmlUtf8(const String& text);

/// ASCII letters folded to lower case; every other unit stays. The one case rule of XML names.
constexpr char16_t xmlFoldCase(char16_t c) noexcept {
    return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c;
}

/// Whether two UTF-8 names are equal with ASCII letters compared without regard to case; on UTF-8
/// this equals comparing the UTF-16 forms unit by unit after xmlFoldCase.
bool xmlNamesEqual(std::string_view a, std::string_view b) noexcept;

/// Whether two names are equal unit by unit after xmlFoldCase.
bool xmlNamesEqual(const String& a, const String& b) noexcept;

/// Order of names unit by unit after xmlFoldCase, as unsigned 16-bit values; a prefix comes first.
struct XmlNameLess {
    bool operator()(const String& a, const String& b) const noexcept;
};

} // namespace Velmix::Detail
