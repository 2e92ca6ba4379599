#pragma once
// Four single-precision lanes in one SSE register: the building block of Pos, Dir, Rgb, XYZ and
// the rows of AffineTm. Everything here is branch-free lane arithmetic. The full build may use
// SSE4.1 (blend, round); the legacy build uses SSE2 equivalents that give the same bits.

#include <emmintrin.h>
#ifndef VELMIX_LEGACY_CPU
#include <smmintrin.h>
#endif

#include <cstdint>

namespace Velmix {

class alignas(16) Float4 {
public:
    /// All lanes zero.
    constexpr Float4() : m_v{0.f, 0.f, 0.f, 0.f} {}
    constexpr Float4(float l0, float l1, float l2, float l3) : m_v{l0, l1, l2, l3} {}
    /// The value broadcast to all four lanes.
    constexpr explicit Float4(float all) : m_v{all, all, all, all} {}
    constexpr explicit Float4(__m128 v) : m_v(v) {}

    /// Lanes from the bits of four 32-bit integers.
    static Float4 fromBits(__m128i bits) { return Float4(_mm_castsi128_ps(bits)); }
    /// Every lane holds the same bit pattern.
    static Float4 fromBits(std::uint32_t bits) { return fromBits(_mm_set1_epi32(int(bits))); }
    /// Loads from 16-byte aligned memory.
    static Float4 load(const float* aligned) { return Float4(_mm_load_ps(aligned)); }
    static Float4 loadUnaligned(const float* ptr) { return Float4(_mm_loadu_ps(ptr)); }
    /// Stores to 16-byte aligned memory.
    void store(float* aligned) const { _mm_store_ps(aligned, m_v); }
    void storeUnaligned(float* ptr) const { _mm_storeu_ps(ptr, m_v); }

    __m128 simd() const { return m_v; }
    __m128i bits() const { return _mm_castps_si128(m_v); }

    /// Lane i, 0 to 3; no bounds check.
    float operator[](int i) const { return m_v[i]; }
    void set(int i, float value) { m_v[i] = value; }

    Float4 operator-() const { return Float4(_mm_xor_ps(m_v, _mm_set1_ps(-0.f))); }

    Float4& operator+=(const Float4& o) { m_v = _mm_add_ps(m_v, o.m_v); return *this; }
    Float4& operator-=(const Float4& o) { m_v = _mm_sub_ps(m_v, o.m_v); return *this; }
    Float4& operator*=(const Float4& o) { m_v = _mm_mul_ps(m_v, o.m_v); return *this; }
    Float4& operator/=(const Float4& o) { m_v = _mm_div_ps(m_v, o.m_v); return *this; }
    Float4& operator+=(float s) { return *this += Float4(s); }
    Float4& operator-=(float s) { return *this -= Float4(s); }
    Float4& operator*=(float s) { return *this *= Float4(s); }
    Float4& operator/=(float s) { return *this /= Float4(s); }

    friend Float4 operator+(const Float4& a, const Float4& b) { return Float4(_mm_add_ps(a.m_v, b.m_v)); }
    friend Float4 operator-(const Float4& a, const Float4& b) { return Float4(_mm_sub_ps(a.m_v, b.m_v)); }
    friend Float4 operator*(const Float4& a, const Float4& b) { return Float4(_mm_mul_ps(a.m_v, b.m_v)); }
    friend Float4 operator/(const Float4& a, const Float4& b) { return Float4(_mm_div_ps(a.m_v, b.m_v)); }
    friend Float4 operator+(const Float4& a, float s) { return a + Float4(s); }
    friend Float4 operator-(const Float4& a, float s) { return a - Float4(s); }
    friend Float4 operator*(const Float4& a, float s) { return a * Float4(s); }
    friend Float4 operator/(const Float4& a, float s) { return a / Float4(s); }
    friend Float4 operator+(float s, const Float4& a) { return Float4(s) + a; }
    friend Float4 operator-(float s, const Float4& a) { return Float4(s) - a; }
    friend Float4 operator*(float s, const Float4& a) { return Float4(s) * a; }
    friend Float4 operator/(float s, const Float4& a) { return Float4(s) / a; }

