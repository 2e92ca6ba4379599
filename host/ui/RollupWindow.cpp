/*
 * Keeps a column of dialog pages in a host window, each under a title row unless its flags drop
 * the border. AppendRollup and DeleteRollup change the page list, which stays sorted by category,
 * and UpdateLayout then stacks the dialogs and resizes the window. Page indices are positions in
 * that list, so they shift when pages are added or removed. A shared map from window to rollup
 * lets GetIRollup find the rollup that encloses a given control.
 */
#include "host/ui/RollupWindow.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace Velmix::Host {

namespace {

constexpr const MCHAR* ROLLUP_CLASS = u"RollupWindow";

LRESULT rollupProcedure(HWND, unsigned, WPARAM, LPARAM) { return 0; }

// The map is left allocated until the process ends, so a rollup destroyed during static teardown
// can still erase its entry.
std::map<HWND, HostRollupWindow*>& rollups() {
    static auto* map = new std::map<HWND, HostRollupWindow*>();
    return *map;
}

} // namespace

IRollupWindow::~IRollupWindow() = default;

HostRollupWindow::HostRollupWindow(HWND parent, int width) : m_width(width) {
    static std::once_flag once;
    std::call_once(once, [] { RegisterHostWindowClass(ROLLUP_CLASS, rollupProcedure, nullptr); });
    m_window = CreateHostWindowAt(ROLLUP_CLASS, u"", parent, 0, 0, width, 0);
    rollups()[m_window] = this;
}

HostRollupWindow::~HostRollupWindow() {
    // Pages go first, while the window still exists and is registered, so GetIRollup can still
    // find this rollup as their dialogs are destroyed.
    DeleteRollup(0, GetNumPanels());
    rollups().erase(m_window);
    DestroyWindow(m_window);
}

int HostRollupWindow::AppendRollup(HINSTANCE module, int templateId, DLGPROC procedure, const MCHAR* title, LPARAM param,
                                   DWORD flags, int category) {
    if (!FindDialogTemplate(module, templateId)) {
        return -1;
    }
    // The page is listed before its dialog exists, so that a procedure finds it during WM_INITDIALOG.
    // It goes after every page of its category or a lower one.
    Page page;
    page.title = title ? title : u"";
    page.flags = flags;
    // A borderless page starts open even with APPENDROLL_CLOSED.
    page.open = (flags & APPENDROLL_CLOSED) == 0 || (flags & ROLLUP_NOBORDER) != 0;
    page.category = category;
    page.serial = ++m_nextSerial;
    // Stops at the first page of a higher category: adding category 20 to pages of 10, 20 and 30
    // inserts at index 2.
    const auto at = std::find_if(m_pages.begin(), m_pages.end(),
                                 [category](const Page& p) { return p.category > category; });
    m_pages.insert(at, page);
    // Until this call returns the page's dialog is null, so GetPanelDlg answers null for it and
    // UpdateLayout gives it no room beyond title and gap.
    HWND dialog = CreateDialogParam(module, templateId, m_window, procedure, param);
    // The procedure may have added or removed pages meanwhile.
    const auto found =
        std::find_if(m_pages.begin(), m_pages.end(), [&page](const Page& p) { return p.serial == page.serial; });
    // The page was deleted during creation, when DeleteRollup had no dialog handle for it, so the
    // new dialog is destroyed here.
    if (found == m_pages.end()) {
        DestroyWindow(dialog);
        return -1;
    }
    const std::size_t index = std::size_t(found - m_pages.begin());
    m_pages[index].dialog = dialog;
    UpdateLayout();
    // A page on screen is painted (plug-ins apply their enabling rules there).
    if (m_pages[index].open) {
        PaintDialog(dialog);
    }
    return int(index);
}

void HostRollupWindow::DeleteRollup(int index, int count) {
    if (index < 0 || count <= 0 || index >= GetNumPanels()) {
        return;
    }
    // A count past the end is cut: index 1 and count 5 on three pages removes pages 1 and 2.
    const int end = std::min(index + count, GetNumPanels());
    std::vector<HWND> dialogs;
    for (int i = index; i < end; ++i) {
        dialogs.push_back(m_pages[std::size_t(i)].dialog);
    }
    // Pages leave the list before their dialogs are destroyed, so code run by the destruction no
    // longer finds them there.
    m_pages.erase(m_pages.begin() + index, m_pages.begin() + end);
    for (HWND dialog : dialogs) {
        DestroyWindow(dialog);
    }
    UpdateLayout();
}

