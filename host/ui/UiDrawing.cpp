/*
 * Paints windows, rollup pages and viewport recordings into an in-memory RGB picture, pixel by
 * pixel and without a display. The dialog and rollup entry points lead to a two-pass walk over a
 * dialog's children, which draws each control by its template's class from the small fill, frame,
 * line and text helpers. Text measuring and text drawing share one font face, so centring and
 * wrapping agree with the pixels drawn. The viewport path fills a depth buffer from the faces
 * first and then tests the lines against it. The pixel accessors check no bounds, so the drawing
 * helpers clip before they write.
 */
#include "host/ui/UiDrawing.h"

#include "base/common/Exception.h"
#include "base/image/BitmapIterator.h"
#include "base/image/ImageWriter.h"
#include "base/widgets/FontRendererFace.h"
#include "host/objects/HostText.h"
#include "host/ui/ControlState.h"
#include "host/ui/CustomControls.h"
#include "host/ui/RollupWindow.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Velmix::Host {

namespace {

// Colours are packed 0x00bbggrr, with red in the lowest byte. HIGHLIGHT, 0x0000c8ff, is therefore
// red 255, green 200 and blue 0, an orange, and LINK, 0x00c04000, is mostly blue.
constexpr DWORD PANEL = 0x00c8c8c8;
constexpr DWORD TITLE = 0x00a0a0a0;
constexpr DWORD INK = 0x00000000;
constexpr DWORD GREY_INK = 0x00808080;
constexpr DWORD FIELD = 0x00ffffff;
constexpr DWORD FIELD_OFF = 0x00d8d8d8;
constexpr DWORD FRAME = 0x00606060;
constexpr DWORD LIGHT = 0x00f0f0f0;
constexpr DWORD HIGHLIGHT = 0x0000c8ff;
constexpr DWORD LINK = 0x00c04000;

// The face is made at the first call and kept until the program ends, so later calls cost no font
// loading.
FontRendererFace& face() {
    static std::unique_ptr<FontRendererFace> font =
        std::make_unique<FontRendererFace>("Arial", FontRendererFace::Weight::NORMAL, 11, false);
    return *font;
}

// Mixes b over a, channel by channel, with coverage from 0 (all a) to 255 (all b). The division
// truncates: 200 under 0 at coverage 128 gives 200 * 127 / 255 = 99. The top byte comes out as 0.
DWORD blend(DWORD a, DWORD b, int coverage) {
    auto channel = [&](int shift) {
        const int ca = int((a >> shift) & 0xff), cb = int((b >> shift) & 0xff);
        return DWORD((ca * (255 - coverage) + cb * coverage) / 255) << shift;
    };
    return channel(0) | channel(8) | channel(16);
}

// Right and bottom are exclusive. The rectangle is cut to the picture here, so callers may pass
// one that lies partly or wholly outside; an empty or inverted one paints nothing.
void fill(UiPicture& p, const HostRect& r, DWORD colour) {
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, p.height); ++y) {
        for (int x = std::max(r.left, 0); x < std::min(r.right, p.width); ++x) {
            p.set(x, y, colour);
        }
    }
}

// The four one-pixel edges lie inside r, because its right and bottom are exclusive. A frame drawn
// after a fill of the same rectangle covers the outermost pixels of that fill.
void frame(UiPicture& p, const HostRect& r, DWORD colour) {
    fill(p, HostRect{r.left, r.top, r.right, r.top + 1}, colour);
    fill(p, HostRect{r.left, r.bottom - 1, r.right, r.bottom}, colour);
    fill(p, HostRect{r.left, r.top, r.left + 1, r.bottom}, colour);
    fill(p, HostRect{r.right - 1, r.top, r.right, r.bottom}, colour);
}

