#pragma once
// One font face at one pixel size, found through fontconfig and rasterised with FreeType, with no
// display. The text rasterisers of this folder lay text out with it: lines split at "\n" ("\r" is
// dropped), glyphs placed by their advances without kerning, every line as high as the face's
// ascent plus descent.
//
// Thread rules: a face is used by one thread at a time; its owner serialises calls. Creating
// faces is safe from any thread.

#include "base/common/AutoPtr.h"
#include "base/common/Memory.h"
#include "base/common/String.h"
#include "base/geometry/Pixel.h"

#include <cstdint>
#include <vector>

namespace Velmix {

class FontRendererFace : public Noncopyable {
public:
    /// Weights of the fontconfig match.
    enum class Weight { NORMAL, LIGHT, BOLD };

    /// One glyph of a laid-out line.
    struct Glyph {
        char32_t codePoint = 0;
        /// Draw a one-pixel line under the glyph.
        bool underlined = false;
    };
    using Line = std::vector<Glyph>;

    /// The face fontconfig gives for family (for example "Arial", which resolves to Liberation
    /// Sans) at the weight, with an em of pixelSize pixels. mono: one-bit glyphs (every covered
    /// pixel fully inked) instead of smoothed edges. Throws Exception when no font file matches or
    /// FreeType cannot load it.
    FontRendererFace(const char* family, Weight weight, int pixelSize, bool mono);
    ~FontRendererFace();

    /// The text's lines, split at "\n", with "\r" dropped and UTF-16 surrogate pairs joined.
    static std::vector<Line> splitLines(const String& text);

    /// Width (the widest line's advance) and height (line count x line height) of the lines.
    Pixel measure(const std::vector<Line>& lines);

    /// Coverage of the laid-out lines in a grid of size measure(lines): row after row, top row
    /// first, 0 (paper) to 255 (ink).
    std::vector<std::uint8_t> rasterize(const std::vector<Line>& lines);

    /// Ascent plus descent in pixels.
    int lineHeight() const;

private:
    struct State;
    AutoPtr<State> m_state;
};

} // namespace Velmix
