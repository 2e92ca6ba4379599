#include "host/RenderDialog.h"

#include "host/HostText.h"
#include "host/Interface.h"
#include "host/Renderer.h"
#include "host/HostWindows.h"

namespace Velmix::Host {

IRendParams::~IRendParams() = default;
RendParamDlg::~RendParamDlg() = default;

HostRenderSetup::HostRenderSetup(Interface& core) : m_core(&core) {}

HostRenderSetup::~HostRenderSetup() { close(false); }

bool HostRenderSetup::open(MSTR& error) {
    close(false);
    Renderer* renderer = m_core->GetCurrentRenderer();
    if (!renderer) {
        error = u"there is no current renderer";
        return false;
    }
    RegisterHostControlClasses();
    RegisterHostWindowClass(u"RenderSetupWindow", DefHostWindowProc, nullptr);
    m_window = CreateHostWindow(u"RenderSetupWindow", u"Render Setup", nullptr);
    m_tabs = std::make_unique<HostTabbedDialog>();
    auto* layout = static_cast<ITabDialogObject*>(renderer->GetInterface(ITabDialogObject::ID));
    if (layout) {
        layout->AddTabToDialog(m_tabs.get(), nullptr);
        layout->RestoreOpenTab(m_tabs.get());
    }
    m_renderer = renderer;
    m_dialog = renderer->CreateParamDialog(this, 0);
    if (!m_dialog) {
        m_tabs.reset();
        DestroyHostWindow(m_window);
        m_window = nullptr;
        m_renderer = nullptr;
        error = u"the renderer has no settings dialog";
        return false;
    }
    return true;
}

void HostRenderSetup::close(bool accept) {
    if (!m_dialog) {
        return;
    }
    if (auto* layout = static_cast<ITabDialogObject*>(m_renderer->GetInterface(ITabDialogObject::ID))) {
        layout->RememberOpenTab(m_tabs.get());
    }
    RendParamDlg* dialog = m_dialog;
    m_dialog = nullptr;
    if (accept) {
        dialog->AcceptParams();
    } else {
        dialog->RejectParams();
    }
    dialog->DeleteThis();
    m_tabs.reset();
    DestroyHostWindow(m_window);
    m_window = nullptr;
    m_renderer = nullptr;
}

TimeValue HostRenderSetup::GetTime() { return m_core->GetTime(); }

IRollupWindow* HostRenderSetup::currentRollup() {
    ITabPage* page = m_tabs ? m_tabs->GetCurrentPage() : nullptr;
    return page ? page->GetRollout() : nullptr;
}

bool HostRenderSetup::selectPage(const MSTR& nameOrIndex) {
    if (!m_tabs) {
        return false;
    }
    const String wanted = fromHost(nameOrIndex).toLower();
    for (int i = 0; i < m_tabs->NumPages(); ++i) {
        if (fromHost(MSTR(m_tabs->PageName(i))).toLower() == wanted || toString(i) == wanted) {
            m_tabs->SetCurrentPage(m_tabs->PageAt(i));
            return true;
        }
    }
    return false;
}

} // namespace Velmix::Host
