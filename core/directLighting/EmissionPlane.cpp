#include "core/directLighting/EmissionPlane.h"

#include "base/image/ies/DirectionDistribution.h"
#include "core/directLighting/lightCuts/LightCone.h"
#include "core/scene/lights/Light.h"
#include "core/scene/materials/Material.h"

#include <algorithm>
#include <cmath>

namespace Velmix {

namespace {

Dir xyz(const Float4& v) {
    return Dir(v & xyzMask());
}

Pos xyzPoint(const Float4& v) {
    return Pos(v & xyzMask());
}

/// The chord |a - b| of two unit vectors at that angle.
float chordOfAngle(float angle) {
    return 2.f * std::sin(0.5f * std::min(angle, float(M_PI)));
}

float angleBetween(const Dir& a, const Dir& b) {
    return std::acos(std::clamp(dot(a, b), -1.f, 1.f));
}

/// The largest distance from c to a point of the box (0 for an empty box).
float farthest(const BBox& box, const Pos& c) {
    if (!box.isValid()) {
        return 0.f;
    }
    const Float4 centre = c.asFloat4();
    return xyz(max(abs(box.maximum - centre), abs(centre - box.minimum))).length();
}

} // namespace

EmissionPlane EmissionPlane::ofLight(const Abstract::Light& light, const BBox& positionBox,
                                     const BBox& directionBox, const BBox& emissionCenterBox) {
    EmissionPlane plane;
    Pos point;
    Dir normal;
    if (!light.emissionHalfSpace(-1.f, point, normal)) {
        return plane;
    }
    normal = normalize(xyz(normal.asFloat4()));
    point = xyzPoint(point.asFloat4());

    // Emission that follows the normals spreads around the directions of the cone.
    float slack = 0.f;
    const bool profile = light.material && light.material->properties.emission.ies;
    if (!profile) {
        const Detail::LightCone cone = Detail::coneOfDirectionBox(directionBox);
        const float offAxis = angleBetween(normal, xyz(cone.axis));
        const float lean = cone.cos >= 1.f ? offAxis : offAxis + std::acos(cone.cos);
        slack = lean > 0.f ? chordOfAngle(lean) : 0.f;
    }
    if (!(slack <= MAX_SLACK)) {
        return plane;
    }
    // Every point the light emits from, or measures its emission from, may reach that far from the
    // centre the test measures from: the plane moves back by that much of the slack.
    if (slack > 0.f) {
        const Pos centre = xyzPoint(positionBox.centre().asFloat4());
        point = point - normal * (slack * std::max(farthest(positionBox, centre),
                                                   farthest(emissionCenterBox, centre)));
    }
    if (!std::isfinite(dot(normal, Dir(point.asFloat4())))) {
        return plane;
    }
    plane.point = point;
    plane.normal = normal;
    plane.slack = slack;
    plane.exists = true;
    return plane;
}

EmissionPlane EmissionPlane::merge(const EmissionPlane& a, const Pos& aCentre, const EmissionPlane& b,
                                   const Pos& bCentre, const Pos& centre) {
    EmissionPlane merged;
    if (!a.exists || !b.exists || !(dot(a.normal, b.normal) >= MERGE_COSINE)) {
        return merged;
    }
    // b's normal leans off a's by the chord lean: b's receivers lie within the slack grown by it.
    const Dir n = a.normal;
    const float lean = (n - b.normal).length();
    const float slack = std::max(a.slack, b.slack + lean);
    if (!(slack <= MAX_SLACK)) {
        return merged;
    }
    const Pos c = xyzPoint(centre.asFloat4());
    const auto offsetOf = [&](const EmissionPlane& plane, const Pos& planeCentre, float extraLean) {
        return dot(n, plane.point - c) - plane.slack * (c - planeCentre).length() -
               extraLean * (c - plane.point).length();
    };
    const float offset = std::min(offsetOf(a, aCentre, 0.f), offsetOf(b, bCentre, lean));
    if (!std::isfinite(offset)) {
        return merged;
    }
    merged.point = c + n * offset;
    merged.normal = n;
    merged.slack = slack;
    merged.exists = true;
    return merged;
}

} // namespace Velmix
