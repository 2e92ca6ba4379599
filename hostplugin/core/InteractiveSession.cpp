#include "hostplugin/core/InteractiveSession.h"

#include "hostplugin/maxApi/VelmixFp.h"

namespace Velmix {

InteractiveStatus& interactiveStatus() {
    static InteractiveStatus status;
    return status;
}

int InteractiveStatus::Start(bool docked) { return startInteractiveSession(docked); }

} // namespace Velmix
