#include "core/common/RenderRegion.h"

#include <algorithm>

namespace Velmix {

Pixel imageResolution(int width, int height) {
    return Pixel(std::max(width, 0), std::max(height, 0));
}

void renderRegion(Pixel size, int startX, int startY, int endX, int endY, Pixel (&region)[2]) {
    const auto axis = [](int start, int end, int extent, std::int32_t& outStart, std::int32_t& outEnd) {
        outStart = std::clamp(start, 0, extent);
        outEnd = std::clamp(end == 0 ? extent : end, outStart, extent);
    };
    axis(startX, endX, size.x, region[0].x, region[1].x);
    axis(startY, endY, size.y, region[0].y, region[1].y);
}

} // namespace Velmix
