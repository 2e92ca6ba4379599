#include "base/platform/gui/PopupMenu.h"

#include "base/platform/gui/NativeHandles.h"

#include <wx/menu.h>
#include <wx/window.h>

namespace Velmix {

PopupMenu::PopupMenu(const Array<String>& texts) : m_menu(std::make_unique<wxMenu>()), m_count(texts.size()) {
    for (int i = 0; i < texts.size(); ++i) {
        m_menu->Insert(0, FIRST_COMMAND + i, toWxString(texts[i]));
    }
}

PopupMenu::~PopupMenu() = default;

int PopupMenu::indexOfCommand(int command) const noexcept {
    const int index = command - FIRST_COMMAND;
    return index >= 0 && index < m_count ? index : -1;
}

int PopupMenu::choose(wxWindow* owner) {
    if (!owner) {
        return -1;
    }
    // The default position is the mouse cursor; a dismissed menu gives wxID_NONE.
    return indexOfCommand(owner->GetPopupMenuSelectionFromUser(*m_menu));
}

} // namespace Velmix
