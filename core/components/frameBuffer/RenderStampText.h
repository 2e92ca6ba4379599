#pragma once
// Text rasterised into grey float canvases for the render stamp (and captions of the
// frame-buffer window).

#include "base/common/String.h"
#include "base/geometry/Pixel.h"
#include "base/widgets/TextAlign2.h"
#include "core/components/frameBuffer/FloatImage.h"

namespace Velmix {

namespace Experimental {
class FontRenderer;
}

namespace RenderStampText {

/// Flags of rasterize.
enum : int {
    /// Blend the background over all columns, not only those of the text.
    FULL_WIDTH = 1,
    /// Blend the background over all rows, not only those of the text.
    FULL_HEIGHT = 2,
    /// Positions count from the canvas's first row; the text is read from its last row.
    FROM_FIRST_ROW = 4,
    /// Resize the canvas to the text image and fill it with the background's mean.
    RESIZE = 8,
};

/// The text's grey image (1 paper, 0 ink) with margins on every side, row 0 the bottom row of
/// the text; empty when the text and margins have no width.
FloatImage renderTextBitmap(Experimental::FontRenderer& renderer, const String& text, const Pixel& margin);

/// Draws text into canvas (row 0 its top row) with the renderer's text and background colours
/// and opacities: the background is blended over the text's rows and columns (widened by the
/// flags), then the text is composited texel by texel; align places the text image relative to
/// position.
void rasterize(Experimental::FontRenderer& renderer, FloatImage& canvas, const String& text, Pixel position,
               const Pixel& margin, int flags, const TextAlign2& align);

} // namespace RenderStampText
} // namespace Velmix
