#include "base/widgets/CustomStaticText.h"

#include "base/platform/gui/NativeHandles.h"
#include "base/system/Shell.h"
#include "base/widgets/TilkBorder.h"
#include "base/widgets/Tooltip.h"

namespace Velmix {

CustomStaticText::CustomStaticText(wxWindow* parent, int id, const String& label, long style, const wxSize& size)
    : wxStaticText(parent, id, toWxString(label), wxDefaultPosition, size, style, wxStaticTextNameStr) {
    SetFont(makeWidgetFont(GetFont()));
}

CustomStaticText::~CustomStaticText() {
    delete m_tooltip;
    m_tooltip = nullptr;
}

void CustomStaticText::setTooltip(const wxString& text) {
    if (!m_tooltip) {
        m_tooltip = new Tooltip(this, text);
    } else {
        m_tooltip->setText(text);
    }
}

namespace {

SharedPtr<Function<void()>> browserOpener(const String& url) {
    return makeFunction<void()>([url] { Utils::openInBrowser(url); });
}

} // namespace

CustomTextButton::CustomTextButton(wxWindow* parent, int id, const String& label,
                                   const SharedPtr<Function<void()>>& callback, const wxPoint& position,
                                   const wxSize& size)
    : wxGenericStaticText(parent, id, toWxString(label), position, size), m_callback(callback) {
    bindEvents();
}

CustomTextButton::CustomTextButton(wxWindow* parent, int id, const String& label, const String& url)
    : wxGenericStaticText(parent, id, toWxString(label)), m_callback(browserOpener(url)) {
    bindEvents();
}

void CustomTextButton::bindEvents() {
    m_normal = m_hover = m_visitedColour = GetForegroundColour();
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        // The receiver may destroy the label.
        const SharedPtr<Function<void()>> callback = m_callback;
        if (callback) {
            (*callback)();
        }
        event.Skip();
    });
    Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent& event) {
        m_hovered = true;
        show(m_hover);
        SetCursor(wxCursor(wxCURSOR_HAND));
        event.Skip();
    });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
        m_hovered = false;
        show(m_visited ? m_visitedColour : m_normal);
        event.Skip();
    });
}

void CustomTextButton::show(const wxColour& colour) {
    SetForegroundColour(colour);
    Refresh();
}

void CustomTextButton::setHyperlink(const String& url) {
    m_callback = browserOpener(url);
}

void CustomTextButton::setNormalColour(const wxColour& colour) {
    m_normal = colour;
    if (!m_visited && !m_hovered) {
        show(colour);
    }
}

void CustomTextButton::setHoverColour(const wxColour& colour) {
    m_hover = colour;
    if (m_hovered) {
        show(colour);
    }
}

void CustomTextButton::setVisitedColour(const wxColour& colour) {
    m_visitedColour = colour;
    if (m_visited && !m_hovered) {
        show(colour);
    }
}

void CustomTextButton::setVisited(bool visited) {
    m_visited = visited;
    if (!m_hovered) {
        show(visited ? m_visitedColour : m_normal);
    }
}

} // namespace Velmix
