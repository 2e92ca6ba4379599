#include "core/scene/geometry/AnimatedTriangle.h"

#include "core/api/TriangleData.h"
#include "core/scene/geometry/GeometryGroup.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/geometry/WorldTriangle.h"

#include <algorithm>
#include <cmath>

namespace Velmix {

namespace {

template <typename T>
T blendKeys(const Stack<T>& values, const IndexTriple* keys, int count, const IndexTriple& inPlace, int corner,
            float time) {
    if (count == 0) {
        return values[inPlace[corner]];
    }
    const KeyBlend b = blendAtTime(count, time);
    const Float4 a = values[keys[b.first][corner]].asFloat4();
    const Float4 c = values[keys[b.second][corner]].asFloat4();
    return T((a * (1.f - b.weight) + c * b.weight) & xyzMask());
}

} // namespace

AnimatedTriangle::AnimatedTriangle(const TriangleData& data, const IndexTriple* vKeys, const IndexTriple* nKeys)
    : Primitive(data), vertexKeys(vKeys), vertexKeyCount(vKeys ? data.vertexIndices.getSamplesCount() : 0),
      vertexIndices(data.vertexIndices.getSample(0)), normalKeys(nKeys),
      normalKeyCount(nKeys ? data.normalIndices.getSamplesCount() : 0), normalIndices(data.normalIndices.getSample(0)) {
    for (int c = 0; c < 3; ++c) {
        mapStart[c] = Detail::packMapStart(data.mapIndexStart[c], data.edgeVisible[c]);
    }
}

void AnimatedTriangle::cornersAt(const GeometryGroup& group, float time, Pos (&p)[3]) const {
    for (int c = 0; c < 3; ++c) {
        p[c] = blendKeys(group.vertices, vertexKeys, vertexKeyCount, vertexIndices, c, time);
    }
}

void AnimatedTriangle::normalsAt(const GeometryGroup& group, float time, Dir (&n)[3]) const {
    for (int c = 0; c < 3; ++c) {
        n[c] = blendKeys(group.normals, normalKeys, normalKeyCount, normalIndices, c, time);
    }
}

float AnimatedTriangle::area(const GeometryGroup& group, float time) const {
    Pos p[3];
    cornersAt(group, time, p);
    return cross(p[1] - p[0], p[2] - p[0]).length() * 0.5f;
}

BBox AnimatedTriangle::getBounds(const GeometryGroup& group, float start, float end) const {
    BBox box;
    if (vertexKeyCount == 0) {
        for (int c = 0; c < 3; ++c) {
            box.grow(group.vertices[vertexIndices[c]]);
        }
    } else {
        const float last = float(vertexKeyCount - 1);
        start = start > 0.f ? std::min(start, 1.f) : 0.f;
        end = end > 0.f ? std::min(end, 1.f) : 0.f;
        const int first = std::max(0, int(std::ceil(last * start)));
        const int final = std::min(vertexKeyCount - 1, int(std::floor(last * end)));
        for (int k = first; k <= final; ++k) {
            for (int c = 0; c < 3; ++c) {
                box.grow(group.vertices[vertexKeys[k][c]]);
            }
        }
    }
    Pos p[3];
    cornersAt(group, start, p);
    for (const Pos& corner : p) {
        box.grow(corner);
    }
    cornersAt(group, end < 0.999999f ? end : 0.999999f, p);
    for (const Pos& corner : p) {
        box.grow(corner);
    }
    return box;
}

bool AnimatedTriangle::intersect(float time, const RaySegment& ray, const GeometryGroup& group,
                                 HitSurface& surface) const {
    Pos p[3];
    cornersAt(group, time, p);
    return Detail::intersectTriangle(p[0], p[1], p[2], ray, surface);
}

void AnimatedTriangle::getSurface(float time, const GeometryGroup& group, HitSurface& surface) const {
    Pos p[3];
    Dir n[3];
    cornersAt(group, time, p);
    normalsAt(group, time, n);
    Detail::triangleSurface(p, n, mapStart, surface);
}

AutoPtr<Abstract::TransformedPrimitive> AnimatedTriangle::makeTransformed(const GeometryGroup& group,
                                                                          const SceneInstance& instance) const {
    const int instanceKeys = instance.transform.getSamplesCount();
    // Either key list may be empty (the triple in place); the copy keeps the finer motion.
    const int m = std::max(0, std::max({vertexKeyCount, normalKeyCount, instanceKeys}) - 1);
    const bool swap = !(determinant3x3(instance.transform.getValue(0.5f)) > 0.f);
    AutoPtr<TransformedAnimatedTriangle> copy(new TransformedAnimatedTriangle());
    Detail::sizeAnimatedCopy(*copy, m + 1);
    Detail::copyMapStarts(mapStart, swap, copy->mapIndexStart);
    for (int k = 0; k <= m; ++k) {
        const float time = float(k) / (float(m) + 0.000001f);
        Pos p[3];
        Dir n[3];
        cornersAt(group, time, p);
        normalsAt(group, time, n);
        const AffineTm toObject = instance.worldToObject(time);
        const AffineTm toWorld = instanceKeys >= 2 ? toObject.inverse() : instance.transform.getSample(0);
        Detail::setAnimatedKey(*copy, k, Detail::WorldTriangle(p, n, toWorld, toObject, swap));
    }
    return copy;
}

} // namespace Velmix
