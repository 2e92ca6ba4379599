#pragma once
// A display colour of three 8-bit channels (skin colours, window backgrounds); three bytes, no
// fourth.

#include <cstdint>

namespace Velmix {

struct RgbBytes {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    constexpr RgbBytes() = default;
    constexpr RgbBytes(std::uint8_t red, std::uint8_t green, std::uint8_t blue) : r(red), g(green), b(blue) {}

    friend constexpr bool operator==(const RgbBytes&, const RgbBytes&) = default;
};

static_assert(sizeof(RgbBytes) == 3);

} // namespace Velmix
