/*
 * Paints the logo into a bitmap in memory, pixel by pixel and row by row from the top. The panel
 * has to come first, because the letters are blended with the colours already in the picture; the
 * rule simply overwrites its pixels.
 */
#include "hostplugin/ui/ProductLogo.h"

#include "base/widgets/FontRendererFace.h"

#include <algorithm>

namespace Velmix {

namespace {

using Host::DWORD;

// Red sits in the lowest byte: (24, 32, 44) is stored as 0x2C2018.
DWORD rgb(int r, int g, int b) { return DWORD(r) | (DWORD(g) << 8) | (DWORD(b) << 16); }

DWORD mix(DWORD a, DWORD b, int coverage) {
    // Coverage 0 keeps a and 255 gives b exactly; between them the division rounds down. Going
    // from 24 to 48 at 127 gives (24 * 128 + 48 * 127) / 255 = 35.
    auto channel = [&](int shift) {
        const int ca = int((a >> shift) & 0xff), cb = int((b >> shift) & 0xff);
        return DWORD((ca * (255 - coverage) + cb * coverage) / 255) << shift;
    };
    return channel(0) | channel(8) | channel(16);
}

/// Sets the text into the picture with its top left at (x, y), its letters spread by spacing
/// pixels.
void letters(Host::HostBitmap& picture, FontRendererFace& face, const String& text, int x, int y, int spacing,
             DWORD colour) {
    // Letters are measured and drawn one at a time, because the extra spacing goes between them; x
    // moves on by the letter's own width plus spacing.
    for (int i = 0; i < text.length(); ++i) {
        const auto lines = FontRendererFace::splitLines(text.substr(i, 1));
        const Pixel size = face.measure(lines);
        const std::vector<std::uint8_t> coverage = face.rasterize(lines);
        for (int j = 0; j < size.y; ++j) {
            for (int k = 0; k < size.x; ++k) {
                const int px = x + k, py = y + j;
                const int c = coverage[std::size_t(j) * std::size_t(size.x) + std::size_t(k)];
                if (c && px >= 0 && py >= 0 && px < picture.width && py < picture.height) {
                    DWORD& pixel = picture.pixels[std::size_t(py) * std::size_t(picture.width) + std::size_t(px)];
                    pixel = mix(pixel, colour, c);
                }
            }
        }
        x += size.x + spacing;
    }
}

} // namespace

Host::HostBitmap drawProductLogo() {
    Host::HostBitmap picture;
    picture.width = LOGO_WIDTH;
    picture.height = LOGO_HEIGHT;
    picture.pixels.resize(std::size_t(LOGO_WIDTH) * std::size_t(LOGO_HEIGHT));
    // A dark panel, lighter towards the right.
    for (int y = 0; y < LOGO_HEIGHT; ++y) {
        for (int x = 0; x < LOGO_WIDTH; ++x) {
            // Dividing by the last column's index makes t run from 0 to exactly 255 at x = 213.
            const int t = x * 255 / (LOGO_WIDTH - 1);
            picture.pixels[std::size_t(y) * LOGO_WIDTH + std::size_t(x)] = mix(rgb(24, 32, 44), rgb(48, 64, 84), t);
        }
    }
    FontRendererFace name("Arial", FontRendererFace::Weight::BOLD, 28, false);
    FontRendererFace kind("Arial", FontRendererFace::Weight::NORMAL, 10, false);
    letters(picture, name, "VELMIX", 12, 2, 2, rgb(250, 250, 250));
    for (int y = 33; y < 35; ++y) {
        for (int x = 12; x < 120; ++x) {
            picture.pixels[std::size_t(y) * LOGO_WIDTH + std::size_t(x)] = rgb(240, 140, 40);
        }
    }
    letters(picture, kind, "RENDERER", 13, 36, 3, rgb(200, 208, 220));
    return picture;
}

} // namespace Velmix
