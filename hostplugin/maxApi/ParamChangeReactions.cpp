// What the renderer does when a parameter of its block changed: tells the block's dependents (the
// change tracker of an interactive render) what kind of change it was, and pushes changes that
// need no new render straight to their targets: the render stamp and the colour mapping to the
// frame-buffer window, the preview settings to the material editor's samples.

#include "hostplugin/maxApi/ParamChangeReactions.h"

#include "host/app/Interface.h"
#include "host/objects/ParamBlock2.h"
#include "host/objects/SuspendAll.h"
#include "host/ui/HostWindows.h"
#include "host/ui/MaterialEditor.h"
#include "hostplugin/maxApi/VelmixMax.h"
#include "hostplugin/parsers/ReferenceManager.h"
#include "hostplugin/ui/RenderSettingsDialog.h"
#include "hostplugin/velmixApi/FbWindow.h"
#include "hostplugin/velmixApi/MaxEnvironment.h"

#include <set>

namespace Velmix {

namespace {

/// Changes that alter the translated scene.
const std::set<int>& sceneChangeIds() {
    static const std::set<int> ids = {14,  101, 143, 162, 165,  169,  343,  632,  634,  636,  808,  809,
                                      810, 811, 1000, 1011, 1028, 1029, 1048, 1082, 1083, 1084, 1085};
    return ids;
}

/// Changes that need no message to the change tracking.
const std::set<int>& silentIds() {
    static const std::set<int> ids = {118, 136, 144, 149, 160,  177,  178,  180,  181,  185,  186,  313, 330,
                                      332, 333, 339, 340, 341,  344,  803,  993,  995,  996,  997,  998, 1030,
                                      1033, 1034, 1035, 1041, 1042, 1053, 1054, 1055, 1067, 1076, 1077};
    return ids;
}

/// Changes that alter which controls or rollouts the settings dialog shows.
const std::set<int>& dialogLayoutIds() {
    static const std::set<int> ids = {101, 102, 103, 120, 139, 151, 153, 170, 172, 185, 186, 313,
                                      314, 725, 811, 820, 994, 996, 1011, 1013, 1014, 1015, 1016, 1024,
                                      1028, 1029, 1043, 1046, 1047, 1048, 1053, 1057, 1077, 1082, 1084, 1085};
    return ids;
}

void sendToDependents(Host::IParamBlock2* block, Host::RefMessage message) {
    if (block) {
        const Host::Interval interval(Host::TimeValue(0x80000000), Host::TimeValue(0x80000000));
        block->NotifyDependents(interval, 0, message, 0xfffffff0, 1);
    }
}

} // namespace

std::vector<Host::RefMessage> paramChangeMessages(int id) {
    std::vector<Host::RefMessage> messages;
    if (sceneChangeIds().count(id)) {
        messages.push_back(REFMSG_VELMIX_SETTINGS);
    } else if (!silentIds().count(id)) {
        messages.push_back(REFMSG_VELMIX_OTHER);
    }
    if (id == 994) {
        messages.push_back(REFMSG_VELMIX_ELEMENTS);
    }
    return messages;
}

bool paramChangeUpdatesDialogLayout(int id) { return dialogLayoutIds().count(id) != 0; }

void VelmixMax::onParamChanged(int id) {
    m_changes.push_back(id);
    // Only the production renderer follows its changes (not, say, the material editor's).
    Host::Interface* host = Host::GetCOREInterface11();
    if (!host || dynamic_cast<VelmixMax*>(host->GetRenderer(0, false)) != this) {
        return;
    }
    refreshSettingsDialog(m_paramDialog, id);
    for (Host::RefMessage message : paramChangeMessages(id)) {
        sendToDependents(m_settings.getBlock(), message);
    }
    MaxEnvironment* environment = MaxEnvironment::get();
    if ((id == 149 || id == 180) && environment) {
        environment->applyRenderStamp(m_settings);
        if (Abstract::FbWindow* window = environment->fbWindow()) {
            window->refresh(true);
        }
    }
    if (id == 160 || id == 1027 || id == 1068 || id == 1069) {
        refreshMaterialEditorSamples();
    } else if (id == 1077 || id == 332 || id == 333 || (id >= 339 && id <= 344) || id == 993 || id == 1076) {
        if (id == 1077) {
            if (Host::HWND window = host->GetMAXHWnd()) {
                Host::InvalidateHostWindow(window, false);
            }
        }
        if (environment) {
            environment->applyColorMapping(m_settings);
        }
    }
    if (paramChangeUpdatesDialogLayout(id)) {
        updateSettingsDialogRollouts(m_paramDialog);
    }
}

void VelmixMax::refreshDialogRollouts() {
    if (m_paramDialog) {
        m_paramDialog->repaintRollouts();
    }
}

void refreshMaterialEditorSamples() {
    auto* editor = static_cast<Host::IMtlEditInterface*>(Host::GetCOREInterface(Host::IMtlEditInterface::ID));
    if (!editor) {
        return;
    }
    Host::SuspendAll suspend(true);
    const int slots = editor->GetNumMtlSlots();
    for (int slot = 0; slot < slots; ++slot) {
        editor->PutMtlToMtlEditor(editor->GetMtlSlot(slot), slot);
    }
    // The active slot's sample last, after a round through another slot, so the editor shows it
    // as the active one again.
    const int active = editor->GetActiveMtlSlot();
    if (slots > 0) {
        editor->SetActiveMtlSlot((active + 1) % slots);
    }
    editor->PutMtlToMtlEditor(editor->GetMtlSlot(active), active);
    editor->SetActiveMtlSlot(active);
}

} // namespace Velmix
