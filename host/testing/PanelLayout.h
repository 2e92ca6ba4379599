#pragma once
// A check of how a panel is laid out, on the drawing of its rollup window (UiDrawing.h): every
// control inside its page, no two controls in one place (group boxes hold whole controls), every
// caption whole and clear of the other controls, radio buttons round and check boxes square, and
// no caption twice in one group box (but for the captions the caller lets repeat, units beside
// fields).

#include "host/objects/HostText.h"
#include "host/ui/Dialogs.h"
#include "host/ui/UiDrawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace Velmix::Host::Testing {

namespace PanelCheck {

inline bool overlap(const HostRect& a, const HostRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

inline bool inside(const HostRect& a, const HostRect& b) {
    return a.left >= b.left && a.right <= b.right && a.top >= b.top && a.bottom <= b.bottom;
}

inline std::string describe(HWND control) {
    const MSTR text = HostWindowText(control);
    return "control " + std::to_string(GetDlgCtrlID(control)) + (text.empty() ? "" : " \"" + fromHost(text).toUtf8() + "\"");
}

/// A control of a page as the picture of its rollup window shows it.
struct Placed {
    HWND window;
    HostRect rect;
    bool group;
    /// Its label is a caption of its own (check box, radio button, static text, link).
    bool caption;
};

} // namespace PanelCheck

/// Checks one open page (title: for the messages) of the drawing of its rollup window.
inline void ExpectCleanPanel(const UiPicture& picture, HWND page, const std::string& title,
                             const std::vector<MSTR>& repeatable = {}) {
    using namespace PanelCheck;
    SCOPED_TRACE(title);
    const HostRect bounds = HostWindowBounds(page);
    std::vector<Placed> controls;
    for (int i = 0; i < HostWindowChildCount(page); ++i) {
        HWND child = HostWindowChild(page, i);
        const DialogControl* t = ControlTemplate(child);
        if (!t || !IsWindowVisible(child)) {
            continue;
        }
        HostRect b = HostWindowBounds(child);
        if (t->className == WC_COMBOBOX) {
            // A closed drop-down list covers its field only.
            b.bottom = std::min(b.bottom, b.top + DialogUnitsToPixelsY(12));
        }
        const HostRect rect{bounds.left + b.left, bounds.top + b.top, bounds.left + b.right, bounds.top + b.bottom};
        const bool group = t->className == WC_BUTTON && ButtonKind(child) == BS_GROUPBOX;
        const bool caption = (t->className == WC_BUTTON && !group) || t->className == WC_LINK ||
                             (t->className == WC_STATIC && (t->style & SS_TYPEMASK) != SS_BITMAP);
        controls.push_back(Placed{child, rect, group, caption});
        EXPECT_TRUE(inside(rect, bounds)) << describe(child) << " reaches out of its page";
    }
    // The innermost group box round the control (one inside another holds its own captions).
    auto groupOf = [&](const Placed& c) -> HWND {
        const Placed* innermost = nullptr;
        for (const Placed& g : controls) {
            if (g.group && inside(c.rect, g.rect) && (!innermost || inside(g.rect, innermost->rect))) {
                innermost = &g;
            }
        }
        return innermost ? innermost->window : nullptr;
    };
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const Placed& a = controls[i];
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const Placed& b = controls[j];
            if (a.group != b.group || a.group) {
                // A group box holds whole controls only.
                const Placed& box = a.group ? a : b;
                const Placed& other = a.group ? b : a;
                if (a.group != b.group && overlap(box.rect, other.rect) && !inside(other.rect, box.rect)) {
                    ADD_FAILURE() << describe(other.window) << " lies across the group box " << describe(box.window);
                }
                continue;
            }
            EXPECT_FALSE(overlap(a.rect, b.rect)) << describe(a.window) << " and " << describe(b.window) << " overlap";
        }
    }
    std::map<std::pair<HWND, MSTR>, int> captions;
    for (const UiPicture::Text& text : picture.texts) {
        auto found = std::find_if(controls.begin(), controls.end(), [&](const Placed& c) { return c.window == text.control; });
        if (found == controls.end() || !(found->caption || found->group)) {
            continue;
        }
        EXPECT_TRUE(inside(text.extent, text.clip)) << describe(found->window) << ": its text is cut";
        for (const Placed& other : controls) {
            if (other.window != found->window && !(other.group && inside(found->rect, other.rect))) {
                EXPECT_FALSE(overlap(text.extent, other.rect))
                    << describe(found->window) << ": its text runs into " << describe(other.window);
            }
        }
        if (found->caption && std::find(repeatable.begin(), repeatable.end(), text.text) == repeatable.end()) {
            const int times = ++captions[{groupOf(*found), text.text}];
            EXPECT_EQ(times, 1) << "\"" << fromHost(text.text).toUtf8() << "\" appears twice in one group";
        }
    }
    // The indicator of a radio button is round (its bounding square's corners show the page
    // behind it), that of a check box square.
    const DWORD panel = picture.at(bounds.left + 1, bounds.top + 1);
    for (const Placed& c : controls) {
        const DWORD kind = ButtonKind(c.window);
        if (ControlTemplate(c.window)->className != WC_BUTTON || (kind != BS_AUTORADIOBUTTON && kind != BS_AUTOCHECKBOX)) {
            continue;
        }
        HostRect box{c.rect.right, c.rect.bottom, c.rect.left, c.rect.top};
        for (int y = c.rect.top; y < c.rect.bottom; ++y) {
            for (int x = c.rect.left; x < std::min(c.rect.left + 12, c.rect.right); ++x) {
                if (picture.at(x, y) != panel) {
                    box = HostRect{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                                   std::max(box.bottom, y + 1)};
                }
            }
        }
        ASSERT_GE(box.right - box.left, 7) << describe(c.window) << ": no indicator drawn";
        const bool cornersDrawn = picture.at(box.left, box.top) != panel && picture.at(box.right - 1, box.bottom - 1) != panel;
        EXPECT_EQ(cornersDrawn, kind == BS_AUTOCHECKBOX)
            << describe(c.window) << (kind == BS_AUTORADIOBUTTON ? " is drawn square" : " is drawn round");
    }
}

} // namespace Velmix::Host::Testing
