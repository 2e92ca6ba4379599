#include "core/components/frameBuffer/RenderStampText.h"

#include "base/widgets/FontRendererExperimental.h"

#include <algorithm>

namespace Velmix::RenderStampText {

namespace {

float colourMean(const Rgb& c) {
    return (c[0] + c[1] + c[2]) / 3.f;
}

} // namespace

FloatImage renderTextBitmap(Experimental::FontRenderer& renderer, const String& text, const Pixel& margin) {
    const Bitmap<float, 1> drawn = renderer.renderToBitmap(text, margin);
    if (drawn.isEmpty()) {
        return FloatImage();
    }
    FloatImage image(drawn.getWidth(), drawn.getHeight());
    // The drawn bitmap has its top row at y = 0; the result keeps its last row first.
    for (int row = 0; row < image.height; ++row) {
        for (int x = 0; x < image.width; ++x) {
            image.at(x, row) = drawn(x, image.height - 1 - row);
        }
    }
    return image;
}

void rasterize(Experimental::FontRenderer& renderer, FloatImage& canvas, const String& text, Pixel position,
               const Pixel& margin, int flags, const TextAlign2& align) {
    const FloatImage t = renderTextBitmap(renderer, text, margin);
    const Rgb& background = renderer.getBackgroundColor();
    if (flags & RESIZE) {
        canvas = FloatImage(t.width, t.height, colourMean(background));
    }
    position += align.getOffset(Pixel(t.width, t.height));
    if (!(flags & FROM_FIRST_ROW)) {
        position.y = canvas.height - t.height - position.y;
    }
    const int x0 = position.x;
    const int y0 = position.y;
    const int left = std::max(x0, 0);
    const int top = std::max(y0, 0);
    const int right = std::min(x0 + t.width, canvas.width);
    const int bottom = std::min(y0 + t.height, canvas.height);

    if (!(flags & RESIZE)) {
        const float a = background[3];
        const float b = colourMean(background);
        const int bx0 = (flags & FULL_WIDTH) ? 0 : left;
        const int bx1 = (flags & FULL_WIDTH) ? canvas.width : right;
        const int by0 = (flags & FULL_HEIGHT) ? 0 : top;
        const int by1 = (flags & FULL_HEIGHT) ? canvas.height : bottom;
        for (int y = by0; y < by1; ++y) {
            for (int x = bx0; x < bx1; ++x) {
                canvas.at(x, y) = (1.f - a) * canvas.at(x, y) + a * b;
            }
        }
    }

    const Rgb& ink = renderer.getTextColor();
    const float at = ink[3];
    for (int y = top; y < bottom; ++y) {
        const int row = (flags & FROM_FIRST_ROW) ? t.height - 1 - (y - y0) : y - y0;
        for (int x = left; x < right; ++x) {
            const float o = t.at(x - x0, row);
            const float texel = canvas.at(x, y);
            float sum = 0.f;
            for (int c = 0; c < 3; ++c) {
                sum += o * texel + (1.f - o) * (at * ink[c] + (1.f - at) * texel);
            }
            canvas.at(x, y) = sum / 3.f;
        }
    }
}

} // namespace Velmix::RenderStampText
