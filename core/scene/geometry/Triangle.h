#pragma once
// A static triangle: indices into its group's vertices and normals, and the corners' map-index
// starts with the edge flags in bit 31.

#include "core/api/IndexTriple.h"
#include "core/scene/geometry/Primitive.h"

#include <cstdint>

namespace Velmix {

class TriangleData;

class Triangle final : public Abstract::Primitive {
public:
    /// Takes the first key of animated index triples, else the triples in place. The group has
    /// checked the indices.
    explicit Triangle(const TriangleData& data);

    float area(const GeometryGroup& group, float time) const override;
    BBox getBounds(const GeometryGroup& group, float start, float end) const override;
    float getCost() const override { return 1.f; }
    bool intersect(float time, const RaySegment& ray, const GeometryGroup& group, HitSurface& surface) const override;
    void getSurface(float time, const GeometryGroup& group, HitSurface& surface) const override;
    AutoPtr<Abstract::TransformedPrimitive> makeTransformed(const GeometryGroup& group,
                                                            const SceneInstance& instance) const override;
    bool canEmit() const override { return true; }

    std::uint32_t mapStart[3];
    IndexTriple vertexIndices;
    IndexTriple normalIndices;
};

} // namespace Velmix
