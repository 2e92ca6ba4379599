#pragma once
// The pieces of an upper bound of the irradiance that a cluster of lights (a group of the default
// solver, a node of the light tree) gives a receiver, from the cluster's conservative bounds: the
// cosine at the receiver over the box of its emitters, the cosine at the emitters over the cone
// of their emission directions and the box of their emission centres, the cosine lobe of their
// emission and the mean squared distance. A piece that shows the cluster cannot light the
// receiver returns -1.

#include "base/geometry/Dir.h"
#include "base/geometry/Pos.h"
#include "core/structs/LightSampleBatch.h"

#include <algorithm>
#include <cmath>

namespace Velmix::Detail {

/// Bounds are kept below this so that a sum of them stays a number.
inline constexpr float LARGEST_BOUND = 1e30f;

/// dot(|a|, half): how far a box of half extent half reaches along a.
inline float reach(const Dir& a, const Dir& half) {
    return dot(Dir(abs(a.asFloat4())), half);
}

/// Upper bound of the cosine between the normal n of the receiver p and the directions towards the
/// points of a box (centre, half extent half): 1 unless the receiver is an opaque surface
/// (LightSampleBatch::FRONT_ONLY), -1 when the whole box lies below its horizon.
inline float receiverCosineBound(const Pos& centre, const Dir& half, const Pos& p, const Dir& n, int mode) {
    if (mode != LightSampleBatch::FRONT_ONLY) {
        return 1.f;
    }
    const Dir toCentre = centre - p;
    const float e = dot(toCentre, n);
    const float d = e + reach(n, half);
    if (d <= 0.f) {
        return -1.f;
    }
    const Dir f = toCentre - n * e;
    const float h2 = f.lengthSquared();
    const float o = reach(f, half);
    if (h2 >= o && h2 > 0.f) {
        const float r = (h2 - o) / std::sqrt(h2);
        return d / std::sqrt(r * r + d * d);
    }
    return 1.f;
}

/// Upper bound of the cosine between the axis and a direction from a point of the box (centre
/// mid, half extent half) to the receiver at -v from mid (v = mid - receiver); 0 when every such
/// direction is at least 90 degrees from the axis. j = reach(axis, half), made beforehand (the
/// same for -axis).
inline float axisCosine(const Dir& axis, float j, const Dir& v, const Dir& half) {
    const float m = dot(-v, axis);
    if (j + m <= 0.f) {
        return 0.f;
    }
    const Dir s = -v - axis * m;
    const float p = s.lengthSquared();
    const float q = reach(s, half);
    if (p >= q && p > 0.f) {
        const float r = (p - q) / std::sqrt(p);
        return (j + m) / std::sqrt(r * r + (j + m) * (j + m));
    }
    return 1.f;
}

/// axisCosine with the reach worked out here.
inline float axisCosine(const Dir& axis, const Dir& v, const Dir& half) {
    return axisCosine(axis, reach(axis, half), v, half);
}

/// Upper bound of the cosine at the emitters between an emission direction of the cone (axis,
/// cosine of its half angle coneCos, coneSin2 = 1 - coneCos^2; the opposite cone too when
/// twoSided) and the direction towards the receiver at -v from the centre of the box of emission
/// centres (half extent centreHalf): in [0, 1], or -1 when no emission direction reaches the
/// receiver. axisReach = reach(axis, centreHalf), made beforehand.
inline float emitterCosineBound(const Dir& axis, float axisReach, float coneCos, float coneSin2, bool twoSided,
                                const Dir& v, const Dir& centreHalf) {
    if (coneCos < -0.5f) {
        return 1.f;
    }
    float h = axisCosine(axis, axisReach, v, centreHalf);
    if (h >= coneCos) {
        return 1.f;
    }
    if (twoSided) {
        // |-axis| = |axis|: the reach is the same.
        const float back = axisCosine(-axis, axisReach, v, centreHalf);
        if (back >= coneCos) {
            return 1.f;
        }
        h = std::max(h, back);
    }
    if (!(h < coneCos)) {
        // Not a number: nothing shown.
        return h;
    }
    if (coneCos > 0.999999f) {
        return h > 0.f ? h : -1.f;
    }
    // The cosine of what is left of the angle once the cone's half angle is taken off.
    h = std::sqrt(std::max((1.f - h * h) * coneSin2, 0.f)) + h * coneCos;
    if (h < -0.001f) {
        return -1.f;
    }
    return std::max(h, 0.f);
}

/// emitterCosineBound with the reach worked out here.
inline float emitterCosineBound(const Dir& axis, float coneCos, float coneSin2, bool twoSided, const Dir& v,
                                const Dir& centreHalf) {
    return emitterCosineBound(axis, reach(axis, centreHalf), coneCos, coneSin2, twoSided, v, centreHalf);
}

/// The cosine at the centre of the emission centres between the axis and the direction to the
/// receiver at -v (v2 = |v|^2), at least 0; 1 at the centre itself.
inline float centreCosine(const Dir& axis, const Dir& v, float v2) {
    return v2 > 0.f ? std::max(-dot(v, axis) / std::sqrt(v2), 0.f) : 1.f;
}

/// The lobe of goniometric emission of the exponent at cosine x.
inline float goniometricLobe(float x, float exponent) {
    return std::max((2.f * exponent + 2.f) * std::pow(std::clamp(x, 0.f, 1.f), exponent), 0.01f);
}

/// The lobe of emission around the normals of the exponent at cosine x.
inline float cosineLobe(float x, float exponent) {
    x = std::clamp(x, 0.f, 1.f);
    return exponent == 0.f ? x : (exponent + 1.f) * std::pow(x, exponent + 1.f);
}

/// The lobe factor of one family of emission (goniometric or not) of the exponent at the emitter
/// cosine h; near the emitters the mean of the lobes at h and at the centre cosine a.
inline float lobeBound(float h, float a, bool near, float exponent, bool goniometric) {
    if (!near) {
        if (h > 0.999999f) {
            return goniometric ? 2.f * exponent + 2.f : exponent + 1.f;
        }
        if (goniometric) {
            return h > 0.f ? goniometricLobe(h, exponent) : 0.f;
        }
        return cosineLobe(h, exponent);
    }
    return goniometric ? 0.5f * (goniometricLobe(a, exponent) + goniometricLobe(h, exponent))
                       : 0.5f * (cosineLobe(a, exponent) + cosineLobe(h, exponent));
}

/// 8 |centreHalf|^2: the squared distance within which isNear holds.
inline float nearLimit(const Dir& centreHalf) {
    return 8.f * centreHalf.lengthSquared();
}

/// isNear with limit = nearLimit(centreHalf) made beforehand.
inline bool isNear(float v2, float limit) {
    return !(v2 > limit);
}

/// Whether the receiver at -v from the centre of the box of emission centres (half extent
/// centreHalf, v2 = |v|^2) is near it: within the square root of 8 half extents.
inline bool isNear(float v2, const Dir& centreHalf) {
    return isNear(v2, nearLimit(centreHalf));
}

/// The mean of the squared distances from the receiver to the box of emission centres and to its
/// centre, at least 1e-6.
inline float meanSquaredDistance(const Dir& v, float v2, const Dir& centreHalf) {
    const Dir outside(max(abs(v.asFloat4()) - centreHalf.asFloat4(), Float4(0.f)) & xyzMask());
    return std::max(0.5f * (outside.lengthSquared() + v2), 1e-6f);
}

} // namespace Velmix::Detail
