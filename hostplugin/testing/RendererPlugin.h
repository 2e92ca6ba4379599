#pragma once
// The renderer plug-in started inside the calling program (its entry points linked in), as the
// host's loader starts it from its shared object.

#include "host/objects/ClassDesc.h"

extern "C" {
const Velmix::Host::MCHAR* LibDescription();
int LibNumberClasses();
Velmix::Host::ClassDesc* LibClassDesc(int i);
Velmix::Host::ULONG LibVersion();
int LibInitialize();
int LibShutdown();
Velmix::Host::ULONG CanAutoDefer();
}

namespace Velmix::Testing {

/// Starts the plug-in and lists its classes, as the host's loader does.
inline bool startRendererPlugin() {
    if (LibInitialize() != 1) {
        return false;
    }
    for (int i = 0; i < LibNumberClasses(); ++i) {
        Host::GetClassDirectory().AddClass(LibClassDesc(i), u"renderer");
    }
    return true;
}

inline void stopRendererPlugin() {
    Host::GetClassDirectory().RemoveModule(u"renderer");
    LibShutdown();
}

} // namespace Velmix::Testing
