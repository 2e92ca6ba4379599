#pragma once
// Number texts of the render elements' XML.

#include "base/common/String.h"

#include <charconv>

namespace Velmix {

/// The shortest decimal text that reads back as the same float ("C" rules).
inline String floatText(float value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer) - 1, value);
    *result.ptr = 0;
    return String(buffer);
}

} // namespace Velmix
