#pragma once
// Small-font labels of the skinned windows: CustomStaticText, a 12-pixel label with an optional
// delayed tooltip, and CustomTextButton, a clickable text with normal, hover and visited colours
// (a web link when given an address).
//
// Thread rules: the user-interface thread.

#include "base/common/Function.h"
#include "base/common/SharedPtr.h"
#include "base/common/String.h"

#include <wx/stattext.h>
// After the toolkit's label, whose base it needs.
#include <wx/generic/stattextg.h>

namespace Velmix {

class Tooltip;

class CustomStaticText : public wxStaticText {
public:
    CustomStaticText(wxWindow* parent, int id, const String& label, long style = 0,
                     const wxSize& size = wxDefaultSize);
    ~CustomStaticText() override;

    /// The first call makes the tooltip, later calls change its text.
    void setTooltip(const wxString& text);
    Tooltip* getTooltip() const { return m_tooltip; }

private:
    Tooltip* m_tooltip = nullptr;
};

/// Drawn by itself (not by the toolkit's label, which on GTK has no window of its own and so never
/// sees the pointer), so that it can be hovered and clicked.
class CustomTextButton : public wxGenericStaticText {
public:
    CustomTextButton(wxWindow* parent, int id, const String& label, const SharedPtr<Function<void()>>& callback,
                     const wxPoint& position = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    /// A web link: a click opens the address in the default browser.
    CustomTextButton(wxWindow* parent, int id, const String& label, const String& url);

    void setClickCallback(const SharedPtr<Function<void()>>& callback) { m_callback = callback; }
    /// A click opens the address in the default browser (web addresses only).
    void setHyperlink(const String& url);
    /// Each setter shows its colour at once only when it is the one in force.
    void setNormalColour(const wxColour& colour);
    void setHoverColour(const wxColour& colour);
    void setVisitedColour(const wxColour& colour);
    void setVisited(bool visited);

    const wxColour& getNormalColour() const { return m_normal; }
    const wxColour& getHoverColour() const { return m_hover; }
    bool isHovered() const { return m_hovered; }

private:
    void bindEvents();
    void show(const wxColour& colour);

    SharedPtr<Function<void()>> m_callback;
    wxColour m_normal;
    wxColour m_hover;
    wxColour m_visitedColour;
    bool m_visited = false;
    bool m_hovered = false;
};

} // namespace Velmix
