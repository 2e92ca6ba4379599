#pragma once
// The host's material editor: one slot whose material or map is edited in a rollup window
// through the object's own editor dialog (MtlBase::CreateParamDlg). A slot button's
// WM_TEXMAP_BUTTON steps into the sub-map it names (run when the host processes its messages);
// GoToParent steps back.
//
// Thread rules: the user-interface thread.

#include "host/ParamMap2.h"

#include <memory>
#include <vector>

namespace Velmix::Host {

class HostMtlEditor : public IMtlParams {
public:
    HostMtlEditor();
    ~HostMtlEditor() override;
    HostMtlEditor(const HostMtlEditor&) = delete;
    HostMtlEditor& operator=(const HostMtlEditor&) = delete;

    /// Edits object (closing what was edited); false when the object gives no dialog.
    bool Open(MtlBase* object);
    /// Ends the dialog (its rollouts go) and forgets the path of parents.
    void Close();
    MtlBase* Edited() const { return m_edited; }
    ParamDlg* Dialog() const { return m_dialog; }
    /// Steps into sub-map slot of the edited object; false when the slot is empty.
    bool StepInto(MtlBase* owner, int slot);
    /// Back to the object the editor stepped in from; false at the top.
    bool GoToParent();
    int Depth() const { return int(m_parents.size()); }
    HostRollupWindow& Rollup() { return *m_rollup; }
    HWND GetHwnd() const { return m_window; }
    /// MtlChanged calls (the sample would be redrawn).
    int ChangeCount() const { return m_changes; }

    HWND AddRollupPage(HINSTANCE module, int templateId, DLGPROC procedure, const MCHAR* title, LPARAM param = 0,
                       DWORD flags = 0, int category = ROLLUP_CAT_STANDARD) override;
    void DeleteRollupPage(HWND page) override;
    IRollupWindow* GetMtlEditorRollup() override { return m_rollup.get(); }
    TimeValue GetTime() override;
    void MtlChanged() override { ++m_changes; }
    BOOL IsRollupPanelOpen(HWND page) override;

private:
    bool openDialog(MtlBase* object);
    HWND m_window = nullptr;
    std::unique_ptr<HostRollupWindow> m_rollup;
    MtlBase* m_edited = nullptr;
    ParamDlg* m_dialog = nullptr;
    std::vector<MtlBase*> m_parents;
    int m_changes = 0;
};

} // namespace Velmix::Host
