#pragma once
// The core shading point behind a host shading context that the renderer plug-in made. The
// plug-in's contexts announce themselves by class id; their core point is read through the
// context class's inline accessor, so this plug-in needs none of the renderer's code.
//
// Thread rules: called during evaluation on any render thread; reads only the context.

#include "core/api/IShadeContext.h"
#include "host/ShadeContext.h"
#include "hostplugin/maxApi/MaxShadeContext.h"
#include "hostutils/HostClassIds.h"

namespace Velmix {

/// The core point of a renderer surface context; null for any other context.
inline const IShadeContext* coreSurfaceContext(Host::ShadeContext& sc) {
    if (sc.ClassID() != HostClassIds::SURFACE_SHADE_CONTEXT) {
        return nullptr;
    }
    return &static_cast<MaxShadeContextBase&>(sc).core();
}

/// The core point of a renderer surface or background context; null for any other context.
inline const IShadeContext* coreRenderContext(Host::ShadeContext& sc) {
    const Host::Class_ID id = sc.ClassID();
    if (id != HostClassIds::SURFACE_SHADE_CONTEXT && id != HostClassIds::BACKGROUND_SHADE_CONTEXT) {
        return nullptr;
    }
    return &static_cast<MaxShadeContextBase&>(sc).core();
}

} // namespace Velmix
