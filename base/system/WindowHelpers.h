#pragma once
// Small chores for the windows of the hosts: list and combo box items with 64-bit data values, a
// popup menu of texts, and embedded file resources. Windows are wxWidgets windows given by handle
// (NativeWindow); list and combo boxes are any window that holds items (wxListBox, wxComboBox,
// wxChoice ...). Failures are results (-1, 0, a null view), nothing throws and nothing shows a
// message.
//
// Thread rules: the window functions run on the thread that owns the window; getFileResourceData
// on any thread.

#include "base/common/Array.h"
#include "base/common/String.h"
#include "base/platform/gui/NativeHandles.h"

#include <cstdint>

namespace Velmix::WinApi {

/// The data value of an index that names no item.
inline constexpr std::uint64_t LISTBOX_ERROR_DATA = ~std::uint64_t(0);

/// Adds an item with its data value at the end (at its sorted place in a sorted box); its index,
/// -1 when the window holds no items.
int addItemToCombobox(NativeWindow comboBox, std::uint64_t data, const String& text);
int addItemToListbox(NativeWindow listBox, std::uint64_t data, const String& text);

/// Number of items; 0 for a window that holds none.
int listboxItemCount(NativeWindow listBox);

/// The item's data value; LISTBOX_ERROR_DATA for an index out of range, 0 for a window that holds
/// no items and for an item added without data.
std::uint64_t listboxItemData(NativeWindow listBox, int index);

/// Removes every item.
void resetListbox(NativeWindow listBox);

/// The selected item's index, -1 when none is selected (the first selected one in a list box with
/// multiple selection).
int selectedIndexInListbox(NativeWindow listBox);

/// The selected item's data value; LISTBOX_ERROR_DATA when none is selected.
std::uint64_t selectedDataInListbox(NativeWindow listBox);
std::uint64_t selectedDataInCombobox(NativeWindow comboBox);

/// Shows a popup menu of the texts at the mouse cursor, owned by owner, the last text on top; the
/// index in texts of the chosen one, -1 when the menu is dismissed or there is no owner.
int doPopupMenu(const Array<String>& texts, NativeWindow owner);

/// The bytes of the module's resource of type "FILE" and id & 0xFFFF; a null view when the module
/// is null or has no such resource. Valid as long as the module.
ArrayView<const std::uint8_t> getFileResourceData(NativeModule module, int id);

} // namespace Velmix::WinApi
