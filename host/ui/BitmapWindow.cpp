#include "host/ui/BitmapWindow.h"

#include <algorithm>
#include <cmath>

namespace Velmix::Host {
CropRect CropOfDrag(int x0, int y0, int x1, int y1, int width, int height) {
    if (width <= 0 || height <= 0) {
        return CropRect();
    }
    const int left = std::clamp(std::min(x0, x1), 0, width);
    const int right = std::clamp(std::max(x0, x1), 0, width);
    const int top = std::clamp(std::min(y0, y1), 0, height);
    const int bottom = std::clamp(std::max(y0, y1), 0, height);
    CropRect crop;
    crop.u = float(left) / float(width);
    crop.w = float(right - left) / float(width);
    crop.h = float(bottom - top) / float(height);
    crop.v = float(top) / float(height);
    return crop;
}

PixelRect PixelsOfCrop(const CropRect& crop, int width, int height) {
    const auto fraction = [](float f) { return std::isfinite(f) ? std::clamp(f, 0.f, 1.f) : 0.f; };
    const float u = fraction(crop.u);
    const float v = fraction(crop.v);
    const float w = std::min(fraction(crop.w), 1.f - u);
    const float h = std::min(fraction(crop.h), 1.f - v);
    PixelRect r;
    r.x = int(std::lround(u * float(width)));
    r.w = int(std::lround(w * float(width)));
    r.h = int(std::lround(h * float(height)));
    r.y = int(std::lround(v * float(height)));
    return r;
}

} // namespace Velmix::Host
