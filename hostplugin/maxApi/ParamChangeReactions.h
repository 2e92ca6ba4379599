#pragma once
// The kinds of parameter changes of the renderer's block (VelmixMax::onParamChanged).
//
// Thread rules: the user-interface thread.

#include "host/objects/HostTypes.h"

#include <vector>

namespace Velmix {

/// The messages the block sends to its dependents for a change of the parameter, in order: the
/// settings message for a change of the translated scene, none for a silent change, the other
/// message for any other change; adaptivity.enable adds the render-elements message.
std::vector<Host::RefMessage> paramChangeMessages(int id);
/// Whether the change alters which controls or rollouts the settings dialog shows.
bool paramChangeUpdatesDialogLayout(int id);
/// Renders every sample of the host's material editor again: each slot's material is put back
/// into its slot, the active slot's last (undo suspended meanwhile). Nothing without an editor.
void refreshMaterialEditorSamples();

} // namespace Velmix
