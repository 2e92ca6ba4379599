// The scene filters the plug-in registers with the host and the render-settings dialog's tab
// object: which objects they hide or let be selected, which page opens first and which is
// remembered.

#include "host/objects/HostText.h"
#include "host/objects/Primitives.h"
#include "hostplugin/testing/RendererTesting.h"
#include "hostplugin/ui/SceneFilters.h"

#include <map>

namespace Velmix {
namespace {

using namespace Testing;

// Minimal page that answers only with its id, which is what the tab object compares.
class Page : public Host::ITabPage {
public:
    explicit Page(Host::Class_ID id) : m_id(id) {}
    Host::Class_ID GetPageID() override { return m_id; }

private:
    Host::Class_ID m_id;
};

/// A dialog with the host's pages and the ones a renderer adds.
class Dialog : public Host::ITabbedDialog {
public:
    Dialog() {
        // The first two ids are the "Common" and "Elements" entries of TABS; the third is in no
        // entry, so a test can stand on a page the tab object doesn't know.
        for (const Host::Class_ID id : {Host::Class_ID(0x523D70D6, 0x64DF4772), Host::Class_ID(0x5C357270, 0x5D465362),
                                        Host::Class_ID(0x1234, 0x5678)}) {
            pages.emplace(id, std::make_unique<Page>(id));
        }
        // The map orders pages by id, so this is the lowest id and not the first one listed; the
        // test sets current itself before relying on it.
        current = pages.begin()->second.get();
    }
    Host::ITabPage* GetPage(Host::Class_ID id) override {
        auto found = pages.find(id);
        return found == pages.end() ? nullptr : found->second.get();
    }
    Host::ITabPage* GetCurrentPage() override { return current; }
    void SetCurrentPage(Host::ITabPage* page) override { current = page; }
    Host::ITabPage* AddPage(const Host::MCHAR* name, void*, Host::Class_ID id, Host::ITabDialogPluginTab*, int, int, int,
                            int, int, int) override {
        added.push_back(Host::fromHost(name).toUtf8());
        // The map owns the page, and the returned pointer holds until the same id is added again
        // or the dialog is destroyed.
        return (pages[id] = std::make_unique<Page>(id)).get();
    }

    std::map<Host::Class_ID, std::unique_ptr<Page>> pages;
    Host::ITabPage* current = nullptr;
    std::vector<std::string> added;
};

// Reports a freely chosen superclass and class id, so each condition in AcceptTab() can be met
// separately.
class Tab : public Host::ITabDialogPluginTab {
public:
    Tab(Host::SClass_ID superClass, Host::Class_ID id) : m_superClass(superClass), m_id(id) {}
    Host::SClass_ID GetSuperClassID() override { return m_superClass; }
    Host::Class_ID GetClassID() override { return m_id; }

private:
    Host::SClass_ID m_superClass;
    Host::Class_ID m_id;
};

class SceneFiltersTest : public RendererFixture {};

TEST_F(SceneFiltersTest, TheFiltersTellTheProductsSceneObjectsFromTheRest) {
    // Written out as numbers instead of taken from the filter's own list, so a changed id there
    // makes the test fail.
    const Host::Class_ID product[] = {{0xA81B220E, 0x7964D0A3}, {0x423045E5, 0x294C5879}, {0x2B0264BC, 0x05EC07F5},
                                      {0x63B20069, 0x325E5220}, {0x7C3A3C80, 0x09CF576F}};
    const Host::Class_ID others[] = {Host::Class_ID(0x10, 0), Host::Class_ID(0x1011, 0), Host::Class_ID(0x11, 0)};
    VelmixDisplayFilter& display = velmixDisplayFilter();
    VelmixSelectFilter& select = velmixSelectFilter();
    EXPECT_EQ(Host::fromHost(display.GetName()), "Non-Velmix");
    EXPECT_EQ(Host::fromHost(select.GetName()), "Velmix");
    // The two filters must answer in opposite ways: a product object is not visible under the
    // display filter but passes the select filter.
    for (const Host::Class_ID& id : product) {
        EXPECT_FALSE(display.IsVisible(Host::GEOMOBJECT_CLASS_ID, id, nullptr));
        EXPECT_TRUE(select.IsFiltered(Host::GEOMOBJECT_CLASS_ID, id, nullptr));
    }
    for (const Host::Class_ID& id : others) {
        EXPECT_TRUE(display.IsVisible(Host::GEOMOBJECT_CLASS_ID, id, nullptr));
        EXPECT_FALSE(select.IsFiltered(Host::GEOMOBJECT_CLASS_ID, id, nullptr));
    }
}

TEST_F(SceneFiltersTest, TheTabObjectOpensTheRememberedPageInAnyLetterCase) {
    VelmixTabDialogObject& tabs = velmixTabDialogObject();
    MaxEnvironment* environment = MaxEnvironment::get();
    Dialog dialog;
    // Its superclass is 0x1171 and its class id is not the one AcceptTab() looks for, so the
    // result at the end is 2.
    Tab anyTab(0x1170 + 1, Host::Class_ID(1, 1));
    tabs.AddTabToDialog(&dialog, &anyTab);
    EXPECT_EQ(dialog.added, (std::vector<std::string>{"Scene", "Performance", "System"}));

    struct Case {
        const char* stored;
        Host::Class_ID opens;
    } cases[] = {
        {"pErFoRmAnCe", Host::Class_ID(0x06816841, 0x00002222)},
        {"Elements", Host::Class_ID(0x5C357270, 0x5D465362)},
        {"nothing like it", Host::Class_ID(0x1234, 0x5678)},
        {"", Host::Class_ID(0x1234, 0x5678)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Starting each case on the page outside TABS shows whether RestoreOpenTab() moved: an
        // unmatched name must leave 0x1234 current.
        dialog.current = dialog.GetPage(Host::Class_ID(0x1234, 0x5678));
        environment->setSystemSetting("OpenRenderSettingsTab", c.stored);
        tabs.RestoreOpenTab(&dialog);
        EXPECT_EQ(dialog.current->GetPageID(), c.opens);
    }
    // The page left open is remembered; a page that is none of the five stores nothing.
    dialog.current = dialog.GetPage(Host::Class_ID(0x06816841, 0x00003333));
    // The return value is 0 on each path, so only the stored setting tells whether the page was
    // remembered.
    EXPECT_FALSE(tabs.RememberOpenTab(&dialog));
    EXPECT_EQ(environment->getSystemSetting("OpenRenderSettingsTab"), "System");
    dialog.current = dialog.GetPage(Host::Class_ID(0x1234, 0x5678));
    EXPECT_FALSE(tabs.RememberOpenTab(&dialog));
    // Still the name from the step before, as 0x1234 has no entry in TABS.
    EXPECT_EQ(environment->getSystemSetting("OpenRenderSettingsTab"), "System");

    Tab lights(0x1170, Host::Class_ID(7, 7));
    Tab refused(0x10, Host::Class_ID(0x4FA95E9B, 0x09A26E66));
    EXPECT_EQ(tabs.AcceptTab(&lights), 0);
    // With superclass 0x10 the first condition fails, so the 0 here can come only from the class
    // id.
    EXPECT_EQ(tabs.AcceptTab(&refused), 0);
    EXPECT_EQ(tabs.AcceptTab(&anyTab), 2);
}

} // namespace
} // namespace Velmix
