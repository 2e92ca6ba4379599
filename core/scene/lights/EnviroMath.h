#pragma once
// Small helpers of the environment and sun lights.

#include "base/geometry/Dir.h"
#include "base/geometry/MathConstants.h"
#include "base/geometry/Rgb.h"
#include "core/scene/lights/LightMath.h"

#include <algorithm>
#include <cmath>

namespace Velmix::Detail {

using Math::PI;
inline constexpr float QUARTER_PI = 0.7853982f;

/// (r + g + b) / 3.
inline float luminance(const Rgb& c) {
    return (c.r() + c.g() + c.b()) * 0.33333334f;
}

/// The direction of travel at azimuth fraction a (of a full turn) and height z.
inline Dir sphereDirection(float a, float z) {
    const float s = std::sqrt(std::max(1.f - z * z, 0.f));
    const Angle phi = turn(a);
    return Dir(s * phi.cos, s * phi.sin, z);
}

/// The direction of travel at the fractions (a, zFraction) of an environment table's width
/// (azimuth) and height (z from 1 down to -1).
inline Dir tableDirection(float a, float zFraction) {
    return sphereDirection(a, 1.f - 2.f * zFraction);
}

/// Uniform over the sphere: z = 1 - 2u, azimuth fraction v.
inline Dir uniformSphere(float u, float v) {
    return sphereDirection(v, 1.f - 2.f * u);
}

/// Shirley and Chiu's concentric map of [0, 1)^2 onto the unit disc.
inline void concentricDisc(float s, float t, float& x, float& y) {
    const float a = 2.f * s - 1.f;
    const float b = 2.f * t - 1.f;
    float r;
    float phi;
    if (a > -b) {
        if (a > b) {
            r = a;
            phi = QUARTER_PI * (b / a);
        } else {
            r = b;
            phi = QUARTER_PI * (2.f - a / b);
        }
    } else if (a < b) {
        r = -a;
        phi = QUARTER_PI * (b / a) + PI;
    } else {
        r = -b;
        phi = b != 0.f ? QUARTER_PI * (6.f - a / b) : 0.f;
    }
    x = r * std::cos(phi);
    y = r * std::sin(phi);
}

} // namespace Velmix::Detail
