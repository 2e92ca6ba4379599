#pragma once
// What materials, lights and the direct-lighting solvers ask of the frame's tracing, which the
// shading layer implements (SceneTracer): the scene's bounds, the completion of a hit into a
// shading point, shadow rays, the limit of shading normals and the radiance of a ray that leaves
// the scene. Code below the shading layer reaches tracing only through it
// (FrameContext::tracing), so that the shading context stays a plain record beneath both.
//
// Thread rules: as SceneTracer's queries: after the frame's preparation every rendering thread
// calls at once.

#include "base/common/Memory.h"
#include "base/geometry/Dir.h"
#include "base/geometry/Float4.h"
#include "base/geometry/Rgb.h"
#include "core/api/BBox.h"

namespace Velmix {

class ShadeContext;
struct TriangleHitEntry;

namespace Abstract {

class Tracing : public Polymorphic {
public:
    /// The bounds of the frame's geometry.
    virtual const BBox& sceneBounds() const = 0;
    /// Fills c's hit record from its primitive, group, instance and ray (from the triangle's
    /// completion data when entry is given).
    virtual void completeHitOf(ShadeContext& c, const TriangleHitEntry* entry) const = 0;
    /// Transmittance from source's hit position along direction up to 0.9999 x distance;
    /// portalDensity receives the density of the environment portals the ray crosses.
    virtual Rgb shadowTransmittance(const ShadeContext& source, const Dir& direction, int rayType, float distance,
                                    float& portalDensity) const = 0;
    /// cos A and sin A of the largest allowed turn A between shading and geometric normal.
    virtual void normalLimit(float& cosine, float& sine) const = 0;
    /// The shading normal n limited against the geometric normal g and the view along the ray.
    virtual Dir limitedShadingNormal(Dir n, const Dir& g, const Dir& rayDirection) const = 0;
    /// The radiance of background's ray leaving the scene, as the shading core sees it; false
    /// (radiance untouched) when the frame has no shading core.
    virtual bool environmentRadiance(ShadeContext& background, Float4& radiance) const = 0;
};

} // namespace Abstract
} // namespace Velmix
