#include "core/scene/geometry/Sphere.h"

#include "core/scene/geometry/MotionKeys.h"
#include "core/scene/geometry/SceneInstance.h"
#include "core/scene/geometry/TransformedSphere.h"

#include <cmath>
#include <utility>

namespace Velmix {

float Sphere::area(const GeometryGroup&, float) const {
    return 12.566371f;
}

BBox Sphere::getBounds(const GeometryGroup&, float, float) const {
    return BBox(Float4(-1.f, -1.f, -1.f, 0.f), Float4(1.f, 1.f, 1.f, 0.f));
}

namespace {

/// How many self-intersection distances an origin may lie off the surface and still count as on
/// it: room for the rounding of a world hit position carried through the instance transforms,
/// also when the instance scales unevenly.
constexpr float ON_SURFACE_TOLERANCE = 4.f;

void writeHit(const Dir& point, float t, HitSurface& surface) {
    const Dir n = normalize(point);
    surface.position = Pos(n.asFloat4());
    surface.position.set(3, t);
    surface.geometricNormal = n;
}

} // namespace

int Sphere::intersectAll(const RaySegment& ray, HitSurface (&surfaces)[2]) {
    const Dir o(ray.origin.asFloat4() & xyzMask());
    const Dir d(ray.direction.asFloat4() & xyzMask());
    const float a = dot(d, d);
    if (!(a > 0.f)) {
        return 0;
    }
    const float b = dot(o, d);
    const float length = std::sqrt(dot(o, o));
    const float lower = ray.nearDistance + ray.epsilon;

    // The origin's distance from the surface against the self-intersection distance, both in
    // units of the ray parameter (|d| object units each).
    if (std::fabs(length - 1.f) <= ON_SURFACE_TOLERANCE * ray.epsilon * std::sqrt(a)) {
        // The ray starts on the sphere, and one root is its start point. Taken onto the surface,
        // the start point is o' = o / |o| with b' = o' . d: a ray that leaves outward (b' >= 0)
        // meets the sphere nowhere else; one that leaves inward meets the far side at the chord
        // -2 b' / a from o', the point of the ray at -(b + b') / a. Rounding of the origin off the
        // surface therefore neither makes a ray that leaves along the surface meet it again nor
        // makes one that leaves into it miss.
        const float surfaceB = b / length;
        if (!(surfaceB < 0.f)) {
            return 0;
        }
        const float t = -(b + surfaceB) / a;
        if (!(t > lower && t < ray.farDistance)) {
            return 0;
        }
        writeHit(o / length - d * (2.f * surfaceB / a), t, surfaces[0]);
        return 1;
    }

    // b^2 - a c, measured at the point of the line closest to the centre: a (1 - |f|^2).
    const Dir f = o - d * (b / a);
    const float discriminant = a * (1.f - dot(f, f));
    if (!(discriminant > 0.f)) {
        return 0;
    }
    const float q = -(b + std::copysign(std::sqrt(discriminant), b));
    float roots[2] = {(length - 1.f) * (length + 1.f) / q, q / a};
    if (roots[0] > roots[1]) {
        std::swap(roots[0], roots[1]);
    }
    int found = 0;
    for (const float t : roots) {
        if (t > lower && t < ray.farDistance) {
            writeHit(o + d * t, t, surfaces[found++]);
        }
    }
    return found;
}

bool Sphere::intersect(float, const RaySegment& ray, const GeometryGroup&, HitSurface& surface) const {
    HitSurface hits[2];
    if (intersectAll(ray, hits) == 0) {
        return false;
    }
    surface.position = hits[0].position;
    surface.geometricNormal = hits[0].geometricNormal;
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
