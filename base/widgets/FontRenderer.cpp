#include "base/widgets/FontRenderer.h"

#include "base/widgets/FontRendererFace.h"

#include <algorithm>

namespace Velmix {

namespace {

/// Pixel height of the default proportional font.
constexpr int DEFAULT_FONT_PIXELS = 13;

/// Applies the mnemonic prefix rules: "&x" underlines x, "&&" is one "&", a final "&" vanishes.
void applyPrefixes(std::vector<FontRendererFace::Line>& lines) {
    for (FontRendererFace::Line& line : lines) {
        FontRendererFace::Line out;
        out.reserve(line.size());
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i].codePoint == U'&') {
                if (i + 1 >= line.size()) {
                    break;
                }
                ++i;
                out.push_back(FontRendererFace::Glyph{line[i].codePoint, line[i].codePoint != U'&'});
            } else {
                out.push_back(line[i]);
            }
        }
        line = std::move(out);
    }
}

} // namespace

FontRenderer::FontRenderer()
    : m_face(new FontRendererFace("Arial", FontRendererFace::Weight::NORMAL, DEFAULT_FONT_PIXELS, true)) {}

FontRenderer::~FontRenderer() = default;

Pixel FontRenderer::renderFont(const String& text, Bitmap<float, 1>& target, const Pixel& position) {
    std::lock_guard<std::mutex> guard(m_lock);
    const Pixel targetSize(target.getWidth(), target.getHeight());
    if (text.length() == 0) {
        return position;
    }
    std::vector<FontRendererFace::Line> lines = FontRendererFace::splitLines(text);
    applyPrefixes(lines);
    const Pixel extent = m_face->measure(lines);
    // The measured block is limited to the target, as a layout rectangle of the target's size.
    const int textWidth = std::min(extent.x, targetSize.x);
    const int textHeight = std::min(extent.y, targetSize.y);
    const int width = std::min(textWidth, targetSize.x - position.x);
    const int height = std::min(textHeight, targetSize.y - position.y);

    const std::vector<std::uint8_t> ink = m_face->rasterize(lines);
    for (int i = 0; i < height; ++i) {
        const int y = position.y + i;
        if (y < 0) {
            continue;
        }
        for (int j = 0; j < width; ++j) {
            const int x = position.x + j;
            if (x < 0) {
                continue;
            }
            const bool inked = ink[std::size_t(i) * std::size_t(extent.x) + std::size_t(j)] != 0;
            target(x, y) = inked ? 0.f : 1.f;
        }
    }
    return Pixel(position.x + width, position.y + height);
}

} // namespace Velmix
