#pragma once
// What the renderer's shading contexts (MaxShadeContext, its light variant and MaxBgShadeContext)
// share with the utilities plug-in's maps, which see none of the renderer's classes: the class ids
// by which a map recognises them, the core shading point each wraps, and the keys of the hit's
// instance. Inline look-ups over Execute commands only, so the other plug-in links nothing of ours.
//
// Thread rules: as the contexts: one context per evaluation, on the evaluating thread.

#include "host/materials/ShadeContext.h"
#include "hostutils/contract/HostClassIds.h"

#include <cstdint>

namespace Velmix {

class IShadeContext;

/// Execute commands of the renderer's shading contexts.
/// Returns the wrapped core shading point (const IShadeContext*).
constexpr int CORE_POINT_COMMAND = 0x43505443;
/// Fills the RenderHitKeys at arg1; returns 1 when the hit carries the renderer's instance data.
constexpr int HIT_KEYS_COMMAND = 0x484b4559;
/// Execute commands of the renderer's surface context for the hit's instance.
/// Returns the instance's id (0 without one).
constexpr int INSTANCE_ID_COMMAND = 0x389a7625;
/// Write the instance's colour (Point3*), index (int*) and face number (int*) to arg1 .. arg3
/// (each may be null); return 1, or 2 without the renderer's instance data or index.
constexpr int INSTANCE_INFO_COMMAND = 0x568151ae;
constexpr int INSTANCE_INFO_COMMAND2 = 0x983672dc;

/// Keys of the instance a surface context hit, from the renderer's instance data.
struct RenderHitKeys {
    /// The instance's 64-bit identity (its hash over the node, shading node and index).
    std::uint64_t instanceKey = 0;
    /// The node's G-buffer (object) id.
    int gbufferId = 0;
};

/// A renderer context on a surface (the surface context or a light's).
inline bool isRenderSurfaceContext(Host::ShadeContext& sc) {
    const Host::Class_ID id = sc.ClassID();
    return id == HostClassIds::SURFACE_SHADE_CONTEXT || id == HostClassIds::LIGHT_SHADE_CONTEXT;
}

/// Any renderer context: on a surface or for a ray that left the scene.
inline bool isRenderContext(Host::ShadeContext& sc) {
    return isRenderSurfaceContext(sc) || sc.ClassID() == HostClassIds::BACKGROUND_SHADE_CONTEXT;
}

/// The core point of a renderer surface context; null for any other context.
inline const IShadeContext* renderSurfacePointOf(Host::ShadeContext& sc) {
    return isRenderSurfaceContext(sc) ? reinterpret_cast<const IShadeContext*>(sc.Execute(CORE_POINT_COMMAND))
                                      : nullptr;
}

/// The core point of any renderer context; null for any other context.
inline const IShadeContext* renderPointOf(Host::ShadeContext& sc) {
    return isRenderContext(sc) ? reinterpret_cast<const IShadeContext*>(sc.Execute(CORE_POINT_COMMAND)) : nullptr;
}

/// The hit's instance keys; false (keys untouched) without the renderer's instance data.
inline bool renderHitKeysOf(Host::ShadeContext& sc, RenderHitKeys& keys) {
    return isRenderSurfaceContext(sc) && sc.Execute(HIT_KEYS_COMMAND, reinterpret_cast<std::uintptr_t>(&keys)) == 1;
}

} // namespace Velmix
