/*
 * Turns mouse input on the gradient panel into point edits on the colour mapper's map, and paints
 * the result. Panel events go to the editor with the current client size. The editor finds the
 * marker hit, calls a point edit on the map and rebuilds its sorted entries, and a true result
 * makes the panel repaint. The rollout procedure gives the editor its map and time, then opens or
 * closes the window. Hit tests and painting both read the sorted entries, so each edit has to be
 * followed by a rebuild before either runs again.
 */
#include "hostutils/ColorMapperTex/GradientWindow.h"

#include "base/platform/gui/NativeHandles.h"
#include "host/ui/Dialogs.h"
#include "hostutils/ColorMapperTex/ColorMapperTex.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <wx/bitmap.h>
#include <wx/colordlg.h>
#include <wx/dcbuffer.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>

namespace Velmix {

// Returns the index in the point list, not the place in the sorted entries, because the map's
// edits take list indices. Markers occupy the bottom 12 rows: in a client area 100 high, y runs
// from 88 to 99. At width 300 a point at 0.5 has its left edge at 146 and takes x from 146 to 154,
// centred on 150.
int GradientEditor::hitTest(int x, int y, int width, int height) const {
    if (!m_map) {
        return -1;
    }
    for (const GradientEntry& e : m_map->entries()) {
        const int left = markerLeft(e.position, width);
        const int top = height - MARKER_HEIGHT;
        if (x >= left && x < left + MARKER_WIDTH && y >= top && y < top + MARKER_HEIGHT) {
            return e.index;
        }
    }
    return -1;
}

// The validity that Update narrows is dropped; the call is made for the rebuilt entries alone.
void GradientEditor::refresh() {
    if (m_map) {
        Host::Interval valid = Host::FOREVER;
        m_map->Update(m_time, valid);
    }
}

// The press point is kept so that leftUp can tell a click from a drag. Indices 0 and 1 are the end
// points and never become the drag index, so they cannot be moved.
bool GradientEditor::leftDown(int x, int y, int width, int height) {
    m_downX = x;
    m_downY = y;
    const int i = hitTest(x, y, width, height);
    if (i > 1) {
        m_dragIndex = i;
    }
    return false;
}

bool GradientEditor::mouseMove(int x, int, bool leftButton, int width, int) {
    if (!m_map || !leftButton || m_dragIndex == -1 || width <= 0) {
        return false;
    }
    // The clamp keeps the position in range when the pointer is outside the client area: at width
    // 300, x = -5 gives 0 and x = 320 gives 1.
    m_map->setPointPosition(m_dragIndex, std::clamp(float(x) / float(width), 0.f, 1.f), m_time);
    refresh();
    return true;
}

// Counts as a click only when the release is on the very pixel of the press; one pixel of movement
// adds no point and opens no picker.
bool GradientEditor::leftUp(int x, int y, int width, int height) {
    bool changed = false;
    if (m_map && width > 0 && x == m_downX && y == m_downY) {
        const int i = hitTest(x, y, width, height);
        const float c = float(x) / float(width);
        if (i == -1) {
            // The new point starts with the colour the gradient already has at that position, read
            // before the point is added.
            m_map->addPoint(c, m_map->gradientColor(c), m_time);
            refresh();
            changed = true;
        } else if (!m_pickerOpen && m_picker) {
            // The picker starts from this colour. It is searched for by list index, since the
            // entries are in position order.
            Float4 color;
            for (const GradientEntry& e : m_map->entries()) {
                if (e.index == i) {
                    color = e.color;
                }
            }
            // A modal picker runs its own event loop, so another release could arrive here while
            // it is open; the flag stops a second picker.
            m_pickerOpen = true;
            const bool picked = m_picker(color);
            m_pickerOpen = false;
            if (picked) {
                m_map->setPointColor(i, color, m_time);
                refresh();
                changed = true;
            }
        }
    }
    // Done on every release, click or not, so that the next motion drags nothing until a marker is
    // pressed again.
    m_downX = m_downY = -1;
    m_dragIndex = -1;
    return changed;
}

bool GradientEditor::rightDown(int x, int y, int width, int height) {
    const int i = hitTest(x, y, width, height);
    // Covers both a miss (-1) and the end points (0 and 1), which cannot be deleted.
    if (!m_map || i <= 1) {
        return false;
    }
    m_map->removePoint(i);
    refresh();
    return true;
}

std::vector<std::uint8_t> GradientEditor::row(int width) const {
    std::vector<std::uint8_t> bytes(std::size_t(std::max(width, 0)) * 3, 0);
    if (!m_map || width <= 0) {
        return bytes;
    }
    for (int i = 0; i < width; ++i) {
        // Samples the left edge of each pixel, so position 1 itself is not reached: width 4
        // samples 0, 0.25, 0.5 and 0.75.
        const Float4 c = m_map->gradientColor(float(i) * (1.f / float(width)));
        for (int k = 0; k < 3; ++k) {
            // Point colours may lie outside 0 to 1; without the clamp the conversion to a byte
            // would wrap. A value of 0.5 becomes 128.
            const float v = std::max(std::min(c[k], 1.f), 0.f);
            bytes[std::size_t(i) * 3 + std::size_t(k)] = std::uint8_t(std::lround(v * 255.f));
        }
    }
    return bytes;
}

namespace {

/// The marker: a pentagon pointing up, white and grey with a black outline; the red background is
/// transparent.
wxBitmap markerBitmap() {
    // One string per pixel row and one letter per pixel; the rows must match MARKER_WIDTH and
    // MARKER_HEIGHT, which the hit test uses too.
    static const char* const ROWS[GradientEditor::MARKER_HEIGHT] = {
        "RRRRKRRRR", "RRRWGKRRR", "RRWGGGKRR", "RWGGGGGKR", "WGGGGGGGK", "WGGGGGGGK",
        "WGGGGGGGK", "WGGGGGGGK", "WGGGGGGGK", "WGGGGGGGK", "WGGGGGGGK", "WKKKKKKKK",
    };
    wxImage image(GradientEditor::MARKER_WIDTH, GradientEditor::MARKER_HEIGHT);
    for (int y = 0; y < GradientEditor::MARKER_HEIGHT; ++y) {
        for (int x = 0; x < GradientEditor::MARKER_WIDTH; ++x) {
            switch (ROWS[y][x]) {
            case 'R': image.SetRGB(x, y, 255, 0, 0); break;
            case 'W': image.SetRGB(x, y, 255, 255, 255); break;
            case 'G': image.SetRGB(x, y, 68, 68, 68); break;
            default: image.SetRGB(x, y, 0, 0, 0); break;
            }
        }
    }
    image.SetMaskColour(255, 0, 0);
    return wxBitmap(image);
}

class GradientPanel : public wxPanel {
public:
    GradientPanel(wxWindow* parent, GradientEditor& editor) : wxPanel(parent, wxID_ANY), m_editor(editor) {
        // wxAutoBufferedPaintDC requires this style; it also stops the background being erased
        // before each paint, which would flicker.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &GradientPanel::onPaint, this);
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
            const wxSize s = GetClientSize();
            m_editor.leftDown(e.GetX(), e.GetY(), s.x, s.y);
        });
        Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
            const wxSize s = GetClientSize();
            if (m_editor.mouseMove(e.GetX(), e.GetY(), e.LeftIsDown(), s.x, s.y)) {
                Refresh(false);
            }
        });
        Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
            const wxSize s = GetClientSize();
            if (m_editor.leftUp(e.GetX(), e.GetY(), s.x, s.y)) {
                Refresh(false);
            }
        });
        Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) {
            const wxSize s = GetClientSize();
            if (m_editor.rightDown(e.GetX(), e.GetY(), s.x, s.y)) {
                Refresh(false);
            }
        });
    }

