// The crop/place window of the host layer (BitmapWindow.h) in wxWidgets.

#include "host/ui/BitmapWindow.h"

#include "host/objects/HostText.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>

namespace Velmix::Host {

// A drag on the canvas runs through onDown, onMove and onUp: track turns it into fractions of the
// bitmap and a pixel rectangle, and writeBack hands the fractions to the callback when the button
// is released or a mode is chosen. Without a callback the frame only shows the picture. Drags read
// the bitmap's size again, so it must stay alive while the window takes input.
class BitmapWindow : public wxFrame {
public:
    BitmapWindow(Bitmap* bitmap, const MCHAR* title, CropCallback* crop)
        : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(fromHost(MSTR(title ? title : u"")).toUtf8())),
          m_bitmap(bitmap), m_crop(crop) {
        // An empty bitmap counts as one pixel, which keeps the divisions below from dividing by
        // zero.
        const int w = std::max(bitmap->Width(), 1);
        const int h = std::max(bitmap->Height(), 1);
        // The largest whole zoom at which both sides fit in 512 screen pixels, but at least 1: 4 x
        // 4 gives 128, 8 x 2 gives min(64, 256) = 64, and a side above 512 gives 0, raised to 1.
        m_zoom = std::max(1, std::min(512 / w, 512 / h));
        m_picture = pictureOf(*bitmap);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        m_canvas = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(w * m_zoom, h * m_zoom));
        // wxAutoBufferedPaintDC in onPaint requires this background style.
        m_canvas->SetBackgroundStyle(wxBG_STYLE_PAINT);
        sizer->Add(m_canvas, 0, wxALL, 4);
        if (m_crop) {
            m_rect = PixelsOfCrop(CropRect{m_crop->GetInitU(), m_crop->GetInitV(), m_crop->GetInitW(), m_crop->GetInitH()},
                                  w, h);
            m_mode = m_crop->GetInitMode() == 1 ? 1 : 0;
            auto* modes = new wxBoxSizer(wxHORIZONTAL);
            m_choices[0] = new wxRadioButton(this, wxID_ANY, "Crop", wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
            m_choices[1] = new wxRadioButton(this, wxID_ANY, "Place");
            // SetValue sends no radio button event, so opening the window writes nothing to the
            // callback.
            m_choices[m_mode]->SetValue(true);
            for (int i = 0; i < 2; ++i) {
                modes->Add(m_choices[i], 0, wxALL, 4);
                m_choices[i]->Bind(wxEVT_RADIOBUTTON, [this, i](wxCommandEvent&) {
                    m_mode = i;
                    writeBack();
                });
            }
            sizer->Add(modes);
        }
        SetSizerAndFit(sizer);
        m_canvas->Bind(wxEVT_PAINT, &BitmapWindow::onPaint, this);
        m_canvas->Bind(wxEVT_LEFT_DOWN, &BitmapWindow::onDown, this);
        m_canvas->Bind(wxEVT_MOTION, &BitmapWindow::onMove, this);
        m_canvas->Bind(wxEVT_LEFT_UP, &BitmapWindow::onUp, this);
        // The event is not skipped, so the frame's default handling does not destroy it; the
        // bitmap's UnDisplay ends the window through end().
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { m_bitmap->UnDisplay(); });
        Show();
    }

    /// Ends the window without asking (the bitmap's UnDisplay or deletion).
    void end() {
        // Clearing the pointer makes OnClose run once even if end() is called again. Destroy
        // defers a frame's deletion, so events arriving until then find no callback to write to.
        if (m_crop) {
            m_crop->OnClose();
            m_crop = nullptr;
        }
        Destroy();
    }

    wxPanel* canvas() const { return m_canvas; }
    wxRadioButton* choice(int mode) const { return mode == 0 || mode == 1 ? m_choices[mode] : nullptr; }
    int zoom() const { return m_zoom; }
    PixelRect rect() const { return m_rect; }

