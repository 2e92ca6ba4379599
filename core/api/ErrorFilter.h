#pragma once
// Which messages hosts show in the error window: two one-byte flags, exchanged as one 16-bit
// value. Both are set when the library is loaded.

#include <cstdint>

namespace Velmix {

struct ErrorFilter {
    std::uint8_t showErrors = 1;
    std::uint8_t showWarnings = 1;

    /// showErrors in the low byte, showWarnings in the high byte.
    constexpr std::uint16_t toValue() const noexcept { return std::uint16_t(showErrors | (showWarnings << 8)); }
    static constexpr ErrorFilter fromValue(std::uint16_t value) noexcept {
        return ErrorFilter{std::uint8_t(value & 0xff), std::uint8_t(value >> 8)};
    }
    constexpr bool operator==(const ErrorFilter& other) const noexcept = default;
};

static_assert(sizeof(ErrorFilter) == 2);

} // namespace Velmix