/// Text from (x, y) (top left), clipped to the clip rectangle; where its glyphs go, unclipped.
HostRect text(UiPicture& p, const MSTR& s, int x, int y, DWORD colour, const HostRect& clip) {
    // An empty string gives an empty extent at (x, y) without asking the font for anything;
    // textWidth makes the same exception.
    if (s.empty()) {
        return HostRect{x, y, x, y};
    }
    FontRendererFace& f = face();
    const auto lines = FontRendererFace::splitLines(String::fromUtf16(s.c_str()));
    const Pixel size = f.measure(lines);
    const std::vector<std::uint8_t> coverage = f.rasterize(lines);
    for (int j = 0; j < size.y; ++j) {
        for (int i = 0; i < size.x; ++i) {
            const int px = x + i, py = y + j;
            // The coverage is read as rows of size.x bytes, one for each pixel, so it must come
            // from the same lines that were measured.
            const int c = coverage[std::size_t(j) * std::size_t(size.x) + std::size_t(i)];
            // Both the clip and the picture are tested, since a control's rectangle may reach
            // beyond the picture.
            if (c && px >= clip.left && px < clip.right && py >= clip.top && py < clip.bottom && px >= 0 && py >= 0 &&
                px < p.width && py < p.height) {
                p.set(px, py, blend(p.at(px, py), colour, c));
            }
        }
    }
    // The full size is returned even when pixels were clipped away, so comparing it with the clip
    // tells whether the text was cut.
    return HostRect{x, y, x + size.x, y + size.y};
}

int textHeight() { return face().lineHeight(); }

int textWidth(const MSTR& s) {
    return s.empty() ? 0 : face().measure(FontRendererFace::splitLines(String::fromUtf16(s.c_str()))).x;
}

/// The text broken into lines at its line ends and, where a line is wider than width, at the
/// blanks before the word that does not fit. A word wider than width stands alone on its line, or,
/// with breakWords (as a multi-line edit breaks them), is broken where it reaches the width.
MSTR wrapped(const MSTR& s, int width, bool breakWords = false) {
    // With a width that holds "one two" but not "one two three", the result is "one two", a line
    // end, then "three". Widths are measured with the drawing face, so the result suits only text
    // set in that face.
    MSTR out;
    std::size_t start = 0;
    // The test is <= so that the empty paragraph after a final line end is still visited. Without
    // a further line end, end is the text's size and start passes it, which ends the loop.
    while (start <= s.size()) {
        std::size_t end = s.find(u'\n', start);
        if (end == MSTR::npos) {
            end = s.size();
        }
        const MSTR paragraph = s.substr(start, end - start);
        MSTR line;
        std::size_t at = 0;
        while (at < paragraph.size()) {
            std::size_t blank = paragraph.find(u' ', at);
            if (blank == MSTR::npos) {
                blank = paragraph.size();
            }
            MSTR word = paragraph.substr(at, blank - at);
            // Each round cuts off at least one character and leaves at least one, so the loop ends
            // even when width is zero or negative. A single character that is too wide is kept
            // whole.
            while (breakWords && word.size() > 1 && textWidth(word) > width) {
                std::size_t fits = 1;
                while (fits + 1 < word.size() && textWidth(word.substr(0, fits + 1)) <= width) {
                    ++fits;
                }
                // The line gathered so far goes out before the first piece of the long word, which
                // keeps the text in order and lets the piece start on a line of its own.
                if (!line.empty()) {
                    out += line + u"\n";
                    line.clear();
                }
                out += word.substr(0, fits) + u"\n";
                word = word.substr(fits);
            }
            const MSTR longer = line.empty() ? word : line + u" " + word;
            // A word that comes first on its line is taken whatever its width; without the test
            // for an empty line, a blank line would be put out before it.
            if (!line.empty() && textWidth(longer) > width) {
                out += line + u"\n";
                line = word;
            } else {
                line = longer;
            }
            at = blank + 1;
        }
        out += line;
        // Only a line end that was in the text is put back here; the last paragraph gets none.
        if (end < s.size()) {
            out += u"\n";
        }
        start = end + 1;
    }
    return out;
}

/// Draws a control's text and records it in the picture.
void controlText(UiPicture& p, HWND control, const MSTR& s, int x, int y, DWORD colour, const HostRect& clip) {
    // Empty texts are left out of the record as well, so a control without a label has no entry.
    if (s.empty()) {
        return;
    }
    const HostRect extent = text(p, s, x, y, colour, clip);
    // The unclipped extent is stored beside the clip, so that text cut off by its control can be
    // recognised from the record.
    p.texts.push_back(UiPicture::Text{control, s, extent, clip});
}

