#pragma once
// What texture maps, light shaders and volume shaders see of one shading point. The core's
// implementation is ShadeContext (core/scene/ShadeContext.h); displacement and the light
// primitives have their own. Vectors are in world space unless stated.
//
// Thread rules: a context belongs to one worker thread; the scene, camera and session reached
// through it are read-only while rendering, so every operation may run on all workers at once.
// Contexts are never deleted through this interface (no virtual destructor).

#include "base/common/Optional.h"
#include "base/common/String.h"
#include "base/geometry/AffineTm.h"
#include "base/geometry/Dir.h"
#include "base/geometry/Float4.h"
#include "base/geometry/Pixel.h"
#include "base/geometry/Pos.h"
#include "base/geometry/Ray.h"
#include "base/geometry/Rgb.h"
#include "base/geometry/Vector.h"
#include "core/api/BBox.h"

#include <cstdint>

namespace Velmix {

class CameraData;
class IPrimitive;
class SceneInstance;
class Sun;

namespace Abstract {
class InstanceData;
class Material;
} // namespace Abstract

class IShadeContext {
public:
    /// Hit kinds of getHitKind.
    static constexpr int HIT_KIND_SURFACE = 38;
    static constexpr int HIT_KIND_MEDIUM = 45;
    static constexpr int HIT_KIND_NONE = 93;

    /// 93 for an environment evaluation or when nothing was hit, 38 for a surface hit, 45 for a
    /// point inside a medium (a material without a primitive).
    virtual int getHitKind() const = 0;
    /// 0 base (global illumination), 1 reflect, 2 refract, 3 direct (camera).
    virtual int getRayType() const = 0;
    virtual bool isBackFace() const = 0;
    /// Fourth lane: the first surface parameter (weight of corner 0 for triangles).
    virtual Dir getShadingNormal() const = 0;
    /// Fourth lane: the second surface parameter (weight of corner 1 for triangles).
    virtual Dir getGeometricNormal() const = 0;
    virtual Ray getRay() const = 0;
    /// The scattering of the point for light arriving from dir and leaving towards the ray
    /// origin: four component values (diffuse, translucency, reflection, refraction) and the
    /// sampling density of dir. At a medium point: the phase function in both.
    virtual void evalBsdf(const Dir& dir, Rgb (&values)[4], float& pdf) const = 0;
    /// Fourth lane: the hit distance along the ray.
    virtual Pos getPosition() const = 0;
    virtual float getPathWeight() const = 0;
    /// A random number in [0, 1) from the path's sampler.
    virtual float sample1D() const = 0;
    /// A random pair in [0, 1)^2 from the path's sampler.
    virtual Vector2 sample2D() const = 0;
    /// Transmittance from the position to target (mode: the shadow ray's ray type).
    virtual Rgb traceShadow(const Pos& target, int mode) const = 0;
    virtual int getDepth() const = 0;
    /// (w0, w1, 1 - w0 - w1, 0).
    virtual Float4 getBarycentrics() const = 0;
    /// Per U, V, W: the summed absolute change of the mapping coordinate per unit of world
    /// distance across the hit triangle; zero without a triangle with mapping coordinates.
    virtual Float4 getMapCoordsGradient(int channel) const = 0;
    /// Interpolated mapping coordinates of the channel; the barycentrics without mapping data.
    virtual Float4 getMapCoords(int channel) const = 0;
    /// Index of refraction of the hit material (1.52 for materials without one); always >= 1.
    virtual float getIor() const = 0;
    virtual IPrimitive* getPrimitive() const = 0;
    /// The host's face id of the hit primitive; 0 without a primitive.
    virtual std::uint64_t getFaceId() const = 0;
    /// Image position of the shading point.
    virtual Vector2 cameraQuery() const = 0;
    /// Origin of the path's camera ray.
    virtual Pos getCameraPosition() const = 0;
    virtual Abstract::InstanceData* getInstanceData() const = 0;
    /// The instance when something was hit (a surface or a medium), else null.
    virtual SceneInstance* getInstance() const = 0;
    /// World corners and the channel's mapping coordinates of the hit triangle; false when the
    /// hit is no triangle with mapping coordinates.
    virtual bool getTriangleCorners(int channel, Pos (&corners)[3], Float4 (&mapCoords)[3]) const = 0;
    /// Frame of the surface along the channel's mapping coordinates: row i holds the i-th world
    /// component of the U, V and N vectors in its first three lanes (the vectors are columns).
    virtual AffineTm getDpDuvw(int channel) const = 0;
    /// World size one pixel covers at the point, times scale.
    virtual float getFootprint(float scale) const = 0;
    /// World-to-object transform of the instance at the context's time.
    virtual AffineTm getInstanceInverseTm() const = 0;
    /// Object-to-world transform of the instance at the context's time.
    virtual AffineTm getInstanceTm() const = 0;
    virtual Abstract::Material* getMaterial() const = 0;
    /// The value the host gave with the instance.
    virtual std::uint64_t getInstanceValue() const = 0;
    /// The group's local box transformed by getInstanceTm.
    virtual BBox getInstanceWorldBounds() const = 0;
    /// The position within the group's local box, 0 to 1 per axis inside it.
    virtual Float4 getObjectBoxPosition() const = 0;
    virtual int getThreadIndex() const = 0;
    /// Image position of the point p.
    virtual Vector2 cameraQueryAt(const Pos& p) const = 0;
    /// The session's colour mapping applied to c.
    virtual Rgb toDisplay(const Rgb& c) const = 0;
    /// The inverse of toDisplay.
    virtual Rgb fromDisplay(const Rgb& c) const = 0;
    /// The inverse of toDisplay without the gamma.
    virtual Rgb fromDisplayLinear(const Rgb& c) const = 0;
    virtual float getExposure() const = 0;
    virtual BBox getSceneBounds() const = 0;
    /// The scene's option record (its sun).
    virtual Sun* getSceneOptions() const = 0;
    virtual CameraData* getSceneCamera() const = 0;
    /// Width and height of the session's frame buffer.
    virtual Pixel getImageSize() const = 0;

protected:
    IShadeContext() = default;
    IShadeContext(const IShadeContext&) = default;
    IShadeContext& operator=(const IShadeContext&) = default;
    ~IShadeContext() = default;
};

/// The id of the instance the context hit (IInstance::getId); nothing when it hit none.
Optional<std::int64_t> hitInstanceId(const IShadeContext& ctx);
/// The name of the material at the context's point; empty when there is none.
String hitMaterialName(const IShadeContext& ctx);
/// The G-buffer id of the material at the context's point; nothing when there is none.
Optional<std::int32_t> hitMaterialGBufferId(const IShadeContext& ctx);

} // namespace Velmix
