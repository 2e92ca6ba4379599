#pragma once
// A popup menu of texts whose choice comes back as the index of the chosen text. Text i gets the
// command FIRST_COMMAND + i and is inserted at the top, so the menu shows the texts in reverse
// order (the last text on top).
//
// Thread rules: on the user-interface thread, with the graphical toolkit running.

#include "base/common/Array.h"
#include "base/common/String.h"

#include <memory>

class wxMenu;
class wxWindow;

namespace Velmix {

class PopupMenu {
public:
    static constexpr int FIRST_COMMAND = 100;

    explicit PopupMenu(const Array<String>& texts);
    ~PopupMenu();
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    wxMenu& menu() noexcept { return *m_menu; }

    /// The index of the text a command stands for; -1 for a command of no text (a dismissed menu).
    int indexOfCommand(int command) const noexcept;

    /// Shows the menu at the mouse cursor, owned by owner, and waits for the choice: the index of
    /// the chosen text, -1 when the menu is dismissed or there is no owner.
    int choose(wxWindow* owner);

private:
    std::unique_ptr<wxMenu> m_menu;
    int m_count = 0;
};

} // namespace Velmix
