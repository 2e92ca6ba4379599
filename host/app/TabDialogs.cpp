/*
 * Keeps the dialog's pages as heap objects owned by m_pages, so an ITabPage pointer handed out
 * stays valid while the vector grows, until the dialog is destroyed. AddPage looks the id up
 * through GetPage first, which keeps ids unique.
 */
#include "host/app/TabDialogs.h"

namespace Velmix::Host {

class HostTabbedDialog::Page : public ITabPage {
public:
    Page(const MCHAR* name, Class_ID id, int width) : name(name ? name : u""), id(id), rollup(nullptr, width) {}
    Class_ID GetPageID() override { return id; }
    IRollupWindow* GetRollout() override { return &rollup; }
    MSTR name;
    Class_ID id;
    HostRollupWindow rollup;
};

// Defined here because destroying the unique_ptr elements needs the complete Page, which the
// header only declares.
HostTabbedDialog::HostTabbedDialog() = default;
HostTabbedDialog::~HostTabbedDialog() = default;

ITabPage* HostTabbedDialog::GetPage(Class_ID id) {
    for (const auto& page : m_pages) {
        if (page->id == id) {
            return page.get();
        }
    }
    return nullptr;
}

ITabPage* HostTabbedDialog::AddPage(const MCHAR* name, void*, Class_ID id, ITabDialogPluginTab*, int, int width, int, int,
                                    int, int) {
    // A repeated id gets the page already there; the new name and width are ignored.
    if (ITabPage* existing = GetPage(id)) {
        return existing;
    }
    m_pages.push_back(std::make_unique<Page>(name, id, width > 0 ? width : 0));
    // The first page added becomes current.
    if (!m_current) {
        m_current = m_pages.back().get();
    }
    return m_pages.back().get();
}

ITabPage* HostTabbedDialog::PageAt(int i) const {
    return i >= 0 && i < NumPages() ? m_pages[std::size_t(i)].get() : nullptr;
}

const MCHAR* HostTabbedDialog::PageName(int i) const {
    return i >= 0 && i < NumPages() ? m_pages[std::size_t(i)]->name.c_str() : u"";
}

} // namespace Velmix::Host
