/*
 * Turns text commands into actions on dialog controls as a user would make them. A script is cut
 * into lines, each line into words, and the first word picks the action; the control is looked up
 * by id on the rollup's pages. Each Ui function finds out what kind of control it has, acts
 * through the matching path, then settles the dialog so that handlers have run before the next
 * command looks at it. The current page is the state carried between commands, and it lasts across
 * separate runs of the same script object.
 */
#include "host/ui/UiScript.h"

#include "host/ui/ControlState.h"
#include "host/ui/Dialogs.h"
#include "host/ui/HostShell.h"
#include "host/ui/MaterialEditor.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace Velmix::Host {

namespace {

// Characters outside ASCII become a question mark, which strtod cannot read, so a number holding
// one is rejected and not cut short.
std::string ascii(const MSTR& text) {
    std::string out;
    for (MCHAR c : text) {
        out += c < 128 ? char(c) : '?';
    }
    return out;
}

/// Splits a command into words; "quoted text" is one word.
std::vector<MSTR> words(const MSTR& line) {
    // A quote counts just at the start of a word. The line type 12 "a b" gives three words, and a
    // pair of quotes with nothing between gives an empty word. A missing end quote takes the rest
    // of the line.
    std::vector<MSTR> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) {
            ++i;
        }
        if (i >= line.size()) {
            break;
        }
        MSTR word;
        if (line[i] == u'"') {
            ++i;
            while (i < line.size() && line[i] != u'"') {
                word += line[i++];
            }
            // Steps over the closing quote. With no closing quote this leaves i one past the size,
            // which the loop conditions, testing with less-than, still end on.
            ++i;
        } else {
            while (i < line.size() && line[i] != u' ' && line[i] != u'\t') {
                word += line[i++];
            }
        }
        out.push_back(word);
    }
    return out;
}

// The whole text has to be used up: 12 passes, 12px stops at p and fails. The finite check turns
// away inf and nan, which strtod reads. The value is written even when the result is false.
bool number(const MSTR& text, double& value) {
    const std::string a = ascii(text);
    char* end = nullptr;
    value = std::strtod(a.c_str(), &end);
    return !a.empty() && end && *end == 0 && std::isfinite(value);
}

/// A whole number that fits an int (ids, indices).
bool whole(const MSTR& text, int& value) {
    double v = 0;
    // The range is tested on the double, because converting an out-of-range double to int is
    // undefined. Text such as 3.0 or 1e2 passes, as 3 and 100; 2.5 does not.
    if (!number(text, v) || v != std::floor(v) || v < -2147483648.0 || v > 2147483647.0) {
        return false;
    }
    value = int(v);
    return true;
}

} // namespace

// The messages run first, so the repaint shows what their handlers changed. A handler may also
// destroy the dialog, hence the window check between the two steps.
void UiSettle(HWND dialog) {
    ProcessHostMessages();
    if (IsHostWindow(dialog)) {
        PaintDialog(dialog);
    }
}

// The interface is fetched just to learn the control's kind and is released at once, since each
// successful get must be paired with a release; the action itself goes through the window handle.
// UiType, UiClick and UiRightClick follow the same pattern.
bool UiSetSpinner(HWND dialog, int id, float value) {
    HWND control = GetDlgItem(dialog, id);
    bool done = false;
    if (ISpinnerControl* spinner = GetISpinner(control)) {
        ReleaseISpinner(spinner);
        done = Detail::UserSetSpinner(control, value);
    } else if (ICustEdit* edit = GetICustEdit(control)) {
        ReleaseICustEdit(edit);
        char buffer[64];
        // Nine significant digits are enough to bring any float back unchanged; 0.1f is typed as
        // 0.100000001.
        std::snprintf(buffer, sizeof buffer, "%.9g", double(value));
        const std::string text = buffer;
        done = Detail::UserTypeCustEdit(control, MSTR(text.begin(), text.end()), true);
    }
    UiSettle(dialog);
    return done;
}

bool UiType(HWND dialog, int id, const MSTR& text, bool enter) {
    HWND control = GetDlgItem(dialog, id);
    bool done = false;
    if (ICustEdit* edit = GetICustEdit(control)) {
        ReleaseICustEdit(edit);
        done = Detail::UserTypeCustEdit(control, text, enter);
    } else {
        done = TypeIntoEdit(control, text, true);
    }
    UiSettle(dialog);
    return done;
}

bool UiClick(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    bool done = false;
    if (ICustButton* button = GetICustButton(control)) {
        ReleaseICustButton(button);
        // A custom button, a link and a standard button each have their own click path. A control
        // without a template falls through to the standard one.
        done = Detail::UserClickCustButton(control, false);
    } else if (const DialogControl* t = ControlTemplate(control); t && t->className == WC_LINK) {
        done = ClickLink(control);
    } else {
        done = ClickDialogButton(control);
    }
    UiSettle(dialog);
    return done;
}

