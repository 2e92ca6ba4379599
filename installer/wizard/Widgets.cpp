#include "installer/wizard/Widgets.h"

#include <wx/dcbuffer.h>
#include <wx/sizer.h>

namespace Velmix::Installer {

wxFont smallFont(const wxWindow* window) {
    wxFont font = window->GetFont();
    font.SetPixelSize(wxSize(0, 12));
    return font;
}

CustomStaticText::CustomStaticText(wxWindow* parent, const wxString& text, wxWindowID id)
    : wxStaticText(parent, id, text) {
    SetFont(smallFont(this));
}

CustomTextControl::CustomTextControl(wxWindow* parent, wxWindowID id, const wxString& text, long style,
                                     const wxSize& size)
    : wxTextCtrl(parent, id, text, wxDefaultPosition, size, style) {
    SetFont(smallFont(this));
#ifdef __WXGTK3__
    if (!(style & wxTE_MULTILINE)) {
        GTKApplyCssStyle("entry { min-height: 0; padding: 2px 4px; border: 1px solid rgb(120, 120, 120); "
                         "border-radius: 0; box-shadow: none; background-image: none; }");
        InvalidateBestSize();
    }
#endif
}

CustomCheckBox::CustomCheckBox(wxWindow* parent, wxWindowID id, const wxString& label, bool value)
    : wxCheckBox(parent, id, label) {
    SetFont(smallFont(this));
    SetBackgroundColour(BACKGROUND_COLOUR);
    SetForegroundColour(TEXT_COLOUR);
#ifdef __WXGTK3__
    GTKApplyCssStyle("checkbutton { padding: 1px 0; } check { margin: 0 3px 0 0; min-width: 12px; min-height: 12px; "
                     "-gtk-icon-transform: scale(0.8); }");
    InvalidateBestSize();
#endif
    SetValue(value);
}

MyButton::MyButton(wxWindow* parent, wxWindowID id, const wxString& label)
    : wxWindow(parent, id, wxDefaultPosition, wxSize(62, 20)) {
    SetMinSize(wxSize(62, 20));
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_label = new CustomStaticText(this, label);
    m_label->SetForegroundColour(wxColour(30, 30, 30));
    auto* box = new wxBoxSizer(wxVERTICAL);
    box->AddStretchSpacer(1);
    box->Add(m_label, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT, 1);
    box->AddStretchSpacer(1);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(box, 1, wxEXPAND | wxTOP | wxBOTTOM, 3);
    SetSizer(outer);
    for (wxWindow* window : {static_cast<wxWindow*>(this), static_cast<wxWindow*>(m_label)}) {
        window->Bind(wxEVT_ENTER_WINDOW, &MyButton::onEnter, this);
        window->Bind(wxEVT_LEAVE_WINDOW, &MyButton::onLeave, this);
        window->Bind(wxEVT_LEFT_DOWN, &MyButton::onDown, this);
        // The toolkit reports the second press of a quick pair as a double click: still a press.
        window->Bind(wxEVT_LEFT_DCLICK, &MyButton::onDown, this);
        window->Bind(wxEVT_LEFT_UP, &MyButton::onUp, this);
    }
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &MyButton::onCaptureLost, this);
    Bind(wxEVT_PAINT, &MyButton::onPaint, this);
    applyFace();
}

bool MyButton::SetLabelText(const wxString& label) {
    m_label->SetLabel(label);
    Layout();
    return true;
}

void MyButton::applyFace() {
    m_face = ACCENT_COLOUR;
    SetBackgroundColour(m_face);
    m_label->SetBackgroundColour(m_face);
}

void MyButton::onEnter(wxMouseEvent&) {
    ++m_hover;
    applyFace();
    Refresh();
}

void MyButton::onLeave(wxMouseEvent&) {
    --m_hover;
    applyFace();
    Refresh();
}

void MyButton::onDown(wxMouseEvent&) {
    m_pressed = true;
    if (!HasCapture()) {
        CaptureMouse();
    }
    applyFace();
    Refresh();
}

void MyButton::onUp(wxMouseEvent&) {
    if (!m_pressed) {
        return;
    }
    if (HasCapture()) {
        ReleaseMouse();
    }
    m_pressed = false;
    applyFace();
    Refresh();
    wxCommandEvent click(wxEVT_BUTTON, GetId());
    click.SetEventObject(this);
    GetParent()->GetEventHandler()->ProcessEvent(click);
}

void MyButton::onCaptureLost(wxMouseCaptureLostEvent&) {
    m_pressed = false;
    applyFace();
    Refresh();
}

void MyButton::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(m_hover != 0 ? TEXT_COLOUR : ACCENT_COLOUR));
    dc.DrawRectangle(0, 0, size.x, size.y);
    dc.SetBrush(wxBrush(m_face));
    dc.DrawRectangle(1, 1, size.x - 2, size.y - 2);
}

ProgressBar::ProgressBar(wxWindow* parent, const InstallerConfig& config)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(-1, 2)), m_config(config) {
    SetMinSize(wxSize(-1, 2));
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &ProgressBar::onPaint, this);
}

void ProgressBar::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(wxColour(77, 77, 77)));
    dc.Clear();
    const wxSize size = GetClientSize();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(220, 79, 43)));
    dc.DrawRectangle(0, 0, int(size.x * ((m_config.currentPage + 1) * 0.2)), size.y);
}

} // namespace Velmix::Installer