private:
    void onPaint(wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        const wxSize s = GetClientSize();
        ColorMapperTex* map = m_editor.map();
        if (!map || s.x <= 0 || s.y <= 0) {
            dc.SetBackground(*wxLIGHT_GREY_BRUSH);
            dc.Clear();
            return;
        }
        // Keeps the point edits out until both the gradient and the markers are drawn. std::mutex
        // is not recursive, so nothing below may call an edit that takes this lock.
        std::lock_guard<std::mutex> guard(map->lock());
        // The row is made for the size of this paint, so a resized window never reads past it.
        const std::vector<std::uint8_t> row = m_editor.row(s.x);
        wxImage image(s.x, s.y);
        unsigned char* data = image.GetData();
        for (int y = 0; y < s.y; ++y) {
            // wxImage stores packed RGB rows without padding, so the row's size, three bytes per
            // pixel, is also the distance between scan lines.
            std::copy(row.begin(), row.end(), data + std::size_t(y) * row.size());
        }
        dc.DrawBitmap(wxBitmap(image), 0, 0);
        // Built at the first paint rather than at program start, because a wxBitmap needs the
        // toolkit running.
        static const wxBitmap marker = markerBitmap();
        for (const GradientEntry& e : map->entries()) {
            dc.DrawBitmap(marker, GradientEditor::markerLeft(e.position, s.x), s.y - GradientEditor::MARKER_HEIGHT,
                          true);
        }
    }

    GradientEditor& m_editor;
};

} // namespace

