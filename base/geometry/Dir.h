#pragma once
// A direction or displacement in 3D (normals, ray directions, bump perturbations). Built from
// three coordinates the fourth lane is 0; no geometric operation reads the fourth lane.

#include "base/geometry/FourLaneValue.h"

#include <cmath>

namespace Velmix {

class Dir : public Detail::FourLaneValue<Dir> {
public:
    constexpr Dir() = default;
    constexpr Dir(float x, float y, float z) : FourLaneValue(Float4(x, y, z, 0.f)) {}
    constexpr explicit Dir(const Float4& v) : FourLaneValue(v) {}

    float x() const { return m_v[0]; }
    float y() const { return m_v[1]; }
    float z() const { return m_v[2]; }

    /// Dot product with itself.
    float lengthSquared() const;
    float length() const;
};

static_assert(sizeof(Dir) == 16 && alignof(Dir) == 16);

/// x*x' + y*y' + z*z', summed as (x*x' + y*y') + z*z'; the fourth lanes never contribute.
inline float dot(const Dir& a, const Dir& b) {
    return _mm_cvtss_f32(sum3Broadcast(a.asFloat4() * b.asFloat4()).simd());
}

/// The cross product a x b; fourth lane 0.
inline Dir cross(const Dir& a, const Dir& b) {
    const __m128 va = a.simd();
    const __m128 vb = b.simd();
    const __m128 aYzx = _mm_shuffle_ps(va, va, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 bYzx = _mm_shuffle_ps(vb, vb, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 aZxy = _mm_shuffle_ps(va, va, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 bZxy = _mm_shuffle_ps(vb, vb, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 c = _mm_sub_ps(_mm_mul_ps(aYzx, bZxy), _mm_mul_ps(aZxy, bYzx));
    return Dir(Float4(c) & xyzMask());
}

/// Every lane multiplied by 1 / sqrt(dot(v, v)) (exact square root and division). The zero
/// vector has no direction: its lanes become NaN.
inline Dir normalize(const Dir& v) {
    const Float4 d = sum3Broadcast(v.asFloat4() * v.asFloat4());
    return Dir(v.asFloat4() * (Float4(1.f) / sqrt(d)));
}

inline float Dir::lengthSquared() const {
    return dot(*this, *this);
}

/// Whether v has a finite, positive length (normalize gives a unit vector).
inline bool hasDirection(const Dir& v) {
    const float squared = v.lengthSquared();
    return squared > 0.f && std::isfinite(squared);
}

/// normalize(v) when v has a direction, else fallback: the one safe normalisation.
inline Dir normalizedOr(const Dir& v, const Dir& fallback) {
    return hasDirection(v) ? normalize(v) : fallback;
}

inline float Dir::length() const {
    return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(lengthSquared())));
}

} // namespace Velmix
