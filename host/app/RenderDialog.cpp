/*
 * Runs the render setup window: opening builds the window and its tabs, adds the elements page and
 * then asks the current renderer for its dialog; closing takes these down again. A non-null
 * m_dialog is what marks the window as open. The elements page works on the host's element
 * manager, and its panel procedure turns control messages into the same add, delete and select
 * calls that code can make directly. Those calls end in selectElement, which swaps the element's
 * rollouts and refills the panel from the manager.
 */
#include "host/app/RenderDialog.h"

#include "host/app/Interface.h"
#include "host/app/RenderElements.h"
#include "host/app/Renderer.h"
#include "host/objects/ClassDesc.h"
#include "host/objects/HostText.h"
#include "host/ui/Dialogs.h"
#include "host/ui/HostWindows.h"
#include "host/ui/ParamMap2.h"

#include <algorithm>

namespace Velmix::Host {

IRendParams::~IRendParams() = default;
RendParamDlg::~RendParamDlg() = default;

HostRenderSetup::HostRenderSetup(Interface& core) : m_core(&core) {}

// Closing without OK means that settings not yet accepted are rejected when the object goes away.
HostRenderSetup::~HostRenderSetup() { close(false); }

bool HostRenderSetup::open(MSTR& error) {
    close(false);
    Renderer* renderer = m_core->GetCurrentRenderer();
    if (!renderer) {
        error = u"there is no current renderer";
        return false;
    }
    // The control and window classes must be registered before the window and the panel that are
    // created from them.
    RegisterHostControlClasses();
    RegisterHostWindowClass(u"RenderSetupWindow", DefHostWindowProc, nullptr);
    m_window = CreateHostWindow(u"RenderSetupWindow", u"Render Setup", nullptr);
    m_tabs = std::make_unique<HostTabbedDialog>();
    auto* layout = static_cast<ITabDialogObject*>(renderer->GetInterface(ITabDialogObject::ID));
    // A renderer without a tab-dialog object adds no tabs here, but the elements page below is
    // still added.
    if (layout) {
        layout->AddTabToDialog(m_tabs.get(), nullptr);
        layout->RestoreOpenTab(m_tabs.get());
    }
    // The page is added before the renderer's dialog is created, so GetTabDialog and
    // GetElementRollup already have their answers while CreateParamDialog runs.
    addElementsPage();
    m_renderer = renderer;
    m_dialog = renderer->CreateParamDialog(this, 0);
    // close() returns at once when m_dialog is null, so a renderer without a dialog has its
    // half-built window taken down here.
    if (!m_dialog) {
        closeElementDialog();
        m_elementsPanel = nullptr;
        m_elementRollup = nullptr;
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
        // The open tab has to be remembered while the tabbed dialog still exists.
        layout->RememberOpenTab(m_tabs.get());
    }
    RendParamDlg* dialog = m_dialog;
    // Cleared before the renderer's code is called: a close() made from within AcceptParams or
    // RejectParams finds the window closed and does nothing, so the dialog is not deleted twice.
    m_dialog = nullptr;
    if (accept) {
        dialog->AcceptParams();
    } else {
        dialog->RejectParams();
    }
    dialog->DeleteThis();
    // The element's rollouts sit in the rollup window of a page of m_tabs, so their dialog goes
    // first and the pointers to the rollup and panel are cleared before the tabs are destroyed.
    closeElementDialog();
    m_elementsPanel = nullptr;
    m_elementRollup = nullptr;
    m_elements = nullptr;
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

// Pages are tried in order, each by name and then by index, and the first match wins. The index is
// compared as text: "1" selects the second page, unless the first page is itself named "1".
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

namespace {

// Describes the panel whose controls fillElementsPanel fills and elementsPanelProc listens to,
// matched by their ids. The controls have to fit the 217 by 118 area: the list ends at 6 + 206 =
// 212 across, the last row at 104 + 10 = 114 down.
void registerElementsPanel() {
    using S = HostRenderSetup;
    DialogTemplate t;
    t.id = S::ELEMENTS_PANEL;
    t.width = 217;
    t.height = 118;
    t.title = u"Render Elements";
    auto& c = t.controls;
    c.push_back(MakeDialogControl(S::IDC_ELEMENTS_ACTIVE, WC_BUTTON, u"Elements Active", 6, 4, 90, 10, BS_AUTOCHECKBOX));
    c.push_back(MakeDialogControl(S::IDC_ELEMENT_CLASS, WC_COMBOBOX, u"", 6, 18, 140, 60));
    c.push_back(MakeDialogControl(S::IDC_ELEMENT_ADD, WC_BUTTON, u"Add", 150, 18, 30, 12));
    c.push_back(MakeDialogControl(S::IDC_ELEMENT_DELETE, WC_BUTTON, u"Delete", 182, 18, 30, 12));
    // The label has id 0 because no code looks it up.
    c.push_back(MakeDialogControl(0, WC_STATIC, u"Elements:", 6, 34, 60, 10));
    c.push_back(MakeDialogControl(S::IDC_ELEMENT_LIST, WC_LISTBOX, u"", 6, 45, 206, 56));
    c.push_back(MakeDialogControl(S::IDC_ELEMENT_ENABLED, WC_BUTTON, u"Enabled", 6, 104, 60, 10, BS_AUTOCHECKBOX));
    // Registered under a null module, the same module and id that AppendRollup is given later.
    RegisterDialogTemplate(nullptr, t);
}

// Gives null both for a null target and for one that is not a render element, so callers need only
// one test.
IRenderElement* asRenderElement(ReferenceTarget* target) { return dynamic_cast<IRenderElement*>(target); }

} // namespace

void HostRenderSetup::addElementsPage() {
    // Without a manager there is no elements page, and the element methods return false or null.
    m_elements = m_core->GetRenderElementMgr(0);
    if (!m_elements) {
        return;
    }
    // The position in this list is also the position in the drop-down, which is how addElement
    // finds the class. It is rebuilt at each opening, so classes listed since then appear.
    m_elementClasses.clear();
    const ClassDirectory& directory = GetClassDirectory();
    for (int i = 0; i < directory.Count(); ++i) {
        ClassDesc* desc = directory.Get(i).desc;
        if (desc && desc->SuperClassID() == RENDER_ELEMENT_CLASS_ID && desc->IsPublic()) {
            m_elementClasses.push_back(desc);
        }
    }
    registerElementsPanel();
    ITabPage* page = m_tabs->AddPage(u"Render Elements", nullptr, ELEMENTS_PAGE, nullptr, 0, 0, 0, 0, 0, 0);
    m_elementRollup = page ? page->GetRollout() : nullptr;
    if (!m_elementRollup) {
        return;
    }
    // The this pointer travels as the panel's parameter and reaches elementsPanelProc with
    // WM_INITDIALOG.
    const int index = m_elementRollup->AppendRollup(nullptr, ELEMENTS_PANEL, &HostRenderSetup::elementsPanelProc,
                                                    u"Render Elements", LPARAM(this));
    m_elementsPanel = index >= 0 ? m_elementRollup->GetPanelDlg(index) : nullptr;
    m_selected = -1;
    fillElementsPanel();
}

// Brings the whole panel in line with the manager and m_selected; it is called after each change
// that shows in the list.
void HostRenderSetup::fillElementsPanel() {
    HWND panel = m_elementsPanel;
    if (!panel || !m_elements) {
        return;
    }
    CheckDlgButton(panel, IDC_ELEMENTS_ACTIVE, m_elements->GetElementsActive() ? BST_CHECKED : BST_UNCHECKED);
    // The class list is filled only when its count differs, so the user's choice in the drop-down
    // survives a refresh. With three classes the first call sees 0 and fills it; later calls see 3
    // and leave it alone.
    if (SendDlgItemMessage(panel, IDC_ELEMENT_CLASS, CB_GETCOUNT, 0, 0) != LRESULT(m_elementClasses.size())) {
        SendDlgItemMessage(panel, IDC_ELEMENT_CLASS, CB_RESETCONTENT, 0, 0);
        for (ClassDesc* desc : m_elementClasses) {
            SendDlgItemMessage(panel, IDC_ELEMENT_CLASS, CB_ADDSTRING, 0, LPARAM(desc->ClassName()));
        }
        SendDlgItemMessage(panel, IDC_ELEMENT_CLASS, CB_SETCURSEL, 0, 0);
    }
    SendDlgItemMessage(panel, IDC_ELEMENT_LIST, LB_RESETCONTENT, 0, 0);
    for (int i = 0; i < m_elements->NumRenderElements(); ++i) {
        IRenderElement* element = asRenderElement(m_elements->GetRenderElement(i));
        // An entry that is not a render element still gets a row, so that list rows and manager
        // indices stay the same numbers.
        MSTR name = element ? MSTR(element->ElementName()) : MSTR(u"?");
        if (element && !element->IsEnabled()) {
            name += u" (off)";
        }
        SendDlgItemMessage(panel, IDC_ELEMENT_LIST, LB_ADDSTRING, 0, LPARAM(name.c_str()));
    }
    // Emptying the list lost its selection, so it is set again; -1 selects nothing.
    SendDlgItemMessage(panel, IDC_ELEMENT_LIST, LB_SETCURSEL, WPARAM(m_selected), 0);
    IRenderElement* selected = asRenderElement(selectedElement());
    EnableWindow(GetDlgItem(panel, IDC_ELEMENT_ENABLED), selected ? 1 : 0);
    EnableWindow(GetDlgItem(panel, IDC_ELEMENT_DELETE), selected ? 1 : 0);
    EnableWindow(GetDlgItem(panel, IDC_ELEMENT_ADD), m_elementClasses.empty() ? 0 : 1);
    CheckDlgButton(panel, IDC_ELEMENT_ENABLED, selected && selected->IsEnabled() ? BST_CHECKED : BST_UNCHECKED);
}

IRollupWindow* HostRenderSetup::GetElementRollup() { return m_elementRollup; }

// The index is checked against the manager's present count, so one left over after elements were
// removed elsewhere gives null.
ReferenceTarget* HostRenderSetup::selectedElement() {
    if (!m_elements || m_selected < 0 || m_selected >= m_elements->NumRenderElements()) {
        return nullptr;
    }
    return m_elements->GetRenderElement(m_selected);
}

void HostRenderSetup::closeElementDialog() {
    if (ParamDlg* dialog = m_elementDialog) {
        // The member is cleared first, so a call back into this object during DeleteThis no longer
        // sees the dying dialog.
        m_elementDialog = nullptr;
        dialog->DeleteThis();
    }
}

// With three elements, -1 to 2 are accepted. The old dialog is closed before the new one is made,
// as both use the same rollup window.
bool HostRenderSetup::selectElement(int index) {
    if (!m_elements || index < -1 || index >= m_elements->NumRenderElements()) {
        return false;
    }
    closeElementDialog();
    m_selected = index;
    if (IRenderElement* element = asRenderElement(selectedElement())) {
        m_elementDialog = element->CreateParamDialog(this);
    }
    fillElementsPanel();
    return true;
}

bool HostRenderSetup::addElement(int classIndex) {
    if (!m_elements || classIndex < 0 || classIndex >= int(m_elementClasses.size())) {
        return false;
    }
    // The created object is taken as an Animatable; the dynamic casts below then check that it is
    // a reference target and a render element.
    auto* element = static_cast<Animatable*>(m_elementClasses[std::size_t(classIndex)]->Create(0));
    auto* target = dynamic_cast<ReferenceTarget*>(element);
    if (!target || !asRenderElement(target) || !m_elements->AddRenderElement(target)) {
        if (element) {
            // An object the manager did not take has no other owner, so it is deleted here.
            element->DeleteThis();
        }
        return false;
    }
    // The manager appends, so the new element is the last one.
    return selectElement(m_elements->NumRenderElements() - 1);
}

bool HostRenderSetup::deleteSelectedElement() {
    ReferenceTarget* element = selectedElement();
    if (!element) {
        return false;
    }
    // The dialog edits the element, so it must be gone before the manager lets go of that element.
    closeElementDialog();
    m_elements->RemoveRenderElement(element);
    const int count = m_elements->NumRenderElements();
    // The selection stays at the same index, which is now the next element, or moves to the new
    // last one. Deleting index 2 of three leaves a count of 2 and selects min(2, 1) = 1.
    return selectElement(count == 0 ? -1 : std::min(m_selected, count - 1));
}

INT_PTR HostRenderSetup::elementsPanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtr(window, GWLP_USERDATA, LONG_PTR(lParam));
        return 1;
    }
    // Messages that arrive before WM_INITDIALOG find no object stored and are left unhandled.
    auto* setup = reinterpret_cast<HostRenderSetup*>(GetWindowLongPtr(window, GWLP_USERDATA));
    if (!setup || message != WM_COMMAND || !setup->m_elements) {
        return 0;
    }
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    if (id == IDC_ELEMENT_ADD && code == BN_CLICKED) {
        // With nothing chosen the drop-down answers -1, which addElement refuses.
        setup->addElement(int(SendDlgItemMessage(window, IDC_ELEMENT_CLASS, CB_GETCURSEL, 0, 0)));
    } else if (id == IDC_ELEMENT_DELETE && code == BN_CLICKED) {
        setup->deleteSelectedElement();
    } else if (id == IDC_ELEMENT_LIST && code == LBN_SELCHANGE) {
        const LRESULT index = SendDlgItemMessage(window, IDC_ELEMENT_LIST, LB_GETCURSEL, 0, 0);
        setup->selectElement(index == LB_ERR ? -1 : int(index));
    } else if (id == IDC_ELEMENT_ENABLED && code == BN_CLICKED) {
        if (IRenderElement* element = asRenderElement(setup->selectedElement())) {
            element->SetEnabled(IsDlgButtonChecked(window, IDC_ELEMENT_ENABLED) == BST_CHECKED ? 1 : 0);
            // The refill updates the " (off)" mark in the list row.
            setup->fillElementsPanel();
        }
    } else if (id == IDC_ELEMENTS_ACTIVE && code == BN_CLICKED) {
        setup->m_elements->SetElementsActive(IsDlgButtonChecked(window, IDC_ELEMENTS_ACTIVE) == BST_CHECKED ? 1 : 0);
    }
    return 0;
}

} // namespace Velmix::Host
