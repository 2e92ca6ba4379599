#pragma once
// Small colour helpers of the path step. A colour's mean is (r + g + b) / 3 and its largest
// component is taken over r, g and b; lane 3 never takes part.

#include "base/geometry/Dir.h"
#include "base/geometry/Float4.h"
#include "base/geometry/FourLaneMath.h"

#include <algorithm>

namespace Velmix::ShadingMath {

inline float max3(const Float4& c) {
    return std::max(std::max(c[0], c[1]), c[2]);
}

inline float mean3(const Float4& c) {
    return (c[0] + c[1] + c[2]) * (1.f / 3.f);
}

inline float sum3(const Float4& c) {
    return c[0] + c[1] + c[2];
}

/// Some channel of r, g, b is above 0.
inline bool anyPositive(const Float4& c) {
    // One comparison of all lanes: NaN lanes count as not positive, as a scalar test would.
    return (signMask(greaterThan(c, Float4(0.f))) & 7) != 0;
}

/// Dot product of lanes 0 to 2.
inline float dot3(const Float4& a, const Float4& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

/// r, g, b with lane 3 set to w.
inline Float4 withLane3(const Float4& c, float w) {
    return Float4(c[0], c[1], c[2], w);
}

/// r, g, b with lane 3 zero.
inline Float4 rgb(const Float4& c) {
    return c & xyzMask();
}

/// The x, y, z of v as a direction.
inline Dir xyzDir(const Float4& v) {
    return Dir(v & xyzMask());
}

/// exp(-length * extinction) per channel; channels without extinction pass 1 also for an
/// infinite length.
inline Float4 transmittance(const Float4& extinction, float length) {
    const Float4 e = rgb(extinction);
    const Float4 optical = select(greaterThan(e, Float4(0.f)), e * length, Float4(0.f));
    return rgb(exp(-optical)) + Float4(0.f, 0.f, 0.f, 1.f);
}

/// The power-heuristic weight a^2 / (a^2 + b^2) of a strategy of weighted density a against one
/// of b, written so that neither large nor tiny densities overflow; a must be positive.
inline float powerHeuristic(float a, float b) {
    const float r = b / a;
    return 1.f / (1.f + r * r);
}

/// Scales c down so that its mean is at most limit.
inline Float4 clampMean(const Float4& c, float limit) {
    const float m = mean3(c);
    return m >= limit && m > 0.f ? c * (limit / m) : c;
}

} // namespace Velmix::ShadingMath

namespace Velmix {

/// For i = 0 .. n - 1 swaps items[i] with items[int(n * r[i])]; every r[i] lies in [0, 1).
template <typename T>
void shufflePointers(T* items, int n, const float* r) {
    for (int i = 0; i < n; ++i) {
        const int j = std::min(int(float(n) * r[i]), n - 1);
        const T swapped = items[i];
        items[i] = items[j];
        items[j] = swapped;
    }
}

} // namespace Velmix

namespace Velmix::ShadingMath {

/// Some channel of r, g, b differs from 0.
inline bool anyNonZero3(const Float4& c) {
    return c[0] != 0.f || c[1] != 0.f || c[2] != 0.f;
}

} // namespace Velmix::ShadingMath
