#pragma once
// The host's tabbed render-settings dialog as a renderer sees it: pages identified by class ids,
// the current page, pages a renderer adds, and the plug-in tabs it may accept. A renderer hands
// the host an ITabDialogObject (GetInterface with its id) that lays the dialog out.
//
// Thread rules: the user-interface thread.

#include "host/objects/Animatable.h"
#include "host/ui/RollupWindow.h"

#include <memory>
#include <vector>

namespace Velmix::Host {

/// One page of a tabbed dialog.
class ITabPage {
public:
    virtual ~ITabPage();
    virtual Class_ID GetPageID() = 0;
    /// The page's rollup window; null for a page without one.
    virtual IRollupWindow* GetRollout() { return nullptr; }
};

/// A plug-in's contribution to a tabbed dialog.
class ITabDialogPluginTab {
public:
    virtual ~ITabDialogPluginTab();
    virtual SClass_ID GetSuperClassID() = 0;
    virtual Class_ID GetClassID() = 0;
};

class ITabbedDialog {
public:
    virtual ~ITabbedDialog();
    /// The page of that id; null when the dialog has none.
    virtual ITabPage* GetPage(Class_ID id) = 0;
    virtual ITabPage* GetCurrentPage() = 0;
    virtual void SetCurrentPage(ITabPage* page) = 0;
    /// Adds a page; returns it.
    virtual ITabPage* AddPage(const MCHAR* name, void* dialogProc, Class_ID id, ITabDialogPluginTab* plugin,
                              int controlId, int width, int bottomMargin, int helpId, int order, int category) = 0;
};

/// What a renderer answers for its settings dialog.
class ITabDialogObject : public BaseInterface {
public:
    static constexpr Interface_ID ID{0x313C6DB9, 0x42890BB3};
    Interface_ID GetID() override { return ID; }
    /// Makes the remembered page current.
    virtual void RestoreOpenTab(ITabbedDialog* dialog) = 0;
    /// Remembers the current page; the answer is the host's (FALSE).
    virtual BOOL RememberOpenTab(ITabbedDialog* dialog) = 0;
    virtual void AddTabToDialog(ITabbedDialog* dialog, ITabDialogPluginTab* tab) = 0;
    /// 0 refuses the tab; 2 accepts it.
    virtual int AcceptTab(ITabDialogPluginTab* tab) = 0;
};

/// The layer's tabbed dialog (the render settings): pages with a rollup window each, in the
/// order added.
class HostTabbedDialog : public ITabbedDialog {
public:
    HostTabbedDialog();
    ~HostTabbedDialog() override;
    ITabPage* GetPage(Class_ID id) override;
    ITabPage* GetCurrentPage() override { return m_current; }
    void SetCurrentPage(ITabPage* page) override { m_current = page; }
    ITabPage* AddPage(const MCHAR* name, void* dialogProc, Class_ID id, ITabDialogPluginTab* plugin, int controlId,
                      int width, int bottomMargin, int helpId, int order, int category) override;
    int NumPages() const { return int(m_pages.size()); }
    ITabPage* PageAt(int i) const;
    const MCHAR* PageName(int i) const;

private:
    class Page;
    std::vector<std::unique_ptr<Page>> m_pages;
    ITabPage* m_current = nullptr;
};

} // namespace Velmix::Host
