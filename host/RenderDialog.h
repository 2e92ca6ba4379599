#pragma once
// The render setup window as a renderer's settings dialog sees it: the host asks the renderer for
// its dialog (Renderer::CreateParamDialog) with the window's IRendParams, which gives the current
// time and the tabbed dialog whose pages the renderer's tab-dialog object added. Closing the
// window with OK accepts the dialog's work, closing it with Cancel rejects it; the host then
// deletes the dialog (DeleteThis).
//
// HostRenderSetup is the layer's render setup window: it lays out the tabs through the current
// renderer's ITabDialogObject, creates the renderer's dialog and keeps both until it closes.
//
// Thread rules: the user-interface thread.

#include "host/TabDialogs.h"

namespace Velmix::Host {

class Interface;
class Renderer;

class IRendParams {
public:
    virtual ~IRendParams();
    virtual TimeValue GetTime() = 0;
    /// The render setup window.
    virtual HWND GetHWnd() = 0;
    /// The tabbed dialog of the render settings (null when the window shows no tabs).
    virtual ITabbedDialog* GetTabDialog() = 0;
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

    /// The tabbed dialog (null while closed).
    HostTabbedDialog* tabs() { return m_tabs.get(); }
    /// The rollup window of the current page; null while closed or for a page without one.
    IRollupWindow* currentRollup();
    /// Makes the page of that name (case-insensitive) or index current; false when none.
    bool selectPage(const MSTR& nameOrIndex);
    RendParamDlg* dialog() { return m_dialog; }

private:
    Interface* m_core;
    HWND m_window = nullptr;
    std::unique_ptr<HostTabbedDialog> m_tabs;
    RendParamDlg* m_dialog = nullptr;
    Renderer* m_renderer = nullptr;
};

} // namespace Velmix::Host
