/*
 * Decides which scene objects belong to the product by comparing class ids with a fixed list, and
 * manages the pages of the render-settings dialog through one shared tab object. The TABS table
 * ties page ids to the names kept in the system settings: RememberOpenTab() writes a name and
 * RestoreOpenTab() turns it back into a page.
 */
#include "hostplugin/ui/SceneFilters.h"

#include "base/common/String.h"
#include "host/objects/HostText.h"
#include "hostplugin/velmixApi/MaxEnvironment.h"
#include "hostutils/contract/HostClassIds.h"
#include "hostutils/contract/PluginContract.h"

namespace Velmix {

namespace {

constexpr Host::Class_ID PRODUCT_SCENE_CLASSES[] = {
    Contract::utilityClassId(u"VxFractal"), Contract::utilityClassId(u"VelmixLight"),
    Contract::utilityClassId(u"VxProxy"), Contract::utilityClassId(u"VxScatter"),
    Contract::utilityClassId(u"VelmixSun")};

} // namespace

bool isProductSceneClass(Host::Class_ID id) {
    for (const Host::Class_ID& product : PRODUCT_SCENE_CLASSES) {
        if (product == id) {
            return true;
        }
    }
    return false;
}

// AddTabToDialog() takes entries 2 to 4 as the added pages, and TabManager reaches a rollout's
// page as TABS[2 + tab], so the order matters.
const VelmixTabDialogObject::Tab VelmixTabDialogObject::TABS[5] = {
    {{0x523D70D6, 0x64DF4772}, "Common"},
    {{0x5C357270, 0x5D465362}, "Elements"},
    {{0x06816841, 0x00001111}, "Scene"},
    {{0x06816841, 0x00002222}, "Performance"},
    {{0x06816841, 0x00003333}, "System"},
};

void VelmixTabDialogObject::RestoreOpenTab(Host::ITabbedDialog* dialog) {
    MaxEnvironment* environment = MaxEnvironment::get();
    if (!environment || !dialog) {
        return;
    }
    const String stored = environment->getSystemSetting("OpenRenderSettingsTab");
    for (const Tab& tab : TABS) {
        if (stored.toLower() == String(tab.name).toLower()) {
            // A known name whose page this dialog lacks leaves the current page as it is.
            if (Host::ITabPage* page = dialog->GetPage(tab.pageId)) {
                dialog->SetCurrentPage(page);
            }
            return;
        }
    }
}

Host::BOOL VelmixTabDialogObject::RememberOpenTab(Host::ITabbedDialog* dialog) {
    MaxEnvironment* environment = MaxEnvironment::get();
    Host::ITabPage* page = dialog ? dialog->GetCurrentPage() : nullptr;
    if (!environment || !page) {
        return 0;
    }
    for (const Tab& tab : TABS) {
        if (tab.pageId == page->GetPageID()) {
            environment->setSystemSetting("OpenRenderSettingsTab", tab.name);
            environment->saveSystemSettings();
            return 0;
        }
    }
    // A page outside the table leaves the last stored name in place.
    return 0;
}

void VelmixTabDialogObject::AddTabToDialog(Host::ITabbedDialog* dialog, Host::ITabDialogPluginTab* tab) {
    for (int i = 0; i < 3; ++i) {
        const Tab& added = TABS[2 + i];
        m_pages[i] = dialog->AddPage(Host::toHost(String(added.name)).c_str(), nullptr, added.pageId, tab, -1, 222, 0, 0,
                                     50, -1);
    }
}

int VelmixTabDialogObject::AcceptTab(Host::ITabDialogPluginTab* tab) {
    if (!tab) {
        return 2;
    }
    // Either test is enough for 0: the superclass 0x1170, or the class id alone whatever the
    // superclass.
    return tab->GetSuperClassID() == 0x1170 || tab->GetClassID() == HostClassIds::UNTOUCHED_RENDER_TAB ? 0 : 2;
}

VelmixTabDialogObject& velmixTabDialogObject() {
    // Created on the first call and shared from then on, so m_pages holds the pages of the latest
    // AddTabToDialog() call.
    static VelmixTabDialogObject object;
    return object;
}

} // namespace Velmix
