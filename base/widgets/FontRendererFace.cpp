#include "base/widgets/FontRendererFace.h"

#include "base/common/Exception.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <mutex>
#include <string>

namespace Velmix {

namespace {

// fontconfig keeps one process-wide configuration; matches are serialised so that its lazy
// initialisation and cache reads never race.
std::mutex& fontconfigLock() {
    static std::mutex lock;
    return lock;
}

struct FontFile {
    std::string path;
    int index = 0;
};

FontFile matchFont(const char* family, FontRendererFace::Weight weight, int pixelSize) {
    std::lock_guard<std::mutex> guard(fontconfigLock());
    if (!FcInit()) {
        throw Exception("fontconfig could not be initialised");
    }
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    if (!pattern) {
        throw Exception(String("fontconfig cannot parse the font name ") + String::fromUtf8(family));
    }
    int fcWeight = FC_WEIGHT_REGULAR;
    if (weight == FontRendererFace::Weight::BOLD) {
        fcWeight = FC_WEIGHT_BOLD;
    } else if (weight == FontRendererFace::Weight::LIGHT) {
        fcWeight = FC_WEIGHT_LIGHT;
    }
    FcPatternAddInteger(pattern, FC_WEIGHT, fcWeight);
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, double(pixelSize));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    FontFile file;
    if (match) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
            file.path = reinterpret_cast<const char*>(path);
        }
        int index = 0;
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) {
            file.index = index;
        }
        FcPatternDestroy(match);
    }
    if (file.path.empty()) {
        throw Exception(String("No font file matches ") + String::fromUtf8(family));
    }
    return file;
}

} // namespace

struct FontRendererFace::State {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    bool mono = false;
    int ascent = 0;
    int descent = 0;

    ~State() {
        if (face) {
            FT_Done_Face(face);
        }
        if (library) {
            FT_Done_FreeType(library);
        }
    }

    /// Loads and renders the glyph of c; false when the face cannot render it.
    bool load(char32_t c) {
        const FT_Int32 flags =
            FT_LOAD_RENDER | (mono ? FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME : FT_LOAD_TARGET_NORMAL);
        return FT_Load_Char(face, FT_ULong(c), flags) == 0;
    }

    /// Advance of c in pixels (26.6 units rounded).
    int advance(char32_t c) {
        if (!load(c)) {
            return 0;
        }
        return int((face->glyph->advance.x + 32) >> 6);
    }
};

FontRendererFace::FontRendererFace(const char* family, Weight weight, int pixelSize, bool mono) {
    const FontFile file = matchFont(family, weight, pixelSize);
    AutoPtr<State> state(new State);
    state->mono = mono;
    if (FT_Init_FreeType(&state->library) != 0) {
        throw Exception("FreeType could not be initialised");
    }
    if (FT_New_Face(state->library, file.path.c_str(), file.index, &state->face) != 0) {
        throw Exception(String("FreeType cannot load the font file ") + String::fromUtf8(file.path));
    }
    if (FT_Set_Pixel_Sizes(state->face, 0, FT_UInt(std::max(1, pixelSize))) != 0) {
        throw Exception(String("FreeType cannot size the font file ") + String::fromUtf8(file.path));
    }
    const FT_Size_Metrics& metrics = state->face->size->metrics;
    state->ascent = int((metrics.ascender + 63) >> 6);
    state->descent = int((-metrics.descender + 63) >> 6);
    m_state = std::move(state);
}

FontRendererFace::~FontRendererFace() = default;

int FontRendererFace::lineHeight() const {
    return m_state->ascent + m_state->descent;
}

std::vector<FontRendererFace::Line> FontRendererFace::splitLines(const String& text) {
    std::vector<Line> lines(1);
    const char16_t* p = text.begin();
    const char16_t* end = text.end();
    while (p < end) {
        char32_t c = *p++;
        if (c >= 0xD800 && c < 0xDC00 && p < end && *p >= 0xDC00 && *p < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(*p++) - 0xDC00);
        }
        if (c == u'\n') {
            lines.emplace_back();
        } else if (c != u'\r') {
            lines.back().push_back(Glyph{c, false});
        }
    }
    return lines;
}

Pixel FontRendererFace::measure(const std::vector<Line>& lines) {
    int width = 0;
    for (const Line& line : lines) {
        int w = 0;
        for (const Glyph& g : line) {
            w += m_state->advance(g.codePoint);
        }
        width = std::max(width, w);
    }
    return Pixel(width, int(lines.size()) * lineHeight());
}

std::vector<std::uint8_t> FontRendererFace::rasterize(const std::vector<Line>& lines) {
    const Pixel size = measure(lines);
    std::vector<std::uint8_t> grid(std::size_t(size.x) * std::size_t(std::max(size.y, 0)), 0);
    const int height = lineHeight();
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const int baseline = int(l) * height + m_state->ascent;
        int pen = 0;
        for (const Glyph& g : lines[l]) {
            if (!m_state->load(g.codePoint)) {
                continue;
            }
            const FT_GlyphSlot slot = m_state->face->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            const int left = pen + slot->bitmap_left;
            const int top = baseline - slot->bitmap_top;
            for (int row = 0; row < int(bitmap.rows); ++row) {
                const int y = top + row;
                if (y < 0 || y >= size.y) {
                    continue;
                }
                const unsigned char* src = bitmap.buffer + std::ptrdiff_t(row) * bitmap.pitch;
                for (int col = 0; col < int(bitmap.width); ++col) {
                    const int x = left + col;
                    if (x < 0 || x >= size.x) {
                        continue;
                    }
                    std::uint8_t value;
                    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
                        value = (src[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
                    } else {
                        value = src[col];
                    }
                    std::uint8_t& cell = grid[std::size_t(y) * std::size_t(size.x) + std::size_t(x)];
                    cell = std::max(cell, value);
                }
            }
            const int advance = int((slot->advance.x + 32) >> 6);
            if (g.underlined) {
                const int y = std::min(baseline + 1, size.y - 1);
                for (int x = std::max(pen, 0); x < std::min(pen + advance, size.x); ++x) {
                    grid[std::size_t(y) * std::size_t(size.x) + std::size_t(x)] = 255;
                }
            }
            pen += advance;
        }
    }
    return grid;
}

} // namespace Velmix
