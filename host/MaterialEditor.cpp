#include "host/MaterialEditor.h"

#include "host/MtlBase.h"

#include <map>
#include <mutex>

namespace Velmix::Host {

namespace {

constexpr const MCHAR* EDITOR_CLASS = u"MaterialEditor";

std::map<HWND, HostMtlEditor*>& editors() {
    static auto* map = new std::map<HWND, HostMtlEditor*>();
    return *map;
}

LRESULT editorProcedure(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TEXMAP_BUTTON) {
        auto found = editors().find(window);
        if (found != editors().end()) {
            found->second->StepInto(reinterpret_cast<MtlBase*>(lParam), int(wParam));
        }
    }
    return 0;
}

} // namespace

HostMtlEditor::HostMtlEditor() {
    static std::once_flag once;
    std::call_once(once, [] { RegisterHostWindowClass(EDITOR_CLASS, editorProcedure, nullptr); });
    m_window = CreateHostWindowAt(EDITOR_CLASS, u"Material Editor", nullptr, 0, 0, 0, 0);
    editors()[m_window] = this;
    m_rollup = std::make_unique<HostRollupWindow>(m_window, 0);
}

HostMtlEditor::~HostMtlEditor() {
    Close();
    m_rollup.reset();
    editors().erase(m_window);
    DestroyWindow(m_window);
}

bool HostMtlEditor::openDialog(MtlBase* object) {
    if (m_dialog) {
        m_dialog->DeleteThis();
        m_dialog = nullptr;
    }
    m_rollup->DeleteRollup(0, m_rollup->GetNumPanels());
    m_edited = object;
    if (!object) {
        return false;
    }
    m_dialog = object->CreateParamDlg(m_window, this);
    if (m_dialog) {
        m_dialog->SetTime(GetTime());
    }
    return m_dialog != nullptr;
}

bool HostMtlEditor::Open(MtlBase* object) {
    m_parents.clear();
    return openDialog(object);
}

void HostMtlEditor::Close() {
    m_parents.clear();
    openDialog(nullptr);
}

bool HostMtlEditor::StepInto(MtlBase* owner, int slot) {
    MtlBase* from = owner ? owner : m_edited;
    if (!from || slot < 0 || slot >= from->NumSubTexmaps()) {
        return false;
    }
    Texmap* map = from->GetSubTexmap(slot);
    if (!map) {
        return false;
    }
    MtlBase* parent = m_edited;
    std::vector<MtlBase*> path = m_parents;
    if (!openDialog(map)) {
        return false;
    }
    m_parents = path;
    m_parents.push_back(parent);
    return true;
}

bool HostMtlEditor::GoToParent() {
    if (m_parents.empty()) {
        return false;
    }
    MtlBase* parent = m_parents.back();
    m_parents.pop_back();
    std::vector<MtlBase*> path = m_parents;
    const bool opened = openDialog(parent);
    m_parents = path;
    return opened;
}

HWND HostMtlEditor::AddRollupPage(HINSTANCE module, int templateId, DLGPROC procedure, const MCHAR* title, LPARAM param,
                                  DWORD flags, int category) {
    const int index = m_rollup->AppendRollup(module, templateId, procedure, title, param, flags, category);
    return m_rollup->GetPanelDlg(index);
}

void HostMtlEditor::DeleteRollupPage(HWND page) {
    const int index = m_rollup->GetPanelIndex(page);
    if (index >= 0) {
        m_rollup->DeleteRollup(index, 1);
    }
}

TimeValue HostMtlEditor::GetTime() {
    Interface* core = GetCOREInterface();
    return core ? core->GetTime() : 0;
}

BOOL HostMtlEditor::IsRollupPanelOpen(HWND page) { return m_rollup->IsPanelOpen(m_rollup->GetPanelIndex(page)); }

} // namespace Velmix::Host
