#pragma once
// Diffuse emission: the same radiance in every direction of the emitting hemisphere (both
// hemispheres when two-sided).

#include "base/geometry/Vector.h"
#include "core/scene/lights/DirectionSample.h"
#include "core/scene/lights/LightMath.h"

namespace Velmix {

class CosineDirSampler {
public:
    /// A cosine-weighted direction around the unit normal n (around n or -n, each with half the
    /// density, when two-sided).
    DirectionSample sampleDirection(float, Vector2 r, const Dir& n) const {
        Dir axis;
        const float s = Detail::emissionSide(twoSided, r.x, n, axis);
        const float cosTheta = std::sqrt(1.f - r.x);
        const float sinTheta = std::sqrt(r.x);
        DirectionSample sample;
        sample.direction = Detail::directionAbout(axis, cosTheta, sinTheta, r.y);
        sample.factor = 1.f;
        sample.pdf = s * cosTheta * Detail::INV_PI;
        return sample;
    }

    /// Whether light leaves along the unit direction w from a point with unit normal n.
    DirectionValue evalDirection(float, const Dir& w, const Dir& n) const {
        const float c = dot(n, w) * Detail::INV_PI;
        DirectionValue value;
        const float pdf = twoSided ? std::fabs(c) * 0.5f : c;
        if (pdf > 0.f) {
            value.pdf = pdf;
            value.factor = 1.f;
        }
        return value;
    }

    bool twoSided = false;
};

} // namespace Velmix
