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
};

} // namespace Velmix
