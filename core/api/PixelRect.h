#pragma once
// A rectangle of frame-buffer pixels: x0, y0 inclusive, x1, y1 exclusive, rows counted from the
// bottom of the image. Where an operation says so, a rectangle of zero area means the whole
// frame.

#include <cstdint>

namespace Velmix {

struct PixelRect {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;

    constexpr PixelRect() = default;
    constexpr PixelRect(std::int32_t left, std::int32_t bottom, std::int32_t right, std::int32_t top)
        : x0(left), y0(bottom), x1(right), y1(top) {}

    constexpr std::int32_t width() const { return x1 - x0; }
    constexpr std::int32_t height() const { return y1 - y0; }
    /// x1 - x0 or y1 - y0 is zero.
    constexpr bool hasZeroArea() const { return x1 == x0 || y1 == y0; }

    friend constexpr bool operator==(const PixelRect&, const PixelRect&) = default;
};

} // namespace Velmix
