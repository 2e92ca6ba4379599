#include "hostplugin/renderElements/ElementRollouts.h"

#include "host/objects/HostText.h"
#include "host/ui/CustomControls.h"
#include "host/ui/ParamMap2.h"

namespace Velmix {

using namespace Host;

RolloutLayout::RolloutLayout(int id, int height, const MCHAR* title) {
    m_t.id = id;
    m_t.width = 275;
    m_t.height = height;
    m_t.title = title;
}

RolloutLayout& RolloutLayout::label(const MCHAR* text, int x, int y, int w, int h) {
    return add(0, WC_STATIC, text, x, y, w, h);
}

RolloutLayout& RolloutLayout::group(const MCHAR* text, int x, int y, int w, int h) {
    return add(0, WC_BUTTON, text, x, y, w, h, BS_GROUPBOX);
}

RolloutLayout& RolloutLayout::check(int id, const MCHAR* text, int x, int y, int w) {
    return add(id, WC_BUTTON, text, x, y, w, 10, BS_AUTOCHECKBOX);
}

RolloutLayout& RolloutLayout::radio(int id, const MCHAR* text, int x, int y, bool first, int w) {
    return add(id, WC_BUTTON, text, x, y, w, 9, BS_AUTORADIOBUTTON | (first ? WS_GROUP : 0));
}

RolloutLayout& RolloutLayout::spinner(int edit, int spin, int x, int y) {
    add(edit, CUSTEDITWINDOWCLASS, u"", x, y, 40, 10);
    return add(spin, SPINNERWINDOWCLASS, u"", x + 41, y, 8, 10);
}

RolloutLayout& RolloutLayout::button(int id, const MCHAR* text, int x, int y, int w) {
    return add(id, CUSTBUTTONWINDOWCLASS, text, x, y, w, 12);
}

RolloutLayout& RolloutLayout::combo(int id, int x, int y, int w) { return add(id, WC_COMBOBOX, u"", x, y, w, 60); }

RolloutLayout& RolloutLayout::swatch(int id, int x, int y) {
    return add(id, COLORSWATCHWINDOWCLASS, u"", x, y, 30, 12);
}

RolloutLayout& RolloutLayout::add(int id, const MCHAR* cls, const MCHAR* text, int x, int y, int w, int h,
                                  DWORD style) {
    m_t.controls.push_back(MakeDialogControl(id, cls, text, x, y, w, h, style));
    return *this;
}

std::unique_ptr<ElementBlock> makeElementBlock(RenderElementClassDescBase& desc, const char16_t* blockName,
                                               const char16_t* blockTitle, const ElementRollout& rollout,
                                               const std::vector<ParamDef>& rows) {
    std::unique_ptr<ElementBlock> block;
    if (rollout.dialog != 0) {
        RolloutLayout layout(rollout.dialog, rollout.height, rollout.title);
        if (rollout.layout) {
            rollout.layout(layout);
        }
        RegisterDialogTemplate(desc.HInstance(), layout.dialogTemplate());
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
