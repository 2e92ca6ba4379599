#include "base/widgets/FontRendererExperimental.h"

#include "base/widgets/FontRendererFace.h"

#include <cmath>

namespace Velmix::Experimental {

namespace {

/// Height of the font description when no point size is set.
constexpr int DESCRIPTION_PIXELS = 12;

FontRendererFace::Weight faceWeight(FontWeight weight) {
    switch (weight) {
    case FontWeight::LIGHT:
        return FontRendererFace::Weight::LIGHT;
    case FontWeight::BOLD:
        return FontRendererFace::Weight::BOLD;
    default:
        return FontRendererFace::Weight::NORMAL;
    }
}

} // namespace

FontRenderer::FontRenderer(int size, FontWeight weight, const Rgb& textColor, const Rgb& backgroundColor)
    : m_textColor(textColor), m_backgroundColor(backgroundColor), m_size(size), m_weight(weight) {}

FontRenderer::~FontRenderer() = default;

void FontRenderer::setFont(int size, FontWeight weight, FontAntialiasing antialiasing) {
    m_size = size;
    m_weight = weight;
    m_antialiasing = antialiasing;
}

void FontRenderer::setTextColor(const Rgb& color, float opacity) {
    m_textColor = color;
    m_textColor.set(3, opacity);
}

void FontRenderer::setBackgroundColor(const Rgb& color, float opacity) {
    m_backgroundColor = color;
    m_backgroundColor.set(3, opacity);
}

int FontRenderer::getPixelSize() const {
    // Points to pixels at 96 pixels per inch, rounded as the point-to-height conversion does.
    return m_size > 0 ? int(std::lround(double(m_size) * 96.0 / 72.0)) : DESCRIPTION_PIXELS;
}

FontRendererFace& FontRenderer::face() {
    const int pixels = getPixelSize();
    const bool mono = m_antialiasing == FontAntialiasing::NONE;
    if (!m_face || pixels != m_faceSize || m_weight != m_faceWeight || mono != m_faceMono) {
        m_face.reset(new FontRendererFace("Arial", faceWeight(m_weight), pixels, mono));
        m_faceSize = pixels;
        m_faceWeight = m_weight;
        m_faceMono = mono;
    }
    return *m_face;
}

Pixel FontRenderer::getTextExtent(const String& text) {
    return face().measure(FontRendererFace::splitLines(text));
}

Bitmap<float, 1> FontRenderer::renderToBitmap(const String& text, const Pixel& inset) {
    FontRendererFace& f = face();
    const std::vector<FontRendererFace::Line> lines = FontRendererFace::splitLines(text);
    const Pixel extent = f.measure(lines);
    Bitmap<float, 1> result(extent.x + 2 * inset.x, extent.y + 2 * inset.y);
    if (result.getWidth() == 0 || result.getHeight() == 0) {
        return Bitmap<float, 1>();
    }
    result.fill(1.f);
    const std::vector<std::uint8_t> ink = f.rasterize(lines);
    for (int y = 0; y < extent.y; ++y) {
        for (int x = 0; x < extent.x; ++x) {
            const std::uint8_t v = ink[std::size_t(y) * std::size_t(extent.x) + std::size_t(x)];
            const int tx = x + inset.x;
            const int ty = y + inset.y;
            if (v != 0 && tx >= 0 && ty >= 0 && tx < result.getWidth() && ty < result.getHeight()) {
                result(tx, ty) = 1.f - float(v) / 255.f;
            }
        }
    }
    return result;
}

} // namespace Velmix::Experimental