/// A disc of the diameter in the square, with a one-pixel rim of another colour.
void disc(UiPicture& p, const HostRect& square, DWORD inside, DWORD rim) {
    // The radius comes from the width alone, so the rectangle has to be a square for the disc to
    // fit it.
    const float r = float(square.right - square.left) / 2.f;
    const float cx = float(square.left) + r, cy = float(square.top) + r;
    for (int y = square.top; y < square.bottom; ++y) {
        for (int x = square.left; x < square.right; ++x) {
            // Distances are taken from pixel centres, hence the added half. In an 11-pixel square
            // r is 5.5: the outermost pixel of the middle row is 5 away and becomes rim, the next
            // is 4 away and becomes inside.
            const float d = std::hypot(float(x) + 0.5f - cx, float(y) + 0.5f - cy);
            if (x < 0 || y < 0 || x >= p.width || y >= p.height || d > r) {
                continue;
            }
            p.set(x, y, d > r - 1.2f ? rim : inside);
        }
    }
}

/// A line; with a depth buffer, pixels behind the faces there are left out.
void line(UiPicture& p, float x0, float y0, float x1, float y1, DWORD colour, const std::vector<float>* depth = nullptr,
          float z0 = 0.f, float z1 = 0.f) {
    // Infinite or undefined coordinates can't be turned into pixel numbers, so such a line is
    // dropped before any conversion.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) {
        return;
    }
    const float span = std::max(std::fabs(x1 - x0), std::fabs(y1 - y0));
    // A line longer than 100000 pixels along either axis is left out whole, not clipped; this
    // bounds the number of steps below.
    if (span > 1e5f) {
        return;
    }
    // There is at least one step, so the division for t is never by zero, even for a single point.
    // A span of 4 gives 5 steps and 6 points, both ends included, and a step never exceeds one
    // pixel, so no gaps appear.
    const int steps = int(span) + 1;
    for (int i = 0; i <= steps; ++i) {
        const float t = float(i) / float(steps);
        const int x = int(std::lround(x0 + t * (x1 - x0))), y = int(std::lround(y0 + t * (y1 - y0)));
        if (x < 0 || y < 0 || x >= p.width || y >= p.height) {
            continue;
        }
        if (depth) {
            const float z = z0 + t * (z1 - z0);
            // Smaller depths are nearer. The margin keeps an edge visible on the face it borders:
            // at z = 100 the pixel is hidden only by a face nearer than 99.899. The line itself
            // leaves the depth buffer unchanged.
            if ((*depth)[std::size_t(y) * std::size_t(p.width) + std::size_t(x)] < z * 0.999f - 1e-3f) {
                continue;
            }
        }
        p.set(x, y, colour);
    }
}

// Channels are clamped to 0..1 and rounded, so over-bright colours saturate instead of spilling
// into the next byte. (1, 0.5, 0) becomes 0x000080ff.
DWORD toRef(float r, float g, float b) {
    auto byte = [](float v) { return DWORD(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); };
    return byte(r) | (byte(g) << 8) | (byte(b) << 16);
}

