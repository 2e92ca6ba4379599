#pragma once
// A linear colour. Built from three values the fourth lane is 0; where an interface says so the
// fourth lane carries alpha or opacity.

#include "base/geometry/FourLaneValue.h"

namespace Velmix {

class Rgb : public Detail::FourLaneValue<Rgb> {
public:
    constexpr Rgb() = default;
    constexpr Rgb(float r, float g, float b) : FourLaneValue(Float4(r, g, b, 0.f)) {}
    constexpr Rgb(float r, float g, float b, float alpha) : FourLaneValue(Float4(r, g, b, alpha)) {}
    constexpr explicit Rgb(const Float4& v) : FourLaneValue(v) {}

    float r() const { return m_v[0]; }
    float g() const { return m_v[1]; }
    float b() const { return m_v[2]; }
    /// The fourth lane, where an interface uses it as alpha.
    float alpha() const { return m_v[3]; }

    /// Mean intensity: r, g and b each times 0.33333334, summed as (r' + g') + b'; the fourth
    /// lane is ignored.
    float average() const {
        return _mm_cvtss_f32(sum3Broadcast(m_v * 0.33333334f).simd());
    }
};

static_assert(sizeof(Rgb) == 16 && alignof(Rgb) == 16);

} // namespace Velmix
