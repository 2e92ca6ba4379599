#pragma once
// End-of-line marker: writing an Eol to a text output writes count line feeds.

namespace Velmix {

struct Eol {
    int count = 1;
};

inline constexpr Eol EOL{1};

} // namespace Velmix