HWND HostRollupWindow::GetPanelDlg(int index) {
    return index >= 0 && index < GetNumPanels() ? m_pages[std::size_t(index)].dialog : nullptr;
}

int HostRollupWindow::GetPanelIndex(HWND window) {
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i].dialog == window) {
            return int(i);
        }
    }
    return -1;
}

BOOL HostRollupWindow::IsPanelOpen(int index) {
    return index >= 0 && index < GetNumPanels() && m_pages[std::size_t(index)].open ? 1 : 0;
}

void HostRollupWindow::SetPanelOpen(int index, BOOL open, BOOL ignoreFlags) {
    if (index < 0 || index >= GetNumPanels()) {
        return;
    }
    Page& page = m_pages[std::size_t(index)];
    if ((page.flags & ROLLUP_NOBORDER) && !ignoreFlags) {
        return;
    }
    // Worked out before page.open is overwritten; only a change from closed to open paints the
    // dialog, and only after layout has shown it.
    const bool opened = !page.open && open;
    page.open = open != 0;
    UpdateLayout();
    if (opened) {
        PaintDialog(page.dialog);
    }
}

void HostRollupWindow::SetPanelTitle(int index, const MCHAR* title) {
    if (index >= 0 && index < GetNumPanels()) {
        m_pages[std::size_t(index)].title = title ? title : u"";
    }
}

// The pointer refers to the page's own string, so it holds only until the title or the page list
// changes.
const MCHAR* HostRollupWindow::GetPanelTitle(int index) {
    return index >= 0 && index < GetNumPanels() ? m_pages[std::size_t(index)].title.c_str() : u"";
}

int HostRollupWindow::GetPanelCategory(int index) {
    return index >= 0 && index < GetNumPanels() ? m_pages[std::size_t(index)].category : ROLLUP_CAT_STANDARD;
}

DWORD HostRollupWindow::GetPanelFlags(int index) {
    return index >= 0 && index < GetNumPanels() ? m_pages[std::size_t(index)].flags : 0;
}

// The first pass widens the rollup to its widest dialog, closed pages included, and never narrows
// it. The second stacks the pages. With T as ROLLUP_TITLE_HEIGHT, an open bordered page 100 high
// followed by a closed one puts the first dialog at T and the second title at T + 104, for a total
// height of 2T + 108.
void HostRollupWindow::UpdateLayout() {
    int top = 0;
    for (Page& page : m_pages) {
        HostRect client;
        if (page.dialog && GetHostClientRect(page.dialog, client)) {
            m_width = std::max(m_width, client.right);
        }
    }
    for (Page& page : m_pages) {
        page.top = top;
        const bool border = (page.flags & ROLLUP_NOBORDER) == 0;
        if (border) {
            top += ROLLUP_TITLE_HEIGHT;
        }
        if (page.dialog) {
            HostRect client;
            GetHostClientRect(page.dialog, client);
            MoveHostWindow(page.dialog, HostRect{0, top, client.right, top + client.bottom});
            ShowWindow(page.dialog, page.open ? SW_SHOW : SW_HIDE);
            if (page.open) {
                top += client.bottom;
            }
        }
        top += 4;
    }
    SetHostWindowSize(m_window, m_width, top);
}

int HostRollupWindow::FindPanel(const MSTR& title) {
    for (std::size_t i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i].title == title) {
            return int(i);
        }
    }
    return -1;
}

int HostRollupWindow::Height() {
    HostRect client;
    GetHostClientRect(m_window, client);
    return client.bottom;
}

// Starts at the window itself and climbs its parents, so a control inside a page leads to the
// nearest enclosing rollup; a null window gives null.
IRollupWindow* GetIRollup(HWND window) {
    for (HWND w = window; w; w = GetParent(w)) {
        auto found = rollups().find(w);
        if (found != rollups().end()) {
            return found->second;
        }
    }
    return nullptr;
}

// Nothing to release: GetIRollup lends the registered object and counts no references.
void ReleaseIRollup(IRollupWindow*) {}

} // namespace Velmix::Host
