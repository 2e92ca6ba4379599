#pragma once
// How a map of the utilities plug-in reaches the core's shading point inside the renderer
// plug-in's host shading contexts (surface and background), without either plug-in linking the
// other: the renderer's contexts answer one Execute command with the core context's address.
//
// Thread rules: the answer lives as long as the host context it came from.

#include "host/ShadeContext.h"
#include "hostutils/HostClassIds.h"

#include <cstdint>

namespace Velmix {

class IShadeContext;

/// The Execute command by which the renderer's contexts hand out their core context.
constexpr int CORE_SHADE_CONTEXT_COMMAND = 0x43534843;

/// The core shading point behind a renderer context; null for any other host context.
inline const IShadeContext* coreShadeContextOf(Host::ShadeContext& context) {
    const Host::Class_ID id = context.ClassID();
    if (id != HostClassIds::SURFACE_SHADE_CONTEXT && id != HostClassIds::BACKGROUND_SHADE_CONTEXT &&
        id != HostClassIds::LIGHT_SHADE_CONTEXT) {
        return nullptr;
    }
    return reinterpret_cast<const IShadeContext*>(context.Execute(CORE_SHADE_CONTEXT_COMMAND));
}

} // namespace Velmix
