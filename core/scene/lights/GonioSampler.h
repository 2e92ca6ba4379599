#pragma once
// Goniometric emission: the radiance follows an intensity profile (an IES distribution) turned
// into place by the emitter's orientation. The profile table is shared by every light of the
// profile.
//
// A one-sided emitter whose profile lights only one hemisphere emits only to the front of its
// surface and into that hemisphere; a profile that lights both hemispheres emits to both sides
// whatever the flag says.

#include "base/common/SharedPtr.h"
#include "base/geometry/AffineTm.h"
#include "base/geometry/AnimatedType.h"
#include "base/geometry/Vector.h"
#include "core/scene/lights/DirectionSample.h"
#include "core/scene/lights/GonioTable.h"
#include "core/scene/lights/LightMath.h"

namespace Velmix {

class GonioSampler {
public:
    /// A direction drawn from the profile; n is the emitter's unit normal.
    DirectionSample sampleDirection(float t, const Vector2& r, const Dir& n) const {
        const Dir local = table->sample(r);
        DirectionSample sample;
        sample.direction = toWorld(t, local);
        if (!cutsAt(sample.direction, local, n)) {
            sample.factor = table->factor(local);
            sample.pdf = table->density(local);
        }
        return sample;
    }

    /// Whether light leaves along the unit direction w from a point with unit normal n.
    DirectionValue evalDirection(float t, const Dir& w, const Dir& n) const {
        DirectionValue value;
        const Dir local = toLocal(t, w);
        if (!cutsAt(w, local, n)) {
            value.factor = table->factor(local);
            value.pdf = table->density(local);
        }
        return value;
    }

    /// The profile's direction in world space at a time: (row0 . l, row1 . l, row2 . l).
    Dir toWorld(float t, const Dir& local) const { return orientation.getValue(t) * local; }
    /// A world direction in the profile's frame: w.x row0 + w.y row1 + w.z row2.
    Dir toLocal(float t, const Dir& w) const {
        const AffineTm tm = orientation.getValue(t);
        return Dir((tm[0] * w.x() + tm[1] * w.y() + tm[2] * w.z()) & xyzMask());
    }

    /// Emission is cut at the surface and at the profile's hemisphere: one-sided, and the profile
    /// lights one hemisphere.
    bool cutsAtSurface() const { return !twoSided && !Detail::isZero(table->hemisphereAxis()); }

    bool twoSided = false;
    /// Rotation of the profile into the world (translation unused).
    AnimatedType<AffineTm> orientation{AffineTm::IDENTITY};
    SharedPtr<const GonioTable> table;

private:
    /// Cut behind the surface, and outside the profile's hemisphere, which the table, interpolated
    /// between its cells, would otherwise light up to half a cell beyond the equator.
    bool cutsAt(const Dir& w, const Dir& local, const Dir& n) const {
        return cutsAtSurface() && !(dot(w, n) > 0.f && dot(local, table->hemisphereAxis()) > 0.f);
    }
};

} // namespace Velmix