// ox and oy are where the dialog's origin lies in the picture; the control's bounds are relative
// to that origin. The template's class name chooses the branch, and a class with no branch draws
// nothing.
void drawControl(UiPicture& p, HWND control, int ox, int oy) {
    const DialogControl* t = ControlTemplate(control);
    // Children that were not made from a template have no class or style to go by and are passed
    // over, as are hidden ones.
    if (!t || !IsWindowVisible(control)) {
        return;
    }
    const HostRect b = HostWindowBounds(control);
    const HostRect r{ox + b.left, oy + b.top, ox + b.right, oy + b.bottom};
    const bool enabled = IsWindowEnabled(control) != 0;
    const DWORD ink = enabled ? INK : GREY_INK;
    const int th = textHeight();
    // The top of a single line centred in the control's height. In a control lower than the line
    // the text starts at the top edge, and the clip cuts its bottom.
    const int ty = r.top + std::max(0, (r.bottom - r.top - th) / 2);
    const MSTR label = HostWindowText(control);
    const MSTR& kind = t->className;
    if (kind == WC_STATIC) {
        // The style also carries flags outside the type bits, so the type is masked out before it
        // is compared.
        if ((t->style & SS_TYPEMASK) == SS_BITMAP) {
            if (const HostBitmap* image = StaticControlImage(control)) {
                for (int y = 0; y < image->height && r.top + y < r.bottom; ++y) {
                    for (int x = 0; x < image->width && r.left + x < r.right; ++x) {
                        const int px = r.left + x, py = r.top + y;
                        if (px >= 0 && py >= 0 && px < p.width && py < p.height) {
                            // Image pixels are copied unscaled from the control's top left corner;
                            // whatever exceeds the control is cut off by the loop limits.
                            p.set(px, py, image->pixels[std::size_t(y) * std::size_t(image->width) + std::size_t(x)]);
                        }
                    }
                }
            }
        } else {
            // Words are not broken here, so a word wider than the control runs past its right edge
            // and is clipped.
            controlText(p, control, wrapped(label, r.right - r.left), r.left, r.top, ink, r);
        }
    } else if (kind == WC_LINK) {
        controlText(p, control, label, r.left, r.top, enabled ? LINK : GREY_INK, r);
    } else if (kind == WC_BUTTON) {
        switch (t->style & BS_TYPEMASK) {
        case BS_GROUPBOX: {
            // The frame's top edge runs through the middle of the caption's line, so the frame has
            // to be drawn before the caption.
            const int mid = r.top + th / 2;
            frame(p, HostRect{r.left, mid, r.right, r.bottom}, FRAME);
            const int w = textWidth(label);
            if (w > 0) {
                // Clears a gap in the top edge from 2 pixels before the caption to 2 pixels after
                // it. The limit at r.right - 1 keeps the right edge whole under a long caption.
                fill(p, HostRect{r.left + 6, r.top, std::min(r.left + 10 + w, r.right - 1), r.top + th}, PANEL);
            }
            controlText(p, control, label, r.left + 8, r.top, ink, r);
            break;
        }
        case BS_AUTOCHECKBOX: {
            const int box = std::min(11, r.bottom - r.top);
            // The box is centred on the text line rather than on the control, so box and label
            // stay level. With a text height of 13 an 11-pixel box starts 1 pixel below ty.
            const HostRect square{r.left, ty + (th - box) / 2, r.left + box, ty + (th - box) / 2 + box};
            fill(p, square, enabled ? FIELD : FIELD_OFF);
            frame(p, square, FRAME);
            if (ButtonChecked(control)) {
                // The mark is inset by 3 pixels on each side, which leaves 5 by 5 in a full box;
                // in a box of 6 pixels or less nothing remains to fill.
                fill(p, HostRect{square.left + 3, square.top + 3, square.right - 3, square.bottom - 3}, ink);
            }
            controlText(p, control, label, r.left + box + 4, ty, ink, r);
            break;
        }
        case BS_AUTORADIOBUTTON: {
            const int box = std::min(11, r.bottom - r.top);
            const HostRect square{r.left, ty + (th - box) / 2, r.left + box, ty + (th - box) / 2 + box};
            disc(p, square, enabled ? FIELD : FIELD_OFF, FRAME);
            if (ButtonChecked(control)) {
                // Inside and rim get the same colour, which makes the mark a solid dot.
                disc(p, HostRect{square.left + 3, square.top + 3, square.right - 3, square.bottom - 3}, ink, ink);
            }
            controlText(p, control, label, r.left + box + 4, ty, ink, r);
            break;
        }
        // Every button type not named above is drawn as a push button. A label too wide to centre
        // starts 2 pixels from the left, so its beginning stays readable and its end is clipped.
        default:
            fill(p, r, LIGHT);
            frame(p, r, FRAME);
            controlText(p, control, label, r.left + std::max(2, (r.right - r.left - textWidth(label)) / 2), ty, ink, r);
            break;
        }
    } else if (kind == WC_COMBOBOX || kind == WC_LISTBOX) {
        // A combo box's template height includes its drop-down list, so only the closed field, one
        // text line and 4 pixels, is drawn. A list box uses its full height.
        const HostRect field{r.left, r.top, r.right, kind == WC_COMBOBOX ? std::min(r.bottom, r.top + th + 4) : r.bottom};
        fill(p, field, enabled ? FIELD : FIELD_OFF);
        frame(p, field, FRAME);
        const std::vector<ListItem> items = ListControlItems(control);
        const int selected = ListControlSelection(control);
        if (kind == WC_COMBOBOX) {
            // A selection outside the items, such as none at all, leaves the field empty.
            if (selected >= 0 && selected < int(items.size())) {
                // The clip ends 12 pixels before the right edge, where the arrow's button is
                // painted next.
                controlText(p, control, items[std::size_t(selected)].text, field.left + 3, field.top + 2, ink,
                            HostRect{field.left, field.top, field.right - 12, field.bottom});
            }
            fill(p, HostRect{field.right - 12, field.top + 1, field.right - 1, field.bottom - 1}, LIGHT);
            line(p, float(field.right - 10), float(field.top + 6), float(field.right - 6), float(field.top + 10), ink);
            line(p, float(field.right - 6), float(field.top + 10), float(field.right - 2), float(field.top + 6), ink);
        } else {
            for (std::size_t i = 0; i < items.size(); ++i) {
                // Rows start with the first item whatever the list's scroll position. Texts of
                // rows below the field are clipped away but still recorded.
                const int y = field.top + 2 + int(i) * th;
                if (int(i) == selected) {
                    fill(p, HostRect{field.left + 1, y, field.right - 1, y + th}, HIGHLIGHT);
                }
                controlText(p, control, items[i].text, field.left + 3, y, ink, field);
            }
        }
    } else if (kind == WC_EDIT || kind == CUSTEDITWINDOWCLASS) {
        fill(p, r, enabled ? FIELD : FIELD_OFF);
        frame(p, r, FRAME);
        // A multi-line edit breaks its lines at blanks to fit its width, as the system's does.
        const bool multiline = kind == WC_EDIT && (t->style & ES_MULTILINE) != 0;
        // A standard edit shows its window text from the top, while the custom edit's text comes
        // from its own store and is centred in height. The wrapping width leaves out a 3-pixel
        // margin on each side.
        controlText(p, control,
                    kind != WC_EDIT ? Detail::CustomControlText(control)
                    : multiline     ? wrapped(label, r.right - r.left - 6, true)
                                    : label,
                    r.left + 3, kind == WC_EDIT ? r.top + 1 : ty, ink, r);
    } else if (kind == SPINNERWINDOWCLASS) {
        fill(p, r, LIGHT);
        frame(p, r, FRAME);
        // The two arrowheads mirror each other about mid: the upper one has its tip 5 pixels
        // above, the lower one 5 pixels below.
        const int mid = (r.top + r.bottom) / 2, cx = (r.left + r.right) / 2;
        line(p, float(cx - 3), float(mid - 2), float(cx), float(mid - 5), ink);
        line(p, float(cx), float(mid - 5), float(cx + 3), float(mid - 2), ink);
        line(p, float(cx - 3), float(mid + 2), float(cx), float(mid + 5), ink);
        line(p, float(cx), float(mid + 5), float(cx + 3), float(mid + 2), ink);
    } else if (kind == CUSTBUTTONWINDOWCLASS) {
        const bool checked = Detail::CustomButtonChecked(control);
        fill(p, r, checked ? HIGHLIGHT : LIGHT);
        frame(p, r, FRAME);
        const MSTR caption = Detail::CustomControlText(control);
        controlText(p, control, caption, r.left + std::max(2, (r.right - r.left - textWidth(caption)) / 2), ty, ink, r);
    } else if (kind == COLORSWATCHWINDOWCLASS) {
        AColor c;
        Detail::CustomControlColour(control, c);
        fill(p, r, toRef(c.r, c.g, c.b));
        frame(p, r, FRAME);
        if (!enabled) {
            for (int y = r.top; y < r.bottom; ++y) {
                // Each row starts one pixel further right and the pattern repeats after four rows,
                // which hatches a disabled swatch with diagonal stripes while its colour still
                // shows between them.
                for (int x = r.left + ((y - r.top) % 4); x < r.right; x += 4) {
                    if (x >= 0 && y >= 0 && x < p.width && y < p.height) {
                        p.set(x, y, FIELD_OFF);
                    }
                }
            }
        }
    }
}

