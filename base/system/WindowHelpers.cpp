/*
 * Each helper wraps the handle in a temporary ItemList or PopupMenu, or asks the module itself,
 * and hands the result straight back, so nothing is kept between calls.
 */
#include "base/system/WindowHelpers.h"

#include "base/platform/gui/ItemList.h"
#include "base/platform/gui/PopupMenu.h"
#include "base/platform/gui/ResourceModule.h"

namespace Velmix::WinApi {

// Callers compare with the header's constant while the value comes from ItemList, so a difference
// between the two would hide the error.
static_assert(LISTBOX_ERROR_DATA == ItemList::ERROR_DATA);

int addItemToCombobox(NativeWindow comboBox, std::uint64_t data, const String& text) {
    return ItemList(comboBox).append(data, text);
}

int addItemToListbox(NativeWindow listBox, std::uint64_t data, const String& text) {
    return ItemList(listBox).append(data, text);
}

int listboxItemCount(NativeWindow listBox) {
    return ItemList(listBox).count();
}

std::uint64_t listboxItemData(NativeWindow listBox, int index) {
    return ItemList(listBox).data(index);
}

void resetListbox(NativeWindow listBox) {
    ItemList(listBox).clear();
}

int selectedIndexInListbox(NativeWindow listBox) {
    return ItemList(listBox).selection();
}

std::uint64_t selectedDataInListbox(NativeWindow listBox) {
    const ItemList items(listBox);
    // With nothing selected the index is -1, which data() answers with LISTBOX_ERROR_DATA.
    return items.data(items.selection());
}

std::uint64_t selectedDataInCombobox(NativeWindow comboBox) {
    const ItemList items(comboBox);
    return items.data(items.selection());
}

int doPopupMenu(const Array<String>& texts, NativeWindow owner) {
    if (!owner) {
        return -1;
    }
    PopupMenu menu(texts);
    return menu.choose(toWxWindow(owner));
}

ArrayView<const std::uint8_t> getFileResourceData(NativeModule module, int id) {
    if (!module) {
        return {};
    }
    // The mask works for negative ids too: -65524 & 0xFFFF is 12.
    return module->find(ResourceModule::Type::FILE, std::uint16_t(id & 0xFFFF));
}

} // namespace Velmix::WinApi
