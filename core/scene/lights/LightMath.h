#pragma once
// Constants and small helpers shared by the light primitives and their emission samplers.

#include "base/geometry/Dir.h"
#include "base/geometry/FourLaneMath.h"
#include "base/geometry/MathConstants.h"

#include <cmath>

namespace Velmix::Detail {

inline constexpr float TWO_PI = 6.2831855f;
inline constexpr float FOUR_PI = 12.566371f;
inline constexpr float INV_PI = 0.31830987f;
inline constexpr float INV_TWO_PI = 0.15915494f;
inline constexpr float INV_FOUR_PI = 0.07957747f;
using Math::ONE_MINUS_EPSILON;

/// Sine and cosine of 2 pi u through the four-lane sincos.
struct Angle {
    float sin;
    float cos;
};
inline Angle turn(float u) {
    const auto [s, c] = sincos(Float4(TWO_PI * u));
    return {s[0], c[0]};
}

/// The tangents of an emission frame around a unit vector n: a local direction (x, y, z) maps to
/// x t2 + y t1 + z n, which is the identity for n = (0, 0, 1).
struct EmissionFrame {
    Dir t1;
    Dir t2;

    explicit EmissionFrame(const Dir& n) {
        const Dir up = std::fabs(n.z()) > 0.999f ? Dir(1.f, 0.f, 0.f) : Dir(0.f, 0.f, 1.f);
        t1 = normalize(cross(n, up));
        t2 = normalize(cross(t1, n));
    }

    Dir toWorld(float x, float y, float z, const Dir& n) const { return t2 * x + t1 * y + n * z; }
};

/// The first random number of a sample on a two-sided emitter picks the face: from 0.5 up the
/// front face (true), below it the back face; the number is stretched back to [0, 1).
inline bool chooseFrontFace(float& x) {
    if (x >= 0.5f) {
        x = std::fmin(2.f * (x - 0.5f), ONE_MINUS_EPSILON);
        return true;
    }
    x = std::fmin(2.f * x, ONE_MINUS_EPSILON);
    return false;
}

/// The side a sample of an emitter with unit normal n leaves from: sets axis to n, or for a
/// two-sided emitter to n or -n as chooseFrontFace(x) decides (stretching x); returns the share
/// of the density that side carries (1, or 0.5 when two-sided).
inline float emissionSide(bool twoSided, float& x, const Dir& n, Dir& axis) {
    axis = n;
    if (!twoSided) {
        return 1.f;
    }
    if (!chooseFrontFace(x)) {
        axis = -n;
    }
    return 0.5f;
}

/// The direction at the polar angle (cosTheta, sinTheta) from the unit axis and the azimuth
/// fraction v of a full turn, in the axis's emission frame.
inline Dir directionAbout(const Dir& axis, float cosTheta, float sinTheta, float v) {
    const Angle phi = turn(v);
    return EmissionFrame(axis).toWorld(sinTheta * phi.cos, sinTheta * phi.sin, cosTheta, axis);
}

/// True when all three coordinates are exactly zero.
inline bool isZero(const Dir& d) {
    return d.x() == 0.f && d.y() == 0.f && d.z() == 0.f;
}

} // namespace Velmix::Detail
