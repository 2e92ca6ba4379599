#pragma once
// The installer's small widgets: the colour constants, texts and fields with the 12-pixel font,
// the drawn button (MyButton) and the progress strip.

#include "installer/InstallerConfig.h"

#include <wx/checkbox.h>
#include <wx/colour.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/window.h>

namespace Velmix::Installer {

const wxColour BACKGROUND_COLOUR(51, 51, 51);
const wxColour TEXT_COLOUR(190, 190, 190);
const wxColour ACCENT_COLOUR(230, 80, 42);
const wxColour OK_COLOUR(40, 190, 60);
const wxColour ERROR_COLOUR(210, 40, 40);
const wxColour WARNING_COLOUR(232, 170, 39);
/// The welcome page's links, and while the pointer is over them.
const wxColour LINK_COLOUR = ACCENT_COLOUR;
const wxColour LINK_HOVER_COLOUR(255, 100, 50);

/// The window's default font with a pixel height of 12.
wxFont smallFont(const wxWindow* window);

class CustomStaticText : public wxStaticText {
public:
    CustomStaticText(wxWindow* parent, const wxString& text, wxWindowID id = wxID_ANY);
};

/// A text field in the 12-pixel font. A one-line field draws its own thin frame and is only as high
/// as its text needs, as the pages' layout does; the toolkit's theme would make it far taller.
class CustomTextControl : public wxTextCtrl {
public:
    CustomTextControl(wxWindow* parent, wxWindowID id, const wxString& text, long style,
                      const wxSize& size = wxDefaultSize);
};

/// A check box of the pages: the 12-pixel font, the pages' colours and a compact indicator.
class CustomCheckBox : public wxCheckBox {
public:
    CustomCheckBox(wxWindow* parent, wxWindowID id, const wxString& label, bool value);
};

/// A button of its own drawing: sends a button command event with its id to its parent's handler
/// when clicked (pressed and released; the mouse is captured while it is pressed).
class MyButton : public wxWindow {
public:
    MyButton(wxWindow* parent, wxWindowID id, const wxString& label);
    bool SetLabelText(const wxString& label);
    wxString labelText() const { return m_label->GetLabel(); }
    bool hovered() const { return m_hover != 0; }

private:
    void onEnter(wxMouseEvent&);
    void onLeave(wxMouseEvent&);
    void onDown(wxMouseEvent&);
    void onUp(wxMouseEvent&);
    void onCaptureLost(wxMouseCaptureLostEvent&);
    void onPaint(wxPaintEvent&);
    void applyFace();

    CustomStaticText* m_label = nullptr;
    int m_hover = 0;
    bool m_pressed = false;
    wxColour m_face = ACCENT_COLOUR;
};

/// The wizard's position: a strip 2 pixels high, filled to (page + 1) fifths.
class ProgressBar : public wxWindow {
public:
    ProgressBar(wxWindow* parent, const InstallerConfig& config);

private:
    void onPaint(wxPaintEvent&);
    const InstallerConfig& m_config;
};

} // namespace Velmix::Installer