void ColorMapperDlgProc::openWindow() {
    if (m_window || !isGuiRunning()) {
        return;
    }
    m_window = new wxFrame(nullptr, wxID_ANY, "Gradient control", wxDefaultPosition, wxSize(300, 150),
                           wxDEFAULT_FRAME_STYLE | wxCLIP_CHILDREN);
    // The frame owns the panel as its child and deletes it; the panel's reference to the editor
    // stays good because the editor lives in this procedure object.
    new GradientPanel(m_window, m_editor);
    // The handler replaces the default close handling, so m_window is cleared along with the frame
    // and the window can be opened again.
    m_window->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { closeWindow(); });
    m_editor.setPicker([this](Float4& color) {
        wxColourData data;
        data.SetColour(wxColour(static_cast<unsigned char>(std::lround(std::clamp(color[0], 0.f, 1.f) * 255.f)),
                                static_cast<unsigned char>(std::lround(std::clamp(color[1], 0.f, 1.f) * 255.f)),
                                static_cast<unsigned char>(std::lround(std::clamp(color[2], 0.f, 1.f) * 255.f))));
        wxColourDialog dialog(m_window, &data);
        dialog.SetTitle("Marker color");
        if (dialog.ShowModal() != wxID_OK) {
            return false;
        }
        const wxColour c = dialog.GetColourData().GetColour();
        color = Float4(c.Red() / 255.f, c.Green() / 255.f, c.Blue() / 255.f, 0.f);
        return true;
    });
    m_window->Show();
}

void ColorMapperDlgProc::closeWindow() {
    if (m_window) {
        // Destroy defers deletion of a top-level window until pending events are handled, so this
        // may run inside the frame's own close handler.
        m_window->Destroy();
        m_window = nullptr;
    }
}

Host::INT_PTR ColorMapperDlgProc::DlgProc(Host::TimeValue t, Host::IParamMap2* map, Host::HWND, Host::UINT message,
                                          Host::WPARAM, Host::LPARAM) {
    Host::IParamBlock2* block = map ? map->GetParamBlock() : nullptr;
    // Set on every message so the editor follows the current rollout and time. Without a block the
    // map becomes null, and the panel then paints plain grey.
    m_editor.setMap(block ? static_cast<ColorMapperTex*>(block->GetOwner()) : nullptr, t);
    if (message == Host::WM_INITDIALOG) {
        if (ColorMapperTex* owner = m_editor.map()) {
            Host::Interval valid = Host::FOREVER;
            // Builds the sorted entries before the window opens, so that its first paint has
            // points to show.
            owner->Update(t, valid);
        }
        openWindow();
    } else if (message == Host::WM_DESTROY) {
        closeWindow();
    }
    return 0;
}

ColorMapperDlgProc& colorMapperDlgProc() {
    static ColorMapperDlgProc proc;
    return proc;
}

} // namespace Velmix
