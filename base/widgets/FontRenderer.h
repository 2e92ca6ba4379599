#pragma once
// Rasterises text into a float bitmap as a two-level mask: 0.0 where a glyph is inked, 1.0 on
// the paper of the text's rectangle. Users fill their bitmap first and then blend two colours
// with the mask (the text shader). The font is the system's default proportional sans serif
// (13 pixels, "Arial" through fontconfig), drawn without antialiasing.
//
// Thread rules: renderFont may be called from several threads on one renderer; a lock serialises
// the calls.

#include "base/common/AutoPtr.h"
#include "base/common/Memory.h"
#include "base/common/String.h"
#include "base/geometry/Bitmap.h"
#include "base/geometry/Pixel.h"

#include <mutex>

namespace Velmix {

class FontRendererFace;

class FontRenderer : public Noncopyable {
public:
    /// Finds the font; throws Exception when fontconfig has none.
    FontRenderer();
    ~FontRenderer();

    /// Draws text with its top-left corner at position of target (y grows downward: row 0 of the
    /// text goes to the smallest y) and returns (position.x + written width, position.y +
    /// written height). The text is cut at the target's right and bottom edges, and the corner
    /// is cut the same way (a position past an edge adds the negative room). Only the pixels of
    /// the cut text rectangle are written, each exactly 0.0 or 1.0. Lines break at "\n"; "&"
    /// underlines the character after it and "&&" draws one "&". An empty text writes nothing
    /// and returns position.
    Pixel renderFont(const String& text, Bitmap<float, 1>& target, const Pixel& position);

private:
    std::mutex m_lock;
    AutoPtr<FontRendererFace> m_face;
};

} // namespace Velmix
