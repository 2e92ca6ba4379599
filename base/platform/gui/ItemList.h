#pragma once
// The items of a list box or combo box window (any wxItemContainer: wxListBox, wxComboBox,
// wxChoice ...), each with a 64-bit data value kept as the item's client data, answering as the
// list and combo box messages do: a failure is a result (-1, 0, ERROR_DATA), never an exception or
// a toolkit assertion.
//
// Thread rules: on the thread that owns the window only.

#include "base/platform/gui/NativeHandles.h"

#include <cstdint>

class wxItemContainer;
class wxListBox;

namespace Velmix {

class String;

class ItemList {
public:
    /// The data of an index that names no item (LB_ERR as an unsigned 64-bit value).
    static constexpr std::uint64_t ERROR_DATA = ~std::uint64_t(0);

    /// window may be null or a window that holds no items: every operation then fails.
    explicit ItemList(NativeWindow window);

    /// Whether the window holds items.
    bool isValid() const noexcept { return m_items != nullptr; }

    /// Adds the item at the end (at its sorted place in a sorted window) with data; its index, -1
    /// when the window holds no items or keeps client objects in place of data values.
    int append(std::uint64_t data, const String& text);

    /// Number of items; 0 for no window.
    int count() const;

    /// The item's data: 0 for an item added without data and for no window, ERROR_DATA for an
    /// index out of range.
    std::uint64_t data(int index) const;

    /// The selected item's index, -1 when none is selected or there is no window. A list box with
    /// multiple selection gives its first selected item.
    int selection() const;

    /// Removes every item.
    void clear();

private:
    wxItemContainer* m_items = nullptr;
    wxListBox* m_listBox = nullptr;
};

} // namespace Velmix
