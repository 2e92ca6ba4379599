#pragma once
// A glossy emission lobe around the normal: radiance proportional to cos^e of the angle to the
// normal, normalised so that the lobe emits as much as a diffuse emitter of the same colour.

#include "base/geometry/Vector.h"
#include "core/scene/lights/DirectionSample.h"
#include "core/scene/lights/LightMath.h"

namespace Velmix {

class PowerCosSampler {
public:
    /// A direction of the lobe around the unit normal n (around n or -n, each with half the
    /// density, when two-sided).
    DirectionSample sampleDirection(float, const Vector2& r, const Dir& n) const { return sampleLobe(r, n, exponent); }
    /// Whether light leaves along the unit direction w from a point with unit normal n.
    DirectionValue evalDirection(float, const Dir& w, const Dir& n) const { return evalLobe(w, n, exponent); }

    /// The same with another exponent: the bidirectional triangle light widens the lobe it samples
    /// for emitters with spreading vertex normals.
    DirectionSample sampleLobe(Vector2 r, const Dir& n, float e) const {
        Dir axis;
        const float s = Detail::emissionSide(twoSided, r.x, n, axis);
        const float cosTheta = std::pow(1.f - r.x, 1.f / (e + 2.f));
        const float sinTheta = std::sqrt(std::fmax(0.f, 1.f - cosTheta * cosTheta));
        const float power = std::pow(cosTheta, e);
        DirectionSample sample;
        sample.direction = Detail::directionAbout(axis, cosTheta, sinTheta, r.y);
        sample.factor = (e + 1.f) * power;
        sample.pdf = density(s, e, power, cosTheta);
        return sample;
    }

    DirectionValue evalLobe(const Dir& w, const Dir& n, float e) const {
        float c = dot(n, w);
        float s = 1.f;
        if (twoSided) {
            c = std::fabs(c);
            s = 0.5f;
        }
        DirectionValue value;
        if (c > 0.f) {
            const float power = std::pow(c, e);
            value.factor = (e + 1.f) * power;
            value.pdf = density(s, e, power, c);
        }
        return value;
    }

    bool twoSided = false;
    /// The lobe's exponent, at least 1e-5.
    float exponent = 1.f;

private:
    // Floored so that a drawn direction never has a zero density; sampling and evaluation share
    // the floor, so both report the same density for one direction.
    static float density(float s, float e, float power, float c) {
        return std::fmax(s * (e + 2.f) * Detail::INV_TWO_PI * power * c, 1e-6f);
    }
};

} // namespace Velmix
