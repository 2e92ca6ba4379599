#pragma once
// Three small objects the renderer hands to the host: the display filter "Non-Velmix" (hides the
// product's scene objects), the select filter "Velmix" (only the product's scene objects can be
// selected), and the tab-dialog object that lays out the render-settings dialog: its pages
// "Scene", "Performance" and "System", the host tabs it accepts and the page that opens first
// (remembered as "OpenRenderSettingsTab" in SystemSettings.ini).
//
// Thread rules: the user-interface thread.

#include "host/app/Interface.h"
#include "host/app/TabDialogs.h"

namespace Velmix {

/// The product's scene objects: volume fractal, light, proxy, scatter and sun.
bool isProductSceneClass(Host::Class_ID id);

class VelmixDisplayFilter : public Host::DisplayFilterCallback {
public:
    const Host::MCHAR* GetName() override { return u"Non-Velmix"; }
    Host::BOOL IsVisible(Host::SClass_ID, Host::Class_ID id, Host::INode*) override { return isProductSceneClass(id) ? 0 : 1; }
};

class VelmixSelectFilter : public Host::SelectFilterCallback {
public:
    const Host::MCHAR* GetName() override { return u"Velmix"; }
    Host::DWORD IsFiltered(Host::SClass_ID, Host::Class_ID id, Host::INode*) override { return isProductSceneClass(id) ? 1 : 0; }
};

class VelmixTabDialogObject : public Host::ITabDialogObject {
public:
    struct Tab {
        Host::Class_ID pageId;
        const char* name;
    };
    static const Tab TABS[5];

    void RestoreOpenTab(Host::ITabbedDialog* dialog) override;
    Host::BOOL RememberOpenTab(Host::ITabbedDialog* dialog) override;
    void AddTabToDialog(Host::ITabbedDialog* dialog, Host::ITabDialogPluginTab* tab) override;
    int AcceptTab(Host::ITabDialogPluginTab* tab) override;

private:
    Host::ITabPage* m_pages[3] = {nullptr, nullptr, nullptr};
};

VelmixDisplayFilter& velmixDisplayFilter();
VelmixSelectFilter& velmixSelectFilter();
VelmixTabDialogObject& velmixTabDialogObject();

} // namespace Velmix
