#pragma once
// Rollup windows: a column of rollout pages, each a dialog made from a template, with a title bar
// that opens or rolls up the page. The render settings' tabs, the material editor and the command
// panel each hold one. Rolled-up pages keep their dialog (hidden); a page without border
// (ROLLUP_NOBORDER) has no title bar and is always open.
//
// Thread rules: the user-interface thread.

#include "host/ui/Dialogs.h"

#include <memory>
#include <vector>

namespace Velmix::Host {

/// Page flags of AppendRollup.
constexpr DWORD APPENDROLL_CLOSED = 0x1;
constexpr DWORD DONTAUTOCLOSE = 0x2;
constexpr DWORD ROLLUP_NOBORDER = 0x10;
constexpr int ROLLUP_CAT_STANDARD = 4000;
/// Height of a page's title bar in pixels.
constexpr int ROLLUP_TITLE_HEIGHT = 18;

class IRollupWindow {
public:
    virtual ~IRollupWindow();
    /// Appends a page made from the template; param reaches the procedure with WM_INITDIALOG.
    /// The page's index; -1 when the template is unknown.
    virtual int AppendRollup(HINSTANCE module, int templateId, DLGPROC procedure, const MCHAR* title,
                             LPARAM param = 0, DWORD flags = 0, int category = ROLLUP_CAT_STANDARD) = 0;
    /// Deletes count pages from index (their dialogs are destroyed).
    virtual void DeleteRollup(int index, int count) = 0;
    virtual int GetNumPanels() = 0;
    /// The page's dialog; null outside the pages.
    virtual HWND GetPanelDlg(int index) = 0;
    /// The index of the page whose dialog is window; -1 for none.
    virtual int GetPanelIndex(HWND window) = 0;
    virtual BOOL IsPanelOpen(int index) = 0;
    /// Opens or rolls up a page; a page without border stays open unless ignoreFlags.
    virtual void SetPanelOpen(int index, BOOL open, BOOL ignoreFlags = 1) = 0;
    virtual void SetPanelTitle(int index, const MCHAR* title) = 0;
    virtual const MCHAR* GetPanelTitle(int index) = 0;
    virtual DWORD GetPanelFlags(int index) = 0;
    /// The category the page was appended with; pages stand in rising category order.
    virtual int GetPanelCategory(int index) { return ROLLUP_CAT_STANDARD; }
    /// Places the pages one under the other (closed pages show their title bar only).
    virtual void UpdateLayout() = 0;
    /// The window that holds the pages.
    virtual HWND GetHwnd() = 0;
};

/// The layer's rollup window: pages stacked in a window of the given width.
class HostRollupWindow : public IRollupWindow {
public:
    /// A window of the class "RollupWindow" under parent (null: top-level).
    HostRollupWindow(HWND parent, int width);
    ~HostRollupWindow() override;
    HostRollupWindow(const HostRollupWindow&) = delete;
    HostRollupWindow& operator=(const HostRollupWindow&) = delete;

    int AppendRollup(HINSTANCE module, int templateId, DLGPROC procedure, const MCHAR* title, LPARAM param = 0,
                     DWORD flags = 0, int category = ROLLUP_CAT_STANDARD) override;
    void DeleteRollup(int index, int count) override;
    int GetNumPanels() override { return int(m_pages.size()); }
    HWND GetPanelDlg(int index) override;
    int GetPanelIndex(HWND window) override;
    BOOL IsPanelOpen(int index) override;
    void SetPanelOpen(int index, BOOL open, BOOL ignoreFlags = 1) override;
    void SetPanelTitle(int index, const MCHAR* title) override;
    const MCHAR* GetPanelTitle(int index) override;
    DWORD GetPanelFlags(int index) override;
    int GetPanelCategory(int index) override;
    void UpdateLayout() override;
    HWND GetHwnd() override { return m_window; }

    /// The page whose title is title (the first); -1 for none.
    int FindPanel(const MSTR& title);
    int Width() const { return m_width; }
    /// Height of every page placed by UpdateLayout.
    int Height();

private:
    struct Page {
        HWND dialog = nullptr;
        MSTR title;
        DWORD flags = 0;
        bool open = true;
        int top = 0;
        int category = ROLLUP_CAT_STANDARD;
        /// Tells the pages apart while a dialog is being made.
        unsigned serial = 0;
    };
    unsigned m_nextSerial = 0;
    HWND m_window = nullptr;
    int m_width = 0;
    std::vector<Page> m_pages;
};

/// The rollup window that window is (or holds a page of); null for none.
IRollupWindow* GetIRollup(HWND window);
void ReleaseIRollup(IRollupWindow* rollup);

} // namespace Velmix::Host
