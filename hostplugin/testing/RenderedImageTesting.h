#pragma once
// Test helper: measures of the images the host scenes of the tests render.

#include "base/geometry/Rgb.h"
#include "base/image/Image.h"

namespace Velmix::Testing {

/// The mean of the stored red, green and blue over the rectangle [x0, x1) x [y0, y1) (EXR files
/// hold the colour premultiplied; the image gives it divided by alpha).
inline Rgb regionMean(const Image& image, int x0, int y0, int x1, int y1) {
    double sum[3] = {0, 0, 0};
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const Rgb c = image.getRgba(x, y);
            const float alpha = c.alpha() > 1e-6f ? c.alpha() : 1.f;
            sum[0] += c.r() * alpha;
            sum[1] += c.g() * alpha;
            sum[2] += c.b() * alpha;
        }
    }
    const double n = double((x1 - x0) * (y1 - y0));
    return Rgb(float(sum[0] / n), float(sum[1] / n), float(sum[2] / n));
}

} // namespace Velmix::Testing
