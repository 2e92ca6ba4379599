#pragma once
// A plane that bounds where a set of lights sends light, widened for lights whose emission
// directions lean off its normal: a receiver r can be lit only when
//     dot(normal, r - point) >= -slack x |r - centre|,
// centre being the centre of the lights' box (kept by the owner of the plane). A slack of 0 is a
// plain half-space. Emission that leans by an angle a off the normal reaches at most the chord
// 2 sin(a / 2) x distance behind the plane; the point sits far enough behind every emitter that
// measuring that distance from the centre instead of from the emitter loses nothing.
//
// The light tree's nodes and the default solver's light groups build their planes here, so that
// both cull a receiver only where none of their lights reaches it.

#include "base/geometry/Dir.h"
#include "base/geometry/Pos.h"
#include "core/api/BBox.h"

#include <limits>

namespace Velmix {

namespace Abstract {
class Light;
}

struct EmissionPlane {
    /// Planes that need a larger slack are dropped: the widened test would no longer cull anything
    /// worth the work.
    static constexpr float MAX_SLACK = 0.1f;
    /// Planes merge when their normals agree this well (about 0.81 degrees).
    static constexpr float MERGE_COSINE = 0.9998999834f;

    /// The plane of one light over the frame: its emission half-space, widened by how far its
    /// emission directions (the cone of directionBox) lean off the half-space's normal, unless its
    /// emission follows a goniometric profile, whose hemisphere the half-space bounds whatever the
    /// normals. positionBox and emissionCenterBox are the light's boxes over the frame (the latter
    /// empty when it has no emission centre); the plane's centre is positionBox's centre. No plane
    /// when the light reports none or its slack would exceed MAX_SLACK.
    static EmissionPlane ofLight(const Abstract::Light& light, const BBox& positionBox,
                                 const BBox& directionBox, const BBox& emissionCenterBox);

    /// One plane, measured from centre, that holds every receiver that a (measured from aCentre)
    /// or b (measured from bCentre) holds. It keeps a's normal; none when either has none, their
    /// normals differ by more than MERGE_COSINE allows or the slack would exceed MAX_SLACK.
    /// Merging a plane with itself moves it to another centre.
    static EmissionPlane merge(const EmissionPlane& a, const Pos& aCentre, const EmissionPlane& b,
                               const Pos& bCentre, const Pos& centre);

    /// Whether no light of the plane reaches the receiver r; centre and halfExtent are those of the
    /// lights' box (the latter sizes the allowance for rounding). Never true without a plane or
    /// for a receiver that is not a number.
    bool excludes(const Pos& r, const Pos& centre, const Dir& halfExtent) const {
        return exists && excludes(r, centre, negatedSlack(), allowance(halfExtent));
    }
    /// excludes of an existing plane with its two terms that do not depend on the receiver made
    /// beforehand: negatedSlack() and allowance(halfExtent).
    bool excludes(const Pos& r, const Pos& centre, float negated, float roundingAllowance) const {
        const float side = dot(normal, r - point);
        if (!(side < 0.f) && !(negated > 0.f) && !(roundingAllowance < 0.f)) {
            // The right side below is never positive: a receiver in front needs no distance.
            return false;
        }
        const float distance = (r - centre).length();
        return side < negated * distance - roundingAllowance;
    }
    float negatedSlack() const { return -(slack + 1e-6f); }
    static float allowance(const Dir& halfExtent) { return 1e-6f * halfExtent.length(); }

    /// The point and normal of a plane that excludes nothing.
    static Pos nowherePoint() { return Pos(-std::numeric_limits<float>::infinity(), 0.f, 0.f); }
    static Dir nowhereNormal() { return Dir(1.f, 0.f, 0.f); }

    Pos point = nowherePoint();
    Dir normal = nowhereNormal();
    float slack = 0.f;
    bool exists = false;
};

} // namespace Velmix
