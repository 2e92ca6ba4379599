#include "base/platform/gui/ItemList.h"

#include "base/common/String.h"

#include <wx/ctrlsub.h>
#include <wx/listbox.h>

static_assert(sizeof(void*) == sizeof(std::uint64_t), "item data is kept as client data");

namespace Velmix {

ItemList::ItemList(NativeWindow window) {
    if (wxWindow* native = toWxWindow(window)) {
        m_items = dynamic_cast<wxItemContainer*>(native);
        m_listBox = dynamic_cast<wxListBox*>(native);
    }
}

int ItemList::append(std::uint64_t data, const String& text) {
    // A container keeps either untyped data or client objects; mixing them is refused by the
    // toolkit.
    if (!m_items || m_items->HasClientObjectData()) {
        return -1;
    }
    return m_items->Append(toWxString(text), reinterpret_cast<void*>(static_cast<std::uintptr_t>(data)));
}

int ItemList::count() const {
    return m_items ? int(m_items->GetCount()) : 0;
}

std::uint64_t ItemList::data(int index) const {
    if (!m_items) {
        return 0;
    }
    if (index < 0 || unsigned(index) >= m_items->GetCount()) {
        return ERROR_DATA;
    }
    if (!m_items->HasClientUntypedData()) {
        return 0;
    }
    return static_cast<std::uint64_t>(
        reinterpret_cast<std::uintptr_t>(m_items->GetClientData(unsigned(index))));
}

int ItemList::selection() const {
    if (!m_items) {
        return -1;
    }
    if (m_listBox && m_listBox->HasMultipleSelection()) {
        wxArrayInt selected;
        return m_listBox->GetSelections(selected) > 0 ? selected[0] : -1;
    }
    const int index = m_items->GetSelection();
    return index < 0 ? -1 : index;
}

void ItemList::clear() {
    if (m_items) {
        m_items->Clear();
    }
}

} // namespace Velmix