bool UiRightClick(HWND dialog, int id) {
    HWND control = GetDlgItem(dialog, id);
    // Spinners and custom buttons are the kinds handled here; another control leaves done false,
    // though the dialog is still settled.
    bool done = false;
    if (ISpinnerControl* spinner = GetISpinner(control)) {
        ReleaseISpinner(spinner);
        done = Detail::UserRightClickSpinner(control);
    } else if (ICustButton* button = GetICustButton(control)) {
        ReleaseICustButton(button);
        done = Detail::UserClickCustButton(control, true);
    }
    UiSettle(dialog);
    return done;
}

bool UiSelect(HWND dialog, int id, int index) {
    const bool done = SelectListItem(GetDlgItem(dialog, id), index);
    UiSettle(dialog);
    return done;
}

bool UiDropFiles(HWND dialog, const std::vector<MSTR>& files) {
    if (!dialog || (GetWindowLongPtr(dialog, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) == 0 || !IsWindowEnabled(dialog)) {
        return false;
    }
    // The drop lives on this stack and its address travels in the message. SendMessage returns
    // after the handler has finished, so the address stays valid; a posted message would outlive
    // it. The result true means delivered and does not tell what the handler did with the files.
    HostDrop drop{files};
    SendMessage(dialog, WM_DROPFILES, WPARAM(&drop), 0);
    UiSettle(dialog);
    return true;
}

bool UiSetColor(HWND dialog, int id, const AColor& colour) {
    const bool done = Detail::UserSetSwatch(GetDlgItem(dialog, id), colour);
    UiSettle(dialog);
    return done;
}

bool UiDrag(HWND fromDialog, int fromId, HWND toDialog, int toId, DropChoice choice) {
    const bool done = DragAndDrop(GetDlgItem(fromDialog, fromId), GetDlgItem(toDialog, toId), choice);
    UiSettle(fromDialog);
    // A drag can change both ends, so both dialogs are settled, but a drag within one dialog
    // settles it once.
    if (toDialog != fromDialog) {
        UiSettle(toDialog);
    }
    return done;
}

int UiScript::findPage(const MSTR& reference) {
    int index = 0;
    // A number is taken as an index before titles are tried, so a page titled 2 can be reached by
    // its index and not by that title. Titles must match exactly, and the first match wins.
    if (whole(reference, index)) {
        return index >= 0 && index < m_rollup->GetNumPanels() ? index : -1;
    }
    for (int i = 0; i < m_rollup->GetNumPanels(); ++i) {
        if (reference == m_rollup->GetPanelTitle(i)) {
            return i;
        }
    }
    return -1;
}

HWND UiScript::findControl(const MSTR& reference, HWND& dialog, int& id, MSTR& error) {
    MSTR pagePart, idPart = reference;
    // The last colon splits page from id, so a title may hold colons itself: A:B:12 means control
    // 12 on page A:B. A page given here overrides the current page for this one lookup.
    const std::size_t colon = reference.rfind(u':');
    int page = m_page;
    if (colon != MSTR::npos) {
        pagePart = reference.substr(0, colon);
        idPart = reference.substr(colon + 1);
        page = findPage(pagePart);
        if (page < 0) {
            error = u"no rollout page \"" + pagePart + u"\"";
            return nullptr;
        }
    }
    if (!whole(idPart, id)) {
        error = u"not a control id: \"" + idPart + u"\"";
        return nullptr;
    }
    for (int i = 0; i < m_rollup->GetNumPanels(); ++i) {
        // With no page chosen (-1) the panels are searched in order, so an id used on several
        // pages finds the first one.
        if (page >= 0 && i != page) {
            continue;
        }
        HWND candidate = m_rollup->GetPanelDlg(i);
        if (HWND control = GetDlgItem(candidate, id)) {
            dialog = candidate;
            return control;
        }
    }
    error = u"no control " + idPart + (page >= 0 ? u" on page \"" + MSTR(m_rollup->GetPanelTitle(page)) + u"\"" : MSTR());
    return nullptr;
}

bool UiScript::run(const MSTR& line, MSTR& error) {
    const std::vector<MSTR> w = words(line);
    // An empty line succeeds, which lets a script end in a separator or hold blank lines.
    if (w.empty()) {
        return true;
    }
    const MSTR& command = w[0];
    auto fail = [&](const MSTR& why) {
        error = u"\"" + line + u"\": " + why;
        return false;
    };
    // Counts the words after the command, so needs(2) asks for at least three words in all.
    auto needs = [&](std::size_t n) { return w.size() >= n + 1; };
    if (command == u"page" || command == u"open" || command == u"close") {
        if (!needs(1)) {
            return fail(u"a page title or index is needed");
        }
        const int page = findPage(w[1]);
        if (page < 0) {
            return fail(u"no such rollout page");
        }
        if (command == u"page") {
            m_page = page;
        } else {
            m_rollup->SetPanelOpen(page, command == u"open", 1);
        }
        return true;
    }
    if (command == u"parent") {
        if (!m_editor || !m_editor->GoToParent()) {
            return fail(u"no parent to go to");
        }
        // The chosen index belonged to the pages shown before the step, so it is dropped.
        m_page = -1;
        return true;
    }
    if (command == u"menu") {
        int index = 0;
        if (!needs(1)) {
            return fail(u"an item index, an item text or cancel is needed");
        }
        // The answer is stored for a later popup, so this command comes before the click that
        // opens the menu. The word cancel and whole numbers are taken before item texts.
        if (w[1] == u"cancel") {
            SetPopupMenuChoice(-1);
        } else if (whole(w[1], index)) {
            SetPopupMenuChoice(index);
        } else {
            SetPopupMenuChoice(w[1]);
        }
        return true;
    }
    if (command == u"dropfile") {
        if (!needs(1)) {
            return fail(u"a file is needed");
        }
        // Without a chosen page the files go to the first one. The count is checked again here,
        // since a rollup may have no panels, and a null target is refused by UiDropFiles.
        const int page = m_page >= 0 ? m_page : 0;
        HWND target = page < m_rollup->GetNumPanels() ? m_rollup->GetPanelDlg(page) : nullptr;
        if (!UiDropFiles(target, std::vector<MSTR>(w.begin() + 1, w.end()))) {
            return fail(u"the page does not accept files");
        }
        return true;
    }
    if (!needs(1)) {
        return fail(u"a control id is needed");
    }
    HWND dialog = nullptr;
    int id = 0;
    MSTR why;
    HWND control = findControl(w[1], dialog, id, why);
    if (!control) {
        return fail(why);
    }
    // An action that shows other pages (a click that opens a sub-map in the material editor)
    // ends the page choice, as a new script would start without one.
    const auto pages = [this] {
        std::vector<std::pair<HWND, MSTR>> shown;
        for (int i = 0; i < m_rollup->GetNumPanels(); ++i) {
            shown.emplace_back(m_rollup->GetPanelDlg(i), MSTR(m_rollup->GetPanelTitle(i)));
        }
        return shown;
    };
    // Taken before the action so it can be compared afterwards; a change in the handles, titles,
    // number or order of the pages counts as other pages.
    const std::vector<std::pair<HWND, MSTR>> pagesBefore = pages();
    bool done = false;
    double a = 0, b = 0, c = 0;
    if (command == u"spinner") {
        if (!needs(2) || !number(w[2], a)) {
            return fail(u"a number is needed");
        }
        done = UiSetSpinner(dialog, id, float(a));
    } else if (command == u"type") {
        if (!needs(2)) {
            return fail(u"a text is needed");
        }
        done = UiType(dialog, id, w[2], needs(3) && w[3] == u"enter");
    } else if (command == u"click") {
        done = UiClick(dialog, id);
    } else if (command == u"rightclick") {
        done = UiRightClick(dialog, id);
    } else if (command == u"select") {
        int index = 0;
        if (!needs(2) || !whole(w[2], index)) {
            return fail(u"an item index is needed");
        }
        done = UiSelect(dialog, id, index);
    } else if (command == u"color") {
        if (!needs(4) || !number(w[2], a) || !number(w[3], b) || !number(w[4], c)) {
            return fail(u"three numbers are needed");
        }
        done = UiSetColor(dialog, id, AColor(float(a), float(b), float(c), 1.f));
    } else if (command == u"drag") {
        if (!needs(2)) {
            return fail(u"a target control is needed");
        }
        HWND targetDialog = nullptr;
        int targetId = 0;
        // The target follows the same lookup as the source, so the current page limits it too.
        // With page 1 chosen, drag 10 12 seeks both there, and a target on another page needs its
        // page prefix.
        if (!findControl(w[2], targetDialog, targetId, why)) {
            return fail(why);
        }
        DropChoice choice = DropChoice::INSTANCE;
        if (needs(3)) {
            if (w[3] == u"copy") {
                choice = DropChoice::COPY;
            } else if (w[3] == u"swap") {
                choice = DropChoice::SWAP;
            } else if (w[3] != u"instance") {
                return fail(u"the drop is instance, copy or swap");
            }
        }
        done = UiDrag(dialog, id, targetDialog, targetId, choice);
    } else {
        return fail(u"unknown command");
    }
    // Stands before the check of done, so a page index that no longer fits is dropped even when
    // the command then fails.
    if (pages() != pagesBefore) {
        m_page = -1;
    }
    if (!done) {
        return fail(u"the control refused it (disabled, hidden or of another kind)");
    }
    return true;
}

bool UiScript::runAll(const MSTR& script, MSTR& error) {
    MSTR line;
    // Runs one step past the end so that the last command needs no separator: for a;b the first
    // runs at i = 1 and the second at i = 3. Lines are cut before quotes are read, so a quoted
    // text cannot hold a semicolon or a line break. On a failure, the effects of earlier commands
    // remain.
    for (std::size_t i = 0; i <= script.size(); ++i) {
        if (i == script.size() || script[i] == u';' || script[i] == u'\n') {
            if (!run(line, error)) {
                return false;
            }
            line.clear();
        } else {
            line += script[i];
        }
    }
    return true;
}

} // namespace Velmix::Host