void drawDialogAt(UiPicture& p, HWND dialog, int ox, int oy) {
    const int n = HostWindowChildCount(dialog);
    // Group boxes first, so that the controls inside them stay on top.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < n; ++i) {
            HWND control = HostWindowChild(dialog, i);
            // A child without a template counts as no group box; it reaches drawControl in the
            // second pass and is dropped there.
            const bool group = ButtonKind(control) == BS_GROUPBOX && ControlTemplate(control) &&
                               ControlTemplate(control)->className == WC_BUTTON;
            // Pass 0 takes the group boxes and pass 1 the others, so each child is handed on
            // exactly once, in child order within its pass.
            if (group == (pass == 0)) {
                drawControl(p, control, ox, oy);
            }
        }
    }
}

// Presents a picture to the image writer as opaque pixels. It keeps a reference, so the picture
// must outlive the iterator.
class PictureIterator : public Abstract::BitmapIterator {
public:
    explicit PictureIterator(const UiPicture& p) : m_p(p) {}
    Pixel getSize() const override { return Pixel(m_p.width, m_p.height); }
    Rgb getPixel(const Pixel& at, float& alpha) override {
        alpha = 1.f;
        const Point3 c = WireColorToPoint3(m_p.at(at.x, at.y));
        return Rgb(c.x, c.y, c.z);
    }
    Alpha alphaKind() const override { return Alpha::NONE; }

private:
    const UiPicture& m_p;
};

} // namespace

