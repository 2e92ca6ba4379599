#include "core/scene/geometry/Sphere.h"

#include "core/scene/geometry/MotionKeys.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/geometry/TransformedSphere.h"

#include <cmath>

namespace Velmix {

float Sphere::area(const GeometryGroup&, float) const { return 12.566371f; }

BBox Sphere::getBounds(const GeometryGroup&, float, float) const {
    return BBox(Float4(-1.f, -1.f, -1.f, 0.f), Float4(1.f, 1.f, 1.f, 0.f));
}

bool Sphere::intersect(float, const RaySegment& ray, const GeometryGroup&, HitSurface& surface) const {
    const Dir o(ray.origin.asFloat4());
    const float b = dot(o, ray.direction);
    const float a = dot(ray.direction, ray.direction);
    const float c = dot(o, o) - 1.f;
    const float discriminant = b * b - a * c;
    if (!(discriminant > 0.f)) {
        return false;
    }
    const float lower = ray.nearDistance + ray.epsilon;
    const float root = std::sqrt(discriminant);
    const float nearRoot = -b - root;
    const float t = nearRoot > a * lower ? nearRoot / a : (root - b) / a;
    if (!(t > lower) || !(t < ray.farDistance)) {
        return false;
    }
    const Dir n = normalize(Dir(((ray.origin + ray.direction * t).asFloat4()) & xyzMask()));
    surface.position = Pos(n.asFloat4());
    surface.position.set(3, t);
    surface.geometricNormal = n;
    return true;
}

void Sphere::getSurface(float, const GeometryGroup&, HitSurface& surface) const {
    Dir n(surface.geometricNormal.asFloat4() & xyzMask());
    surface.shadingNormal = n;
    surface.shadingNormal.set(3, std::acos(n.z()) / 3.14159265f);
    surface.geometricNormal.set(3, (3.14159265f - std::atan2(n.y(), n.x())) / (2.f * 3.14159265f));
    surface.mapIndexBase[0] = -1;
    surface.mapIndexBase[1] = -1;
    surface.mapIndexBase[2] = -1;
}

AutoPtr<Abstract::TransformedPrimitive> Sphere::makeTransformed(const GeometryGroup&,
                                                                const SceneInstance& instance) const {
    AutoPtr<TransformedSphere> copy(new TransformedSphere());
    const int keys = instance.transform.getSamplesCount();
    copy->centre.setSamplesCount(keys);
    copy->radius.setSamplesCount(keys);
    for (int k = 0; k < (keys >= 2 ? keys : 1); ++k) {
        const AffineTm& key = instance.transform.getSample(k);
        copy->centre.getSample(k) = Pos(key(0, 3), key(1, 3), key(2, 3));
        copy->radius.getSample(k) = meanRowLength(key);
    }
    return copy;
}

} // namespace Velmix
