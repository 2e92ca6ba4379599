#pragma once
// Acting on the host's user interface as a user does, for tests and for fakehost: set a spinner,
// type into an edit, click, right-click, pick a list item or a colour, drag a map from one slot to
// another. Every action goes through the control as a user's would (a disabled or hidden control
// refuses it), then the host runs its posted messages and repaints the dialog, so that plug-ins'
// enabling rules run as they would on screen.
//
// The command form (UiScript::run, one command a line; fakehost joins them with ";"):
//   page TITLE|INDEX               later commands act on that rollout page (until an action
//                                  shows other pages)
//   open TITLE|INDEX, close TITLE|INDEX   opens or rolls up a page
//   spinner ID VALUE               a spinner (or the edit linked to it) set to VALUE
//   type ID "TEXT" [enter]         typing into an edit (Enter pressed when asked)
//   click ID, rightclick ID        a button, check box, radio button, custom button or link
//   select ID INDEX                an item of a combo or list box
//   color ID R G B                 a colour swatch set (0 to 1 each)
//   drag ID [PAGE:]ID [instance|copy|swap]   a map or material dragged to another slot
//   dropfile "PATH" ["PATH"]...    files dropped on the page from a file manager
//   menu INDEX|"TEXT"|cancel       what the next popup menu answers (an item index or text, or
//                                  dismissed), e.g. "menu 1; rightclick 5754"
//   parent                         the material editor steps back to the parent
//
// Thread rules: the user-interface thread.

#include "host/ui/CustomControls.h"
#include "host/ui/RollupWindow.h"

namespace Velmix::Host {

bool UiSetSpinner(HWND dialog, int id, float value);
bool UiType(HWND dialog, int id, const MSTR& text, bool enter);
bool UiClick(HWND dialog, int id);
bool UiRightClick(HWND dialog, int id);
bool UiSelect(HWND dialog, int id, int index);
bool UiSetColor(HWND dialog, int id, const AColor& colour);
bool UiDrag(HWND fromDialog, int fromId, HWND toDialog, int toId, DropChoice choice = DropChoice::INSTANCE);
/// Files dropped on the dialog from a file manager; refused unless the dialog accepts files.
bool UiDropFiles(HWND dialog, const std::vector<MSTR>& files);
/// Runs posted messages and repaints the dialog (done after every action above).
void UiSettle(HWND dialog);

class HostMtlEditor;

/// Runs command lines on the pages of a rollup window.
class UiScript {
public:
    explicit UiScript(IRollupWindow& rollup, HostMtlEditor* editor = nullptr) : m_rollup(&rollup), m_editor(editor) {}
    /// One command; false with error set (naming the command) when it fails.
    bool run(const MSTR& line, MSTR& error);
    /// Commands separated by ";" or new lines, stopping at the first failure.
    bool runAll(const MSTR& script, MSTR& error);
    /// The page later commands act on (-1: every page, first match).
    int page() const { return m_page; }

private:
    HWND findControl(const MSTR& reference, HWND& dialog, int& id, MSTR& error);
    int findPage(const MSTR& reference);
    IRollupWindow* m_rollup;
    HostMtlEditor* m_editor;
    int m_page = -1;
};

} // namespace Velmix::Host
