#pragma once
// Where a time falls between motion keys: n keys spaced evenly over the shutter, key k at time
// k / (n - 1), blended linearly. Every index this gives lies within [0, n - 1], also for one
// key, for times at or beyond the ends of the shutter and for NaN.

#include "base/geometry/AffineTm.h"
#include "base/geometry/AnimatedType.h"

namespace Velmix {

struct KeyBlend {
    int first = 0;
    int second = 0;
    /// Weight of the second key.
    float weight = 0.f;
};

/// Keys around the fractional key position x = (n - 1) * time.
inline KeyBlend blendAtPosition(int count, float x) {
    if (count <= 1 || !(x > 0.f)) {
        return KeyBlend{};
    }
    const int i = int(x);
    if (i >= count - 1) {
        return KeyBlend{count - 1, count - 1, 0.f};
    }
    return KeyBlend{i, i + 1, x - float(i)};
}

inline KeyBlend blendAtTime(int count, float time) { return blendAtPosition(count, float(count - 1) * time); }

/// a * (1 - w) + b * w, row by row.
inline AffineTm blendTransforms(const AffineTm& a, const AffineTm& b, float w) {
    return Detail::interpolate(a, b, w);
}

/// Determinant of the 3 x 3 part.
inline float determinant3x3(const AffineTm& m) {
    return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
           m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
}

/// The normal transformed by the inverse transpose of a transform, given that transform's
/// inverse: the transpose of the inverse's 3 x 3 part times n. Not normalised.
inline Dir transformNormal(const AffineTm& inverse, const Dir& n) {
    // Lane j sums inverse(i, j) * n_i over the rows i in order 0, 1, 2: the rows scaled by the
    // broadcast components, with no transpose.
    const Float4 v = n.asFloat4();
    return Dir((inverse[0] * broadcast<0>(v) + inverse[1] * broadcast<1>(v) + inverse[2] * broadcast<2>(v)) &
               xyzMask());
}

/// Length of the translation column.
inline float translationLength(const AffineTm& m) { return Dir(m(0, 3), m(1, 3), m(2, 3)).length(); }

/// Mean length of the three rows of the 3 x 3 part.
inline float meanRowLength(const AffineTm& m) {
    float sum = 0.f;
    for (int r = 0; r < 3; ++r) {
        sum += Dir(m(r, 0), m(r, 1), m(r, 2)).length();
    }
    return sum / 3.f;
}

} // namespace Velmix
