#pragma once
// Where a text of a given size goes relative to an anchor point, per axis: 0 ends at the anchor
// (left of it, or above it in top-down coordinates), 1 centres on it, 2 starts at it.

#include "base/geometry/Pixel.h"

#include <cstdint>

namespace Velmix {

struct TextAlign2 {
    enum Direction : int {
        HORIZONTAL = 0,
        VERTICAL = 1,
    };

    std::int32_t horizontal = 0;
    std::int32_t vertical = 0;

    constexpr TextAlign2() = default;
    constexpr TextAlign2(std::int32_t h, std::int32_t v) : horizontal(h), vertical(v) {}

    /// The chosen component becomes 2 minus itself (0 and 2 swap, 1 stays); another direction
    /// value changes nothing.
    constexpr void flip(Direction direction) {
        if (direction == HORIZONTAL) {
            horizontal = 2 - horizontal;
        } else if (direction == VERTICAL) {
            vertical = 2 - vertical;
        }
    }

    /// Offset from the anchor to the text's top-left corner.
    constexpr Pixel getOffset(const Pixel& size) const {
        return Pixel(axisOffset(horizontal, size.x), axisOffset(vertical, size.y));
    }

private:
    static constexpr std::int32_t axisOffset(std::int32_t align, std::int32_t extent) {
        if (align == 0) {
            return -extent;
        }
        if (align == 1) {
            return -(extent >> 1);
        }
        return 0;
    }
};

} // namespace Velmix
