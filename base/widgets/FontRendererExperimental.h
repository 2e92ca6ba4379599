#pragma once
// Experimental::FontRenderer: draws a text as black glyphs on a white, padded rectangle and
// carries the font size, weight and antialiasing and the text and background colours with their
// opacities, which its users apply when they compose the result (the frame buffer's render
// stamp, window captions). Glyphs come from FreeType through fontconfig: the font description
// is "Arial" (Liberation Sans where Arial is not installed), 12 pixels high unless a point size
// is set (points at 96 pixels per inch). No display is needed.
//
// Thread rules: no lock of its own; the object that holds a renderer serialises its use.

#include "base/common/AutoPtr.h"
#include "base/common/Memory.h"
#include "base/common/String.h"
#include "base/geometry/Bitmap.h"
#include "base/geometry/Pixel.h"
#include "base/geometry/Rgb.h"

namespace Velmix {

class FontRendererFace;

/// Font weights; any other value keeps the regular weight of the font description.
enum class FontWeight : int {
    NORMAL = 0,
    LIGHT = 1,
    BOLD = 2,
};

/// NONE draws one-bit glyphs; SMOOTH (and any other value) smooths glyph edges.
enum class FontAntialiasing : int {
    SMOOTH = 0,
    NONE = 1,
};

namespace Experimental {

class FontRenderer : public Noncopyable {
public:
    /// Text colour and background colour are copied whole: their fourth lanes are the opacities.
    explicit FontRenderer(int size = 10, FontWeight weight = FontWeight::NORMAL,
                          const Rgb& textColor = Rgb(1.f, 1.f, 1.f, 1.f),
                          const Rgb& backgroundColor = Rgb(0.f, 0.f, 0.f, 0.f));
    ~FontRenderer();

    /// Stores the three values; nothing is drawn. A size of 0 or less keeps the 12-pixel font.
    void setFont(int size, FontWeight weight, FontAntialiasing antialiasing);
    /// Stores the colour with the opacity in its fourth lane.
    void setTextColor(const Rgb& color, float opacity);
    void setBackgroundColor(const Rgb& color, float opacity);

    const Rgb& getTextColor() const { return m_textColor; }
    const Rgb& getBackgroundColor() const { return m_backgroundColor; }
    int getSize() const { return m_size; }
    FontWeight getWeight() const { return m_weight; }
    FontAntialiasing getAntialiasing() const { return m_antialiasing; }
    /// Em height in pixels of the current font.
    int getPixelSize() const;

    /// Width and height of the text in the current font (lines break at "\n").
    Pixel getTextExtent(const String& text);

    /// The text drawn at inset on white paper of getTextExtent(text) + 2 inset pixels, as grey
    /// values (1 paper, 0 ink), y = 0 the top row. An empty extent gives an empty bitmap.
    Bitmap<float, 1> renderToBitmap(const String& text, const Pixel& inset);

    /// Two ints kept for the users of the renderer; its own operations never read them.
    Pixel spacing{2, 2};

private:
    /// The face of the current settings, rebuilt when they changed.
    FontRendererFace& face();

    Rgb m_textColor;
    Rgb m_backgroundColor;
    int m_size;
    FontWeight m_weight;
    FontAntialiasing m_antialiasing = FontAntialiasing::SMOOTH;

    AutoPtr<FontRendererFace> m_face;
    int m_faceSize = -1;
    FontWeight m_faceWeight = FontWeight::NORMAL;
    bool m_faceMono = false;
};

} // namespace Experimental
} // namespace Velmix
