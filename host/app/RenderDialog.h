#pragma once
// The render setup window as a renderer's settings dialog sees it: the host asks the renderer for
// its dialog (Renderer::CreateParamDialog) with the window's IRendParams, which gives the current
// time and the tabbed dialog whose pages the renderer's tab-dialog object added. Closing the
// window with OK accepts the dialog's work, closing it with Cancel rejects it; the host then
// deletes the dialog (DeleteThis).
//
// HostRenderSetup is the layer's render setup window: it lays out the tabs through the current
// renderer's ITabDialogObject, creates the renderer's dialog and keeps both until it closes. When
// the host has a render-element manager it adds its own "Render Elements" tab: a panel with the
// element list (add an element of a chosen class, delete, enable, select) and, below it, the
// rollouts of the selected element (IRenderElement::CreateParamDialog in GetElementRollup).
//
// Thread rules: the user-interface thread.

#include "host/app/TabDialogs.h"

#include <vector>

namespace Velmix::Host {

class Interface;
class ClassDesc;
class IRenderElementMgr;
class IRollupWindow;
class ParamDlg;
class ReferenceTarget;
class Renderer;

class IRendParams {
public:
    virtual ~IRendParams();
    virtual TimeValue GetTime() = 0;
    /// The render setup window.
    virtual HWND GetHWnd() = 0;
    /// The tabbed dialog of the render settings (null when the window shows no tabs).
    virtual ITabbedDialog* GetTabDialog() = 0;
    /// The rollup window in which render elements add their rollouts (null when none is shown).
    virtual IRollupWindow* GetElementRollup() { return nullptr; }
};

class RendParamDlg {
public:
    virtual ~RendParamDlg();
    /// The user closed the window with OK.
    virtual void AcceptParams() = 0;
    /// The user closed the window with Cancel.
    virtual void RejectParams() {}
    virtual void DeleteThis() = 0;
};

class HostRenderSetup : public IRendParams {
public:
    explicit HostRenderSetup(Interface& core);
    ~HostRenderSetup() override;
    HostRenderSetup(const HostRenderSetup&) = delete;
    HostRenderSetup& operator=(const HostRenderSetup&) = delete;

    /// Opens the window for the current renderer (closing an open one with Cancel first); false
    /// with the reason when there is no renderer or it offers no dialog.
    bool open(MSTR& error);
    /// Closes the window: accept is OK, else Cancel. Nothing when it is not open.
    void close(bool accept);
    bool isOpen() const { return m_dialog != nullptr; }

    TimeValue GetTime() override;
    HWND GetHWnd() override { return m_window; }
    ITabbedDialog* GetTabDialog() override { return m_tabs.get(); }
    IRollupWindow* GetElementRollup() override;

    /// The page id of the render-elements tab and its panel's template (the layer's own module)
    /// with its controls.
    static constexpr Class_ID ELEMENTS_PAGE{0x2a6f1c3e, 0x5b0d7e91};
    static constexpr int ELEMENTS_PANEL = 0x7e10;
    enum ElementsControl : int {
        IDC_ELEMENTS_ACTIVE = 1001,
        IDC_ELEMENT_LIST = 1002,
        IDC_ELEMENT_CLASS = 1003,
        IDC_ELEMENT_ADD = 1004,
        IDC_ELEMENT_DELETE = 1005,
        IDC_ELEMENT_ENABLED = 1006,
    };
    /// Adds an element of the class at that index of the class list (the public render-element
    /// classes the host knows, in the panel's drop-down order) and selects it; false for no class.
    bool addElement(int classIndex);
    /// Shows the rollouts of the manager's element at index (-1: none); false outside the list.
    bool selectElement(int index);
    /// Removes the selected element from the manager; false when none is selected.
    bool deleteSelectedElement();
    /// The selected element (null: none) and its rollouts (null when it has none).
    ReferenceTarget* selectedElement();
    ParamDlg* elementDialog() { return m_elementDialog; }

    /// The tabbed dialog (null while closed).
    HostTabbedDialog* tabs() { return m_tabs.get(); }
    /// The rollup window of the current page; null while closed or for a page without one.
    IRollupWindow* currentRollup();
    /// Makes the page of that name (case-insensitive) or index current; false when none.
    bool selectPage(const MSTR& nameOrIndex);
    RendParamDlg* dialog() { return m_dialog; }

private:
    static INT_PTR elementsPanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void addElementsPage();
    void fillElementsPanel();
    void closeElementDialog();

    Interface* m_core;
    IRenderElementMgr* m_elements = nullptr;
    IRollupWindow* m_elementRollup = nullptr;
    HWND m_elementsPanel = nullptr;
    std::vector<ClassDesc*> m_elementClasses;
    int m_selected = -1;
    ParamDlg* m_elementDialog = nullptr;
    HWND m_window = nullptr;
    std::unique_ptr<HostTabbedDialog> m_tabs;
    RendParamDlg* m_dialog = nullptr;
    Renderer* m_renderer = nullptr;
};

} // namespace Velmix::Host
