#pragma once
// The layer's inside of dialog controls: the state every control window keeps (its template
// entry), shared by the standard controls (Dialogs.cpp) and the custom ones (CustomControls.cpp).

#include "host/ui/Dialogs.h"

#include <memory>

namespace Velmix::Host::Detail {

class ControlBase : public std::enable_shared_from_this<ControlBase> {
public:
    virtual ~ControlBase();
    DialogControl control;
    HWND window = nullptr;
};

/// The control state of a window of one of the layer's control classes; null for other windows.
ControlBase* ControlOf(HWND window);
/// Whether the class is one of the layer's control classes.
bool IsControlClass(const MSTR& className);
/// Sends a notification to the control's parent.
LRESULT NotifyParent(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
/// Enabled and shown, with every parent shown: a user can reach it.
bool UserCanReach(HWND control);

} // namespace Velmix::Host::Detail
