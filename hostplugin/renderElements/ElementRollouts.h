#pragma once
// The rollouts of the render elements in the host's render dialog: their dialog templates, which
// control each parameter row binds to, and the dialog procedures of the mask, ID, Z-depth and
// texmap rollouts (enable rules, the node-list button captions, the include/exclude editors).
//
// Thread rules: the user-interface thread.

#include "hostplugin/renderElements/RenderElements.h"

#include <memory>

namespace Velmix {

/// The block descriptor of an element class: with its rollout (flags 518) when the block has one,
/// else without (514). The element dialogs are registered for the descriptor's module.
std::unique_ptr<ElementBlock> makeElementBlock(RenderElementClassDescBase& desc, const char16_t* blockName,
                                               const char16_t* localName);
/// The row with the control of its block's rollout bound (unchanged when it has none).
Host::ParamDef withElementControl(const char16_t* blockName, Host::ParamDef def);

/// Dialog templates of the element rollouts.
enum ElementDialog : int {
    DLG_COMPONENTS = 3316,
    DLG_ID = 3317,
    DLG_MASK = 3318,
    DLG_RAW_COMPONENT = 3319,
    DLG_SOURCE_COLOR = 3320,
    DLG_TEXMAP = 3321,
    DLG_UVW = 3322,
    DLG_ZDEPTH = 3323,
    DLG_ALBEDO = 3339,
    DLG_BEAUTY = 3447,
    DLG_SAMPLING_FOCUS = 3448,
    DLG_VELOCITY = 3449,
};

} // namespace Velmix
