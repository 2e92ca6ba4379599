#include "core/scene/geometry/Triangle.h"

#include "core/api/TriangleData.h"
#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/geometry/WorldTriangle.h"

namespace Velmix {

Triangle::Triangle(const TriangleData& data)
    : Primitive(data), vertexIndices(data.vertexIndices.getSample(0)), normalIndices(data.normalIndices.getSample(0)) {
    for (int c = 0; c < 3; ++c) {
        mapStart[c] = Detail::packMapStart(data.mapIndexStart[c], data.edgeVisible[c]);
    }
}

float Triangle::area(const GeometryGroup& group, float) const {
    const Pos& p0 = group.vertices[vertexIndices[0]];
    return cross(group.vertices[vertexIndices[1]] - p0, group.vertices[vertexIndices[2]] - p0).length() * 0.5f;
}

BBox Triangle::getBounds(const GeometryGroup& group, float, float) const {
    BBox box;
    for (int c = 0; c < 3; ++c) {
        box.grow(group.vertices[vertexIndices[c]]);
    }
    return box;
}

bool Triangle::intersect(float, const RaySegment& ray, const GeometryGroup& group, HitSurface& surface) const {
    return Detail::intersectTriangle(group.vertices[vertexIndices[0]], group.vertices[vertexIndices[1]],
                                     group.vertices[vertexIndices[2]], ray, surface);
}

void Triangle::getSurface(float, const GeometryGroup& group, HitSurface& surface) const {
    const Pos p[3] = {group.vertices[vertexIndices[0]], group.vertices[vertexIndices[1]],
                      group.vertices[vertexIndices[2]]};
    const Dir n[3] = {group.normals[normalIndices[0]], group.normals[normalIndices[1]],
                      group.normals[normalIndices[2]]};
    Detail::triangleSurface(p, n, mapStart, surface);
}

AutoPtr<Abstract::TransformedPrimitive> Triangle::makeTransformed(const GeometryGroup& group,
                                                                  const SceneInstance& instance) const {
    const Pos p[3] = {group.vertices[vertexIndices[0]], group.vertices[vertexIndices[1]],
                      group.vertices[vertexIndices[2]]};
    const Dir n[3] = {group.normals[normalIndices[0]], group.normals[normalIndices[1]],
                      group.normals[normalIndices[2]]};
    const int keys = instance.transform.getSamplesCount();
    if (keys < 2) {
        const AffineTm& toWorld = instance.transform.getSample(0);
        const bool swap = !(determinant3x3(toWorld) > 0.f);
        const Detail::WorldTriangle world(p, n, toWorld, instance.inverseTransforms.getSample(0), swap);
        return Detail::makeStaticCopy(world, mapStart, swap);
    }
    const bool swap = !(determinant3x3(instance.transform.getValue(0.5f)) > 0.f);
    AutoPtr<TransformedAnimatedTriangle> copy(new TransformedAnimatedTriangle());
    Detail::sizeAnimatedCopy(*copy, keys);
    Detail::copyMapStarts(mapStart, swap, copy->mapIndexStart);
    const float last = float(keys - 1);
    for (int k = 0; k < keys; ++k) {
        // Just short of each key, so the last key is reached from the one before it.
        const KeyBlend b = blendAtPosition(keys, float(k) * last / (last + 0.000018f));
        const AffineTm toObject = blendTransforms(instance.inverseTransforms.getSample(b.first),
                                                  instance.inverseTransforms.getSample(b.second), b.weight);
        Detail::setAnimatedKey(*copy, k, Detail::WorldTriangle(p, n, toObject.inverse(), toObject, swap));
    }
    return copy;
}

} // namespace Velmix
