/*
 * Orders names for the std::map tables by folding A to Z alone, so other letters keep their case
 * distinction and two names equal after folding count as one key.
 */
#include "standalone/parsers/NamedTables.h"

namespace Velmix {

namespace {

char16_t asciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

} // namespace

bool NameLess::operator()(const String& a, const String& b) const noexcept {
    const int n = a.length() < b.length() ? a.length() : b.length();
    for (int i = 0; i < n; ++i) {
        const char16_t x = asciiLower(a[i]);
        const char16_t y = asciiLower(b[i]);
        if (x != y) {
            return x < y;
        }
    }
    return a.length() < b.length();
}

} // namespace Velmix
