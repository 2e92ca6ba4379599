/*
 * Answers popup menus from one queued choice, and routes file requests to an installed hook or to
 * the base library's desktop calls. The setters fill a process-wide slot that the next DoPopupMenu
 * empties, so a choice has to be queued before the menu is shown. Both public file calls end in
 * runShell, which picks the route anew on each call.
 */
#include "host/ui/HostShell.h"

#include "base/io/FilePath.h"
#include "base/system/Shell.h"
#include "host/objects/HostText.h"

#include <optional>
#include <utility>
#include <variant>

namespace Velmix::Host {

namespace {

struct MenuState {
    std::optional<std::variant<int, MSTR>> choice;
    std::vector<MSTR> lastItems;
};

MenuState& menuState() {
    static auto* state = new MenuState();
    return *state;
}

std::function<bool(ShellRequest, const MSTR&)>& shellHook() {
    static auto* hook = new std::function<bool(ShellRequest, const MSTR&)>();
    return *hook;
}

bool runShell(ShellRequest request, const MSTR& path) {
    // Checked ahead of the hook, so a hook never receives an empty path.
    if (path.empty()) {
        return false;
    }
    if (shellHook()) {
        return shellHook()(request, path);
    }
    const FilePath file(fromHost(path));
    return request == ShellRequest::OPEN_FILE ? Utils::openFileUi(file) : Utils::openFileInFolder(file);
}

} // namespace

int DoPopupMenu(HWND, const std::vector<MSTR>& items) {
    MenuState& state = menuState();
    state.lastItems = items;
    // Taken out before it is checked, so a choice that fits no item is used up too: with three
    // items, a queued 3 gives -1 and the next menu finds nothing queued.
    const auto choice = std::exchange(state.choice, std::nullopt);
    if (!choice) {
        return -1;
    }
    if (const int* index = std::get_if<int>(&*choice)) {
        return *index >= 0 && std::size_t(*index) < items.size() ? *index : -1;
    }
    const MSTR& text = std::get<MSTR>(*choice);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] == text) {
            return int(i);
        }
    }
    return -1;
}

void SetPopupMenuChoice(int index) { menuState().choice = index; }

void SetPopupMenuChoice(const MSTR& itemText) { menuState().choice = itemText; }

void ClearPopupMenuChoice() { menuState().choice.reset(); }

const std::vector<MSTR>& LastPopupMenuItems() { return menuState().lastItems; }

void SetShellHook(std::function<bool(ShellRequest, const MSTR&)> hook) { shellHook() = std::move(hook); }

bool ShellOpenFile(const MSTR& path) { return runShell(ShellRequest::OPEN_FILE, path); }

bool ShellShowInFolder(const MSTR& path) { return runShell(ShellRequest::SHOW_IN_FOLDER, path); }

} // namespace Velmix::Host
