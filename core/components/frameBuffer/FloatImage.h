#pragma once
// A grey float image stored row after row (texel (x, row) at row x width + x). Which end row 0
// is (top or bottom) is stated where an image is made.

#include "base/geometry/Pixel.h"

#include <cstdint>
#include <vector>

namespace Velmix {

struct FloatImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<float> texels;

    FloatImage() = default;
    FloatImage(int w, int h, float value = 0.f)
        : width(w > 0 ? w : 0), height(h > 0 ? h : 0),
          texels(std::size_t(width) * std::size_t(height), value) {}

    bool isEmpty() const { return texels.empty(); }
    float& at(int x, int row) { return texels[std::size_t(row) * std::size_t(width) + std::size_t(x)]; }
    float at(int x, int row) const { return texels[std::size_t(row) * std::size_t(width) + std::size_t(x)]; }
};

} // namespace Velmix
