#pragma once
// Popup menus and the desktop as the host layer offers them to plug-ins. The layer draws no menus:
// a popup menu is answered by the choice queued for it (by the host program, a test or the "menu"
// command of UiScript), and is dismissed when none is queued. Files and folders go to the desktop
// through the shell hook: by default the base library's desktop calls (a program started with the
// path as its one argument, never a command line), or whatever the host program put in its place.
//
// Thread rules: the user-interface thread.

#include "host/objects/HostTypes.h"

#include <functional>
#include <vector>

namespace Velmix::Host {

/// The index of the item chosen from a popup menu of items shown at the cursor; -1 when the menu
/// is dismissed. Takes the queued choice (once); none queued, or one that names no item: -1.
int DoPopupMenu(HWND owner, const std::vector<MSTR>& items);
/// What the next popup menu answers: an item index (-1: the user dismisses it).
void SetPopupMenuChoice(int index);
/// What the next popup menu answers: the item with this text (dismissed when it has none).
void SetPopupMenuChoice(const MSTR& itemText);
/// Drops a queued choice.
void ClearPopupMenuChoice();
/// The items of the last popup menu shown (empty before the first).
const std::vector<MSTR>& LastPopupMenuItems();

enum class ShellRequest {
    OPEN_FILE,      ///< open the file with its associated program
    SHOW_IN_FOLDER, ///< show the folder that holds the file
};
/// Replaces the desktop calls (an empty hook restores them). The hook gets absolute or
/// scene-resolved paths and answers whether it handled them.
void SetShellHook(std::function<bool(ShellRequest, const MSTR& path)> hook);
/// Opens the file with its associated program; false when it cannot (no such file, no program).
bool ShellOpenFile(const MSTR& path);
/// Shows the folder that holds the file; false when it cannot.
bool ShellShowInFolder(const MSTR& path);

} // namespace Velmix::Host
