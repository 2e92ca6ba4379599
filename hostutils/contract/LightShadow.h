#pragma once
// What the renderer's light shading context (LightShadeContext) shares with a shadow generator of
// another plug-in: the class id by which the generator recognises the context, and a plain record
// of the core shading point and the shadow transmission, which the generator reads and writes.
// Plain data, so that the other plug-in needs none of the renderer's classes.
//
// Thread rules: the record belongs to one evaluation on one thread.

#include "host/materials/ShadeContext.h"
#include "hostutils/contract/HostClassIds.h"

#include <cstdint>

namespace Velmix {

class IShadeContext;

/// What a light's shading context shares with a shadow generator.
struct LightShadow {
    /// The core shading point being lit.
    const IShadeContext* core = nullptr;
    /// Shadow transmission from the point to the light (r, g, b and a fourth lane); (1, 1, 1, 1)
    /// until a shadow generator writes it.
    float transmission[4] = {1.f, 1.f, 1.f, 1.f};
};

/// The Execute command by which a light's shading context hands out its LightShadow.
constexpr int LIGHT_SHADOW_COMMAND = 0x4c534843;

/// The shadow record of a light's shading context; null for any other context.
inline LightShadow* lightShadowOf(Host::ShadeContext& context) {
    if (context.ClassID() != HostClassIds::LIGHT_SHADE_CONTEXT) {
        return nullptr;
    }
    return reinterpret_cast<LightShadow*>(context.Execute(LIGHT_SHADOW_COMMAND));
}

} // namespace Velmix
