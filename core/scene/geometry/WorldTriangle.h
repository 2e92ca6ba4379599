#pragma once
// Building the world-space copies of triangles: one key at a time from object-space corners and
// normals and the instance transform (with its inverse for the normals). A transform that
// mirrors swaps corners 1 and 2, so that the geometric normal stays on the side of the
// transformed shading normals.

#include "base/common/AutoPtr.h"
#include "base/geometry/AffineTm.h"
#include "core/scene/geometry/MotionKeys.h"
#include "core/scene/geometry/TransformedAnimatedTriangle.h"
#include "core/scene/geometry/TransformedTriangle.h"
#include "core/scene/geometry/TriangleMath.h"

#include <utility>

namespace Velmix::Detail {

struct WorldTriangle {
    Pos p0;
    Dir edge1;
    Dir edge2;
    Dir normal;
    float area = 0.f;
    Dir normals[3];

    WorldTriangle(const Pos (&p)[3], const Dir (&n)[3], const AffineTm& toWorld, const AffineTm& toObject,
                  bool swap) {
        Pos w[3];
        for (int c = 0; c < 3; ++c) {
            w[c] = toWorld * p[c];
            normals[c] = normalize(transformNormal(toObject, n[c]));
        }
        if (swap) {
            std::swap(w[1], w[2]);
            std::swap(normals[1], normals[2]);
        }
        p0 = w[0];
        edge1 = w[1] - w[0];
        edge2 = w[2] - w[0];
        const Dir c = cross(edge1, edge2);
        normal = normalize(c);
        area = c.length() * 0.5f;
    }
};

/// Map-index starts of the copy, without edge flags, in the (possibly swapped) corner order.
inline void copyMapStarts(const std::uint32_t (&packed)[3], bool swap, std::int32_t (&out)[3]) {
    for (int c = 0; c < 3; ++c) {
        out[c] = unpackMapStart(packed[c]);
    }
    if (swap) {
        std::swap(out[1], out[2]);
    }
}

inline AutoPtr<TransformedTriangle> makeStaticCopy(const WorldTriangle& t, const std::uint32_t (&mapStart)[3],
                                                   bool swap) {
    AutoPtr<TransformedTriangle> result(new TransformedTriangle());
    result->p0 = t.p0;
    result->edge1 = t.edge1;
    result->edge2 = t.edge2;
    result->normal = t.normal;
    result->area = t.area;
    for (int c = 0; c < 3; ++c) {
        result->normals[c] = t.normals[c];
    }
    copyMapStarts(mapStart, swap, result->mapIndexStart);
    return result;
}

/// Sizes an animated copy for count keys (count >= 2), or for the values in place (count 1).
inline void sizeAnimatedCopy(TransformedAnimatedTriangle& copy, int count) {
    const int keys = count >= 2 ? count : 0;
    copy.p0.setSamplesCount(keys);
    copy.edge1.setSamplesCount(keys);
    copy.edge2.setSamplesCount(keys);
    copy.normal.setSamplesCount(keys);
    copy.area.setSamplesCount(keys);
    for (AnimatedType<Dir>& n : copy.normals) {
        n.setSamplesCount(keys);
    }
}

/// Key k of an animated copy (the values in place when it has no keys).
inline void setAnimatedKey(TransformedAnimatedTriangle& copy, int k, const WorldTriangle& t) {
    copy.p0.getSample(k) = t.p0;
    copy.edge1.getSample(k) = t.edge1;
    copy.edge2.getSample(k) = t.edge2;
    copy.normal.getSample(k) = t.normal;
    copy.area.getSample(k) = t.area;
    for (int c = 0; c < 3; ++c) {
        copy.normals[c].getSample(k) = t.normals[c];
    }
}

} // namespace Velmix::Detail
