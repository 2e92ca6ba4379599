/*
 * Turns text into zero-free UTF-8 and compares and orders XML names with ASCII case folded and
 * other characters taken by value.
 */
#include "base/xml/XmlText.h"

#include <algorithm>

namespace Velmix::Detail {

namespace {
// Only single bytes from A to Z change; the bytes of multi-byte UTF-8 characters lie above 7F and
// pass untouched.
constexpr char foldByte(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
} // namespace

std::string xmlUtf8(const String& text) {
    std::string utf8 = text.toUtf8();
    utf8.resize(std::find(utf8.begin(), utf8.end(), '\0') - utf8.begin());
    return utf8;
}

bool xmlNamesEqual(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldByte(a[i]) != foldByte(b[i])) {
            return false;
        }
    }
    return true;
}

bool xmlNamesEqual(const String& a, const String& b) noexcept {
    if (a.length() != b.length()) {
        return false;
    }
    for (int i = 0; i < a.length(); ++i) {
        if (xmlFoldCase(a[i]) != xmlFoldCase(b[i])) {
            return false;
        }
    }
    return true;
}

// Two names are equivalent here exactly when xmlNamesEqual() holds, so a std::map ordered this way
// keeps one entry for Size and SIZE.
bool XmlNameLess::operator()(const String& a, const String& b) const noexcept {
    const int n = std::min(a.length(), b.length());
    for (int i = 0; i < n; ++i) {
        const char16_t x = xmlFoldCase(a[i]);
        const char16_t y = xmlFoldCase(b[i]);
        if (x != y) {
            return x < y;
        }
    }
    return a.length() < b.length();
}

} // namespace Velmix::Detail