// Sizes below 1 are raised to 1, so a window with an empty client area still gives a picture that
// can be drawn and saved. Callers must go by width and height, not by the size they asked for.
UiPicture::UiPicture(int w, int h, DWORD background) : width(std::max(w, 1)), height(std::max(h, 1)) {
    rgb.resize(std::size_t(width) * std::size_t(height) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            set(x, y, background);
        }
    }
}

// The caller must stay inside the picture. At width 10 the pixel (3, 2) starts at byte (2 * 10 +
// 3) * 3 = 69.
DWORD UiPicture::at(int x, int y) const {
    const std::uint8_t* q = rgb.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
    return DWORD(q[0]) | (DWORD(q[1]) << 8) | (DWORD(q[2]) << 16);
}

// The top byte of the colour is ignored. As in at(), a position outside the picture would write to
// a wrong pixel or past the buffer.
void UiPicture::set(int x, int y, DWORD colour) {
    std::uint8_t* q = rgb.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
    q[0] = std::uint8_t(colour & 0xff);
    q[1] = std::uint8_t((colour >> 8) & 0xff);
    q[2] = std::uint8_t((colour >> 16) & 0xff);
}

UiPicture DrawDialog(HWND dialog) {
    HostRect client;
    GetHostClientRect(dialog, client);
    UiPicture p(client.right, client.bottom, PANEL);
    drawDialogAt(p, dialog, 0, 0);
    return p;
}

UiPicture DrawHostWindow(HWND window) {
    const HostSurface* surface = HostWindowSurface(window);
    if (!surface) {
        HostRect client;
        GetHostClientRect(window, client);
        return UiPicture(client.right - client.left, client.bottom - client.top, 0);
    }
    UiPicture p(surface->width, surface->height, 0);
    // The surface's own size limits the loops too, because the picture is at least 1 by 1 even
    // when the surface is empty.
    for (int y = 0; y < std::min(surface->height, p.height); ++y) {
        for (int x = 0; x < std::min(surface->width, p.width); ++x) {
            const std::uint8_t* bgr = surface->PixelAt(x, y);
            // The surface stores blue first, so its bytes are reordered to put red lowest.
            p.set(x, y, DWORD(bgr[2]) | (DWORD(bgr[1]) << 8) | (DWORD(bgr[0]) << 16));
        }
    }
    for (const HostSurface::Text& t : surface->texts) {
        const HostRect& r = t.rect;
        // Texts go on top of the copied pixels. One wider than its rectangle gets a negative
        // offset and loses about as much on the left as on the right.
        text(p, t.text, r.left + (r.right - r.left - textWidth(t.text)) / 2, r.top + (r.bottom - r.top - textHeight()) / 2,
             t.colour, r);
    }
    return p;
}

