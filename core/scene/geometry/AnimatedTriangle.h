#pragma once
// A triangle whose corners or normals move: one vertex-index triple and one normal-index triple
// per motion key (each list with its own key count; the keys live in the group's pool), or the
// triple in place when a list has no keys (moving vertices under one set of normals, or normals
// turning on still vertices). Corners and normals are blended between the entries that the
// neighbouring keys name.

#include "core/api/IndexTriple.h"
#include "core/scene/geometry/Primitive.h"

#include <cstdint>

namespace Velmix {

class TriangleData;

class AnimatedTriangle final : public Abstract::Primitive {
public:
    /// vertexKeys and normalKeys point to copies of the description's keys in the pool (null
    /// when the list has none).
    AnimatedTriangle(const TriangleData& data, const IndexTriple* vertexKeys, const IndexTriple* normalKeys);

    float area(const GeometryGroup& group, float time) const override;
    BBox getBounds(const GeometryGroup& group, float start, float end) const override;
    float getCost() const override { return 2.f; }
    bool intersect(float time, const RaySegment& ray, const GeometryGroup& group, HitSurface& surface) const override;
    void getSurface(float time, const GeometryGroup& group, HitSurface& surface) const override;
    AutoPtr<Abstract::TransformedPrimitive> makeTransformed(const GeometryGroup& group,
                                                            const SceneInstance& instance) const override;
    bool canEmit() const override { return true; }

    /// The corner positions and normals at a time.
    void cornersAt(const GeometryGroup& group, float time, Pos (&p)[3]) const;
    void normalsAt(const GeometryGroup& group, float time, Dir (&n)[3]) const;

    const IndexTriple* vertexKeys;
    int vertexKeyCount;
    IndexTriple vertexIndices;
    const IndexTriple* normalKeys;
    int normalKeyCount;
    IndexTriple normalIndices;
    std::uint32_t mapStart[3];
};

} // namespace Velmix
