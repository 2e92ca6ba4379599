#pragma once
// Which participating medium a ray travels in and which lies behind the surface it hit. Computed
// once when a context is filled for a new hit: a two-entry stack of the media the path is inside,
// whether the ray crossed into or out of a medium at the previous hit, and the medium records of
// the materials involved. Reads shared scene and material data only; worker threads call it
// concurrently.

#include "core/scene/materials/MediumState.h"

namespace Velmix {

class IShadeContext;
class SceneInstance;
class ShadeContext;

namespace Abstract {
class Material;
}

/// What the medium evaluation reads of a shading context.
struct MediumPoint {
    /// The context the maps see.
    const IShadeContext& ctx;
    /// False for a point inside a volume.
    bool hasPrimitive = false;
    /// The hit material (or the medium's material at a volume point); may be null.
    const Abstract::Material* material = nullptr;
    const SceneInstance* instance = nullptr;
    /// The scene's global medium, or null.
    const Abstract::Material* globalMedium = nullptr;
};

/// The medium record of material m (the default record for null).
MediumRecord mediumRecordOf(const Abstract::Material* m, const SceneInstance* instance, const IShadeContext& ctx,
                            void* mapCache);

/// Fills state for a new hit. parent: the previous context's media, or null at the start of a
/// path; parentMaterial: the previous hit's material; crossed: the new ray went through the
/// previous surface into that material's medium.
void evalMediumProperties(MediumState& state, const MediumPoint& point, void* mapCache, const MediumState* parent,
                          const Abstract::Material* parentMaterial, bool crossed);

/// The same for a core shading context (its primitive, material, instance and the scene's
/// global medium).
void evalMediumProperties(MediumState& state, const ShadeContext& ctx, void* mapCache, const MediumState* parent,
                          const Abstract::Material* parentMaterial, bool crossed);

} // namespace Velmix