private:
    static wxImage pictureOf(const Bitmap& bitmap) {
        const int w = std::max(bitmap.Width(), 1);
        const int h = std::max(bitmap.Height(), 1);
        wxImage image(w, h);
        std::vector<BMM_Color_fl> row(static_cast<std::size_t>(w));
        for (int y = 0; y < bitmap.Height(); ++y) {
            bitmap.GetPixels(0, y, w, row.data());
            for (int x = 0; x < w; ++x) {
                const auto display = [](float c) {
                    // The finite test comes first because clamp would let a NaN through to lround.
                    // The power then turns linear values into display ones: 0.5 becomes about
                    // 0.73, stored as 186.
                    const float v = std::isfinite(c) ? std::clamp(c, 0.f, 1.f) : 0.f;
                    return static_cast<unsigned char>(std::lround(std::pow(v, 1.f / 2.2f) * 255.f));
                };
                const BMM_Color_fl& p = row[std::size_t(x)];
                image.SetRGB(x, y, display(p.r), display(p.g), display(p.b));
            }
        }
        return image;
    }

    wxPoint pixelAt(const wxPoint& at) const { return wxPoint(at.x / m_zoom, at.y / m_zoom); }

    void onPaint(wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(m_canvas);
        const wxSize size = m_canvas->GetClientSize();
        dc.DrawBitmap(wxBitmap(m_picture.Scale(std::max(size.x, 1), std::max(size.y, 1), wxIMAGE_QUALITY_NEAREST)), 0, 0);
        if (m_crop) {
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.SetPen(wxPen(m_mode == 1 ? *wxCYAN : *wxRED, 2));
            dc.DrawRectangle(m_rect.x * m_zoom, m_rect.y * m_zoom, m_rect.w * m_zoom, m_rect.h * m_zoom);
        }
    }
    void onDown(wxMouseEvent& e) {
        m_dragging = m_crop != nullptr;
        m_start = pixelAt(e.GetPosition());
    }
    void onMove(wxMouseEvent& e) {
        if (m_dragging) {
            track(e.GetPosition());
        }
    }
    void onUp(wxMouseEvent& e) {
        if (!m_dragging) {
            return;
        }
        m_dragging = false;
        track(e.GetPosition());
        writeBack();
    }
    void track(const wxPoint& at) {
        // The pixel under the pointer is included: a click selects one pixel.
        const wxPoint end = pixelAt(at);
        // Adding 1 after the ordering makes the ends exclusive whichever way the drag went:
        // between the pixels (1, 1) and (3, 2) x runs from 1 to 4 and y from 1 to 3, which on a 4
        // x 4 bitmap is u 0.25, v 0.25, width 0.75, height 0.5.
        const int x0 = std::min(m_start.x, end.x), x1 = std::max(m_start.x, end.x) + 1;
        const int y0 = std::min(m_start.y, end.y), y1 = std::max(m_start.y, end.y) + 1;
        m_last = CropOfDrag(x0, y0, x1, y1, m_bitmap->Width(), m_bitmap->Height());
        // The frame is computed back from the fractions, so it shows the rectangle that writeBack
        // will report.
        m_rect = PixelsOfCrop(m_last, m_bitmap->Width(), m_bitmap->Height());
        m_hasDrag = true;
        m_canvas->Refresh();
    }
    void writeBack() {
        if (!m_crop) {
            return;
        }
        // Until a drag has happened, a mode change returns the callback's own fractions and not
        // m_rect, which has been converted to whole pixels.
        const CropRect c = m_hasDrag ? m_last
                                     : CropRect{m_crop->GetInitU(), m_crop->GetInitV(), m_crop->GetInitW(), m_crop->GetInitH()};
        m_crop->SetValues(c.u, c.v, c.w, c.h, m_mode);
        m_canvas->Refresh();
    }

    Bitmap* m_bitmap;
    CropCallback* m_crop;
    wxImage m_picture;
    wxPanel* m_canvas = nullptr;
    wxRadioButton* m_choices[2] = {nullptr, nullptr};
    int m_zoom = 1;
    int m_mode = 0;
    PixelRect m_rect;
    // Holds a selection only once m_hasDrag is set.
    CropRect m_last;
    bool m_hasDrag = false;
    bool m_dragging = false;
    wxPoint m_start;
};

BitmapWindow* OpenBitmapWindow(Bitmap* bitmap, const MCHAR* title, CropCallback* crop) {
    // The application object is a console one until the toolkit runs (wxTheApp would cast it).
    const wxAppConsole* app = wxAppConsole::GetInstance();
    if (!bitmap || !app || !app->IsGUI()) {
        return nullptr;
    }
    // The toolkit deletes the frame after Destroy, so it is ended through CloseBitmapWindow and
    // not with delete.
    return new BitmapWindow(bitmap, title, crop);
}

void CloseBitmapWindow(BitmapWindow* window) {
    if (window) {
        window->end();
    }
}

bool BitmapWindowDrag(BitmapWindow* window, int x0, int y0, int x1, int y1) {
    if (!window) {
        return false;
    }
    wxPanel* canvas = window->canvas();
    const int zoom = window->zoom();
    const auto send = [canvas](wxEventType type, const wxPoint& at, bool leftDown) {
        wxMouseEvent event(type);
        event.SetEventObject(canvas);
        event.SetId(canvas->GetId());
        event.SetPosition(at);
        event.m_leftDown = leftDown;
        canvas->GetEventHandler()->ProcessEvent(event);
    };
    // Half a zoom step puts the point inside the pixel: at zoom 128 pixel 1 gives 192, and pixelAt
    // divides that back to 1.
    const auto centre = [zoom](int x, int y) { return wxPoint(x * zoom + zoom / 2, y * zoom + zoom / 2); };
    send(wxEVT_LEFT_DOWN, centre(x0, y0), true);
    send(wxEVT_MOTION, centre((x0 + x1) / 2, (y0 + y1) / 2), true);
    send(wxEVT_MOTION, centre(x1, y1), true);
    send(wxEVT_LEFT_UP, centre(x1, y1), false);
    return true;
}

bool BitmapWindowChoose(BitmapWindow* window, int mode) {
    wxRadioButton* choice = window ? window->choice(mode) : nullptr;
    if (!choice) {
        return false;
    }
    // Setting the button raises no event, so one is processed by hand; its handler has run, and
    // written to the callback, before this returns.
    choice->SetValue(true);
    wxCommandEvent chosen(wxEVT_RADIOBUTTON, choice->GetId());
    chosen.SetEventObject(choice);
    chosen.SetInt(1);
    choice->GetEventHandler()->ProcessEvent(chosen);
    return true;
}

void* BitmapWindowCanvas(BitmapWindow* window) { return window ? window->canvas() : nullptr; }
int BitmapWindowZoom(BitmapWindow* window) { return window ? window->zoom() : 0; }
PixelRect BitmapWindowRect(BitmapWindow* window) { return window ? window->rect() : PixelRect(); }

} // namespace Velmix::Host