UiPicture DrawRollupWindow(IRollupWindow& rollup) {
    // The layout must be brought up to date first, since the page positions and the window's
    // height are read below.
    rollup.UpdateLayout();
    int width = 1, height = 1;
    for (int i = 0; i < rollup.GetNumPanels(); ++i) {
        HostRect client;
        GetHostClientRect(rollup.GetPanelDlg(i), client);
        // The widest page sets the width, and rolled-up pages count too, so opening or closing one
        // doesn't change it.
        width = std::max(width, client.right);
    }
    HostRect all;
    GetHostClientRect(rollup.GetHwnd(), all);
    height = std::max(all.bottom, 1);
    UiPicture p(width, height, 0x00b0b0b0);
    for (int i = 0; i < rollup.GetNumPanels(); ++i) {
        HWND dialog = rollup.GetPanelDlg(i);
        const HostRect bounds = HostWindowBounds(dialog);
        const bool open = rollup.IsPanelOpen(i) != 0;
        if (!(rollup.GetPanelFlags(i) & ROLLUP_NOBORDER)) {
            // The title bar stands directly above the dialog: with the dialog at 18 the bar covers
            // rows 0 to 15, and two rows of background separate it from the page.
            const int top = bounds.top - ROLLUP_TITLE_HEIGHT;
            const HostRect bar{0, top, width, top + ROLLUP_TITLE_HEIGHT - 2};
            fill(p, bar, TITLE);
            frame(p, bar, FRAME);
            const MSTR title = MSTR(open ? u"-  " : u"+  ") + rollup.GetPanelTitle(i);
            text(p, title, (width - textWidth(title)) / 2, top + 2, INK, bar);
        }
        if (open) {
            // The panel colour spans the whole picture width, so a page narrower than the widest
            // one leaves no background strip beside it.
            fill(p, HostRect{0, bounds.top, width, bounds.bottom}, PANEL);
            drawDialogAt(p, dialog, bounds.left, bounds.top);
        }
    }
    return p;
}

