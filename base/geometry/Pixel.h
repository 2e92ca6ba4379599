#pragma once
// An integer pixel position, or a size in pixels (x the width, y the height).

#include <cstdint>

namespace Velmix {

struct Pixel {
    std::int32_t x = 0;
    std::int32_t y = 0;

    constexpr Pixel() = default;
    constexpr Pixel(std::int32_t px, std::int32_t py) : x(px), y(py) {}

    /// (0, 0), exported by the base library.
    static const Pixel ZERO;

    constexpr Pixel& operator+=(const Pixel& o) { x += o.x; y += o.y; return *this; }
    constexpr Pixel& operator-=(const Pixel& o) { x -= o.x; y -= o.y; return *this; }
    friend constexpr Pixel operator+(Pixel a, const Pixel& b) { return a += b; }
    friend constexpr Pixel operator-(Pixel a, const Pixel& b) { return a -= b; }
    friend constexpr Pixel operator*(const Pixel& a, std::int32_t s) { return Pixel(a.x * s, a.y * s); }
    friend constexpr bool operator==(const Pixel&, const Pixel&) = default;
};

static_assert(sizeof(Pixel) == 8);

} // namespace Velmix