    // Bitwise operations on the lanes' bits (masks, sign manipulation).
    friend Float4 operator&(const Float4& a, const Float4& b) { return Float4(_mm_and_ps(a.m_v, b.m_v)); }
    friend Float4 operator|(const Float4& a, const Float4& b) { return Float4(_mm_or_ps(a.m_v, b.m_v)); }
    friend Float4 operator^(const Float4& a, const Float4& b) { return Float4(_mm_xor_ps(a.m_v, b.m_v)); }

private:
    __m128 m_v;
};

static_assert(sizeof(Float4) == 16 && alignof(Float4) == 16);

// Lane comparisons: each lane of the result is all ones where the comparison holds, else zero.
// Comparisons with a NaN lane are false (notEqual is true).
inline Float4 lessThan(const Float4& a, const Float4& b) { return Float4(_mm_cmplt_ps(a.simd(), b.simd())); }
inline Float4 lessEqual(const Float4& a, const Float4& b) { return Float4(_mm_cmple_ps(a.simd(), b.simd())); }
inline Float4 greaterThan(const Float4& a, const Float4& b) { return Float4(_mm_cmpgt_ps(a.simd(), b.simd())); }
inline Float4 greaterEqual(const Float4& a, const Float4& b) { return Float4(_mm_cmpge_ps(a.simd(), b.simd())); }
inline Float4 equal(const Float4& a, const Float4& b) { return Float4(_mm_cmpeq_ps(a.simd(), b.simd())); }
inline Float4 notEqual(const Float4& a, const Float4& b) { return Float4(_mm_cmpneq_ps(a.simd(), b.simd())); }

/// ~mask & value.
inline Float4 andNot(const Float4& mask, const Float4& value) {
    return Float4(_mm_andnot_ps(mask.simd(), value.simd()));
}

/// Per lane: ifTrue where the mask lane is all ones, ifFalse where it is zero. The mask must come
/// from a comparison (every lane all ones or all zeros), so blend and and/or agree.
inline Float4 select(const Float4& mask, const Float4& ifTrue, const Float4& ifFalse) {
#ifndef VELMIX_LEGACY_CPU
    return Float4(_mm_blendv_ps(ifFalse.simd(), ifTrue.simd(), mask.simd()));
#else
    return Float4(_mm_or_ps(_mm_and_ps(mask.simd(), ifTrue.simd()), _mm_andnot_ps(mask.simd(), ifFalse.simd())));
#endif
}

/// Bit i of the result is the sign bit of lane i (a comparison mask gives 1 where it holds).
inline int signMask(const Float4& a) {
    return _mm_movemask_ps(a.simd());
}

/// Lane minimum and maximum; where a lane of a is NaN the lane of b is returned.
inline Float4 min(const Float4& a, const Float4& b) { return Float4(_mm_min_ps(a.simd(), b.simd())); }
inline Float4 max(const Float4& a, const Float4& b) { return Float4(_mm_max_ps(a.simd(), b.simd())); }
inline Float4 clamp(const Float4& a, const Float4& lo, const Float4& hi) { return max(min(a, hi), lo); }

inline Float4 abs(const Float4& a) {
    return Float4(_mm_andnot_ps(_mm_set1_ps(-0.f), a.simd()));
}

/// Correctly rounded square root of every lane.
inline Float4 sqrt(const Float4& a) { return Float4(_mm_sqrt_ps(a.simd())); }

/// The processor's reciprocal estimate (relative error up to 1.5 * 2^-12), no refinement.
inline Float4 rcpApprox(const Float4& a) { return Float4(_mm_rcp_ps(a.simd())); }
/// The processor's reciprocal-square-root estimate (relative error up to 1.5 * 2^-12).
inline Float4 rsqrtApprox(const Float4& a) { return Float4(_mm_rsqrt_ps(a.simd())); }

/// Rounds every lane down to an integral value. Lanes of magnitude 2^23 or more (already
/// integral), infinities and NaNs pass unchanged.
inline Float4 floor(const Float4& a) {
#ifndef VELMIX_LEGACY_CPU
    return Float4(_mm_floor_ps(a.simd()));
#else
    const __m128 v = a.simd();
    // "Not less than" also catches NaN, which must pass unchanged.
    const __m128 big = _mm_cmpnlt_ps(_mm_andnot_ps(_mm_set1_ps(-0.f), v), _mm_set1_ps(8388608.f));
    const __m128 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(v));
    // Truncation rounds negative non-integers up: step them down by one.
    const __m128 fixed = _mm_sub_ps(truncated, _mm_and_ps(_mm_cmpgt_ps(truncated, v), _mm_set1_ps(1.f)));
    // Keep the sign of -0, as roundps does.
    const __m128 signedFixed = _mm_or_ps(fixed, _mm_and_ps(v, _mm_set1_ps(-0.f)));
    return Float4(_mm_or_ps(_mm_and_ps(big, v), _mm_andnot_ps(big, signedFixed)));
#endif
}

/// Lane i of a, broadcast to all four lanes.
template <int I>
inline Float4 broadcast(const Float4& a) {
    static_assert(I >= 0 && I < 4);
    return Float4(_mm_shuffle_ps(a.simd(), a.simd(), _MM_SHUFFLE(I, I, I, I)));
}

/// (a0 + a1) + a2 in every lane; lane 3 is left out.
inline Float4 sum3Broadcast(const Float4& a) {
    const __m128 v = _mm_and_ps(a.simd(), _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)));
    // (v0+v1, v1+v0, v2+0, 0+v2), then (v0+v1)+v2 in every lane: addition is commutative, so
    // each lane rounds exactly like (v0 + v1) + v2.
    const __m128 pairs = _mm_add_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)));
    return Float4(_mm_add_ps(pairs, _mm_shuffle_ps(pairs, pairs, _MM_SHUFFLE(1, 0, 3, 2))));
}

/// Mask with lanes 0 to 2 all ones and lane 3 zero.
inline Float4 xyzMask() {
    return Float4::fromBits(_mm_setr_epi32(-1, -1, -1, 0));
}

} // namespace Velmix