UiPicture DrawViewport(const GraphicsWindow& gw, const ViewportRecording& recording) {
    UiPicture p(gw.getWinSizeX(), gw.getWinSizeY(), 0x00404040);
    // Every pixel starts at a depth beyond any expected face, so the first face there wins. The
    // size is taken from the picture, whose sides may have been raised to 1, because line()
    // indexes the buffer by the picture's width.
    std::vector<float> depth(std::size_t(p.width) * std::size_t(p.height), 1e30f);
    const Matrix3 view = gw.viewTM();
    auto project = [&](const Point3& w, Point3& s) { return gw.worldToScreen(w, s); };
    // The margin of 100 pixels keeps markers and texts that begin just outside but reach in. It
    // also keeps the conversion to int in range, as undefined coordinates fail the comparisons.
    auto onScreen = [&](const Point3& s) {
        return s.x > -100.f && s.y > -100.f && s.x < float(p.width) + 100.f && s.y < float(p.height) + 100.f;
    };
    // Faces first (depth-buffered, shaded by their facing), then lines, markers and text on top.
    for (const ViewportPrimitive& prim : recording.primitives) {
        if ((prim.kind != ViewportPrimitive::MESH_FACE && prim.kind != ViewportPrimitive::TRIANGLE) || prim.world.size() < 3) {
            continue;
        }
        Point3 s[3];
        // A face with a corner that can't be projected is dropped whole; it is not cut at the view
        // plane.
        if (!project(prim.world[0], s[0]) || !project(prim.world[1], s[1]) || !project(prim.world[2], s[2])) {
            continue;
        }
        const Point3 n = Normalize(CrossProd(view.VectorTransform(prim.world[1] - prim.world[0]),
                                             view.VectorTransform(prim.world[2] - prim.world[0])));
        // The normal is in view space, and its sign is ignored, so both sides of a face are shaded
        // alike. A face square to the view gets 1.0, one seen edge-on 0.35, and n.z = 0.5 gives
        // 0.675.
        const float shade = 0.35f + 0.65f * std::fabs(n.z);
        const Point3 c = prim.colours.empty() ? Point3(0.5f, 0.5f, 0.5f) : prim.colours[0];
        const DWORD colour = toRef(c.x * shade, c.y * shade, c.z * shade);
        // Bounds clamped as floats first: points near the view plane project far off screen.
        auto clampX = [&](float v) { return int(std::clamp(v, -1.f, float(p.width))); };
        auto clampY = [&](float v) { return int(std::clamp(v, -1.f, float(p.height))); };
        // The clamp limits of -1 and the picture's size let an off-screen triangle end up with an
        // empty range: wholly to the left, x0 is 0 and x1 is -1.
        const int x0 = std::max(0, clampX(std::floor(std::min({s[0].x, s[1].x, s[2].x}))));
        const int x1 = std::min(p.width - 1, clampX(std::ceil(std::max({s[0].x, s[1].x, s[2].x}))));
        const int y0 = std::max(0, clampY(std::floor(std::min({s[0].y, s[1].y, s[2].y}))));
        const int y1 = std::min(p.height - 1, clampY(std::ceil(std::max({s[0].y, s[1].y, s[2].y}))));
        // Twice the signed area on screen. Triangles that collapse to a line are skipped, because
        // the weights below are divided by it.
        const float d = (s[1].y - s[2].y) * (s[0].x - s[2].x) + (s[2].x - s[1].x) * (s[0].y - s[2].y);
        if (std::fabs(d) < 1e-9f) {
            continue;
        }
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                // l0, l1 and l2 are the corners' weights at the pixel's centre and add up to 1.
                // Dividing by the signed area makes them positive inside for either winding, so
                // back faces are filled too.
                const float l0 = ((s[1].y - s[2].y) * (px - s[2].x) + (s[2].x - s[1].x) * (py - s[2].y)) / d;
                const float l1 = ((s[2].y - s[0].y) * (px - s[2].x) + (s[0].x - s[2].x) * (py - s[2].y)) / d;
                const float l2 = 1.f - l0 - l1;
                if (l0 < 0.f || l1 < 0.f || l2 < 0.f) {
                    continue;
                }
                const float z = l0 * s[0].z + l1 * s[1].z + l2 * s[2].z;
                float& slot = depth[std::size_t(y) * std::size_t(p.width) + std::size_t(x)];
                // At equal depth the face recorded earlier keeps the pixel.
                if (z < slot) {
                    slot = z;
                    p.set(x, y, colour);
                }
            }
        }
    }
    for (const ViewportPrimitive& prim : recording.primitives) {
        const Point3 c = prim.colours.empty() ? Point3(1, 1, 1) : prim.colours[0];
        const DWORD colour = toRef(c.x, c.y, c.z);
        switch (prim.kind) {
        case ViewportPrimitive::POLYLINE:
        case ViewportPrimitive::SEGMENT:
        case ViewportPrimitive::MESH_EDGE: {
            const std::size_t n = prim.world.size();
            // Four points give three segments when open and four when closed, the last one running
            // from point 3 back to point 0 through the modulo below. No points give none, which
            // avoids wrapping below zero.
            const std::size_t count = prim.closed ? n : (n ? n - 1 : 0);
            for (std::size_t i = 0; i < count && n > 1; ++i) {
                Point3 a, b;
                if (project(prim.world[i], a) && project(prim.world[(i + 1) % n], b)) {
                    // A segment takes the colour of its starting point; when there are fewer
                    // colours than points, the rest use the first colour, or white if there is
                    // none.
                    const Point3 ci = i < prim.colours.size() ? prim.colours[i] : c;
                    line(p, a.x, a.y, b.x, b.y, toRef(ci.x, ci.y, ci.z), &depth, a.z, b.z);
                }
            }
            break;
        }
        case ViewportPrimitive::MARKER: {
            Point3 s;
            if (!prim.world.empty() && project(prim.world[0], s) && onScreen(s)) {
                // A square of 5 by 5 pixels around the point. Markers and texts skip the depth
                // test and so show through faces.
                fill(p, HostRect{int(s.x) - 2, int(s.y) - 2, int(s.x) + 3, int(s.y) + 3}, colour);
            }
            break;
        }
        case ViewportPrimitive::TEXT: {
            Point3 s;
            if (!prim.world.empty() && project(prim.world[0], s) && onScreen(s)) {
                text(p, prim.text, int(s.x), int(s.y), colour, HostRect{0, 0, p.width, p.height});
            }
            break;
        }
        default:
            break;
        }
    }
    return p;
}

bool SavePicture(const UiPicture& picture, const FilePath& path, MSTR& error) {
    try {
        // The iterator only refers to the picture, which the caller holds throughout the call.
        PictureIterator pixels(picture);
        saveImage(path, pixels, false, ImageFormat::PNG);
        return true;
    } catch (const std::exception& e) {
        // Failures that arrive as standard exceptions become the reason text and a false result.
        // On success error keeps its former content, so only the result tells whether it applies.
        error = toHost(e.what());
        return false;
    }
}

} // namespace Velmix::Host
