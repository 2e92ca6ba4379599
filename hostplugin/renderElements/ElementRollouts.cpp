/*
 * Turns a class's table of control rows into a registered dialog template and a block descriptor
 * bound to it, and gives the dialog procedures small helpers for changing single controls. For a
 * class with a rollout, the template is laid out and registered first, then the block is built
 * with the same dialog id, and the parameter rows are added last. The helpers find a control by
 * its id, do nothing when it is not there, and release each custom-control interface they obtain.
 */
#include "hostplugin/renderElements/ElementRollouts.h"

#include "host/objects/HostText.h"
#include "host/ui/CustomControls.h"
#include "host/ui/ParamMap2.h"

namespace Velmix {

using namespace Host;

std::vector<DialogRows::Row> choiceRows(const MCHAR* heading,
                                        std::initializer_list<std::pair<int, const MCHAR*>> choices) {
    // The choices stand closer together than the lines of fields, indented under the heading.
    std::vector<DialogRows::Row> rows = {DialogRows::line({DialogRows::label(heading)}, -2)};
    // Only the first radio carries WS_GROUP; the style is cleared after the first pass. If a later
    // choice carried it too, a new group would start there and the choices would no longer exclude
    // one another.
    DWORD style = WS_GROUP;
    for (const auto& [id, text] : choices) {
        rows.push_back(DialogRows::line({DialogRows::space(6), DialogRows::radio(id, text, 0, style)}, -3));
        style = 0;
    }
    return rows;
}

std::unique_ptr<ElementBlock> makeElementBlock(RenderElementClassDescBase& desc, const char16_t* blockName,
                                               const char16_t* blockTitle, const ElementRollout& rollout,
                                               const std::vector<ParamDef>& rows) {
    std::unique_ptr<ElementBlock> block;
    if (rollout.dialog != 0) {
        DialogTemplate dialogTemplate;
        dialogTemplate.id = rollout.dialog;
        dialogTemplate.width = 275;
        dialogTemplate.title = rollout.title;
        DialogRows::LayOut(dialogTemplate, rollout.rows);
        RegisterDialogTemplate(desc.HInstance(), dialogTemplate);
        block = std::make_unique<ElementBlock>(desc, blockName, blockTitle,
                                               ElementBlock::Rollout{rollout.dialog, rollout.title, rollout.procedure});
    } else {
        block = std::make_unique<ElementBlock>(desc, blockName, blockTitle);
    }
    for (const ParamDef& row : rows) {
        block->block().AddParam(row);
    }
    return block;
}

namespace ElementUi {

void enableSpinner(HWND window, int id, bool enable) {
    if (ISpinnerControl* spinner = GetISpinner(GetDlgItem(window, id))) {
        if ((spinner->IsEnabled() != 0) != enable) {
            spinner->Enable(enable ? 1 : 0);
        }
        ReleaseISpinner(spinner);
    }
}

void enableControl(HWND window, int id, bool enable) {
    HWND control = GetDlgItem(window, id);
    // IsWindowEnabled returns a BOOL that may be any non-zero value, so it is reduced to true or
    // false before the comparison with enable.
    if (control && (IsWindowEnabled(control) != 0) != enable) {
        EnableWindow(control, enable ? 1 : 0);
    }
}

void setButtonText(HWND window, int id, const String& text) {
    if (ICustButton* button = GetICustButton(GetDlgItem(window, id))) {
        button->SetText(toHost(text).c_str());
        ReleaseICustButton(button);
    }
}

} // namespace ElementUi

} // namespace Velmix
