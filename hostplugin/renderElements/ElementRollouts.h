#pragma once
// The rollouts of the render elements in the host's render dialog. A class's catalogue row gives
// its rollout (dialog template id, title, layout and dialog procedure) with its rows, whose
// controls the rows themselves name; this file builds the template from the layout, the block
// descriptor with the rollout and the rows, and has the helpers of the elements' dialog
// procedures (enable rules, node-list button captions).
//
// Thread rules: the user-interface thread.

#include "base/common/String.h"
#include "host/ui/Dialogs.h"
#include "hostplugin/renderElements/RenderElements.h"

#include <memory>
#include <vector>

namespace Velmix {

/// The controls of one element rollout's dialog template, 275 units wide.
class RolloutLayout {
public:
    RolloutLayout(int id, int height, const Host::MCHAR* title);
    RolloutLayout& label(const Host::MCHAR* text, int x, int y, int w = 80, int h = 10);
    RolloutLayout& group(const Host::MCHAR* text, int x, int y, int w, int h);
    RolloutLayout& check(int id, const Host::MCHAR* text, int x, int y, int w = 120);
    RolloutLayout& radio(int id, const Host::MCHAR* text, int x, int y, bool first, int w = 120);
    /// An edit and its spinner beside it.
    RolloutLayout& spinner(int edit, int spin, int x, int y);
    RolloutLayout& button(int id, const Host::MCHAR* text, int x, int y, int w);
    RolloutLayout& combo(int id, int x, int y, int w);
    RolloutLayout& swatch(int id, int x, int y);
    RolloutLayout& add(int id, const Host::MCHAR* cls, const Host::MCHAR* text, int x, int y, int w, int h,
                       Host::DWORD style = 0);
    const Host::DialogTemplate& dialogTemplate() const { return m_t; }

private:
    Host::DialogTemplate m_t;
};

/// A class's rollout; dialog 0: the class has none.
struct ElementRollout {
    /// The dialog template's id, unique among the plug-in's templates.
    int dialog = 0;
    const Host::MCHAR* title = u"";
    int height = 0;
    void (*layout)(RolloutLayout&) = nullptr;
    Host::ParamMap2UserDlgProc* procedure = nullptr;
};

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
