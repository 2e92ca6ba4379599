#pragma once
// The sphere of radius 1 around the object-space origin; the instance transform places it.

#include "core/scene/geometry/Primitive.h"

namespace Velmix {

class Sphere final : public Abstract::Primitive {
public:
    explicit Sphere(const Abstract::PrimitiveData& data) : Primitive(data) {}

    float area(const GeometryGroup& group, float time) const override;
    BBox getBounds(const GeometryGroup& group, float start, float end) const override;
    float getCost() const override { return 0.3f; }
    bool intersect(float time, const RaySegment& ray, const GeometryGroup& group, HitSurface& surface) const override;
    void getSurface(float time, const GeometryGroup& group, HitSurface& surface) const override;
    AutoPtr<Abstract::TransformedPrimitive> makeTransformed(const GeometryGroup& group,
                                                            const SceneInstance& instance) const override;
    bool canEmit() const override { return true; }

    /// Every place beyond near + epsilon and before far where the object-space ray meets the
    /// unit sphere, nearest first: the surface parts (distance, position and geometric normal)
    /// and their count, 0 to 2. intersect reports the first of them.
    ///
    /// A ray whose origin lies within a few self-intersection distances of the surface starts on
    /// the sphere: its start point is never a hit; leaving outward it meets the sphere nowhere
    /// else, leaving inward it meets the far side, both judged from the start point taken onto
    /// the surface. Other rays take the roots of the cancellation-free form of the quadratic,
    /// with the discriminant measured at the ray's point closest to the centre.
    static int intersectAll(const RaySegment& ray, HitSurface (&surfaces)[2]);
};

} // namespace Velmix
