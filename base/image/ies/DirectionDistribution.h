#pragma once
// The relative luminous intensity of a light for every direction of its own frame.
//
// Frame: -Z is the luminaire's downward axis. A unit direction d has the vertical angle
// 180 - acos(d.z) degrees (0 straight down, 90 horizontal, 180 straight up) and the horizontal
// angle atan2(d.y, d.x) in [0, 360), measured from +X towards +Y.
// Implementations are immutable after construction and evaluated from all render threads at once.

#include "base/common/Memory.h"
#include "base/geometry/Dir.h"

namespace Velmix::Abstract {

class DirectionDistribution : public Polymorphic, public Noncopyable {
public:
    /// Steps for sampling the sphere.
    struct Resolution {
        int azimuth;
        int polar;
    };

    /// Intensity in the unit direction.
    virtual float eval(const Dir& direction) const = 0;
    /// Sampling resolution derived from the table's steepest changes; meant for set-up time.
    virtual Resolution getResolution() const = 0;
    /// Mean of the intensity table.
    virtual float getAverage() const = 0;
    /// (0, 0, 1) or (0, 0, -1): the side the sampled intensity leans to.
    virtual Dir getPrincipalDirection() const = 0;
    /// (0, 0, -1) when under 0.1 % of the sampled intensity lies above the horizon, (0, 0, 1) when
    /// under 0.1 % lies at or below it, (0, 0, 0) when light leaves on both sides.
    virtual Dir getHemisphereDirection() const = 0;

    /// Intensity-weighted mean cosine of the directions within 90 degrees of the axis; not a number
    /// when no light goes there. Set-up time only.
    float getMeanCosine(const Dir& axis) const;
};

} // namespace Velmix::Abstract
