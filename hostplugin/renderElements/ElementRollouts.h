#pragma once
// The rollouts of the render elements in the host's render dialog. A class's catalogue row gives
// its rollout (dialog template id, title, table of control rows and dialog procedure) with its
// parameter rows, whose controls the rows themselves name; this file lays the template out from
// the table, builds the block descriptor with the rollout and the rows, and has the helpers of
// the elements' dialog procedures (enable rules, node-list button captions).
//
// Thread rules: the user-interface thread.

#include "base/common/String.h"
#include "host/ui/Dialogs.h"
#include "hostplugin/renderElements/RenderElements.h"
#include "hostutils/PluginTemplate/DialogRows.h"

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace Velmix {

/// A class's rollout; dialog 0: the class has none.
struct ElementRollout {
    /// The dialog template's id, unique among the plug-in's templates.
    int dialog = 0;
    const Host::MCHAR* title = u"";
    /// The controls, laid out 275 units wide; the rollout is as tall as they need.
    std::vector<DialogRows::Row> rows;
    Host::ParamMap2UserDlgProc* procedure = nullptr;
};

/// A heading over a list of radio choices, the first of which starts their group.
std::vector<DialogRows::Row> choiceRows(const Host::MCHAR* heading,
                                        std::initializer_list<std::pair<int, const Host::MCHAR*>> choices);

/// The block descriptor of an element class with its own rows after the common ones: with its
/// rollout (flags 518, the template registered for the descriptor's module) when it has one,
/// else without (514).
std::unique_ptr<ElementBlock> makeElementBlock(RenderElementClassDescBase& desc, const char16_t* blockName,
                                               const char16_t* blockTitle, const ElementRollout& rollout,
                                               const std::vector<Host::ParamDef>& rows);

/// Helpers of the elements' dialog procedures: each changes the control only when its state
/// differs.
namespace ElementUi {
void enableSpinner(Host::HWND window, int id, bool enable);
void enableControl(Host::HWND window, int id, bool enable);
void setButtonText(Host::HWND window, int id, const String& text);
} // namespace ElementUi

} // namespace Velmix
