#pragma once
// Shared lane arithmetic of the typed four-lane values (Pos, Dir, Rgb, XYZ): each is one Float4
// whose operations keep the type. Difference is the type of a - b (a Pos minus a Pos is a Dir).

#include "base/geometry/Float4.h"

#include <cmath>
#include <type_traits>

namespace Velmix::Detail {

template <typename Derived, typename Difference = Derived>
class FourLaneValue {
public:
    constexpr FourLaneValue() = default;
    constexpr explicit FourLaneValue(const Float4& v) : m_v(v) {}

    const Float4& asFloat4() const { return m_v; }
    __m128 simd() const { return m_v.simd(); }

    /// Lane i, 0 to 3; no bounds check.
    float operator[](int i) const { return m_v[i]; }
    void set(int i, float value) { m_v.set(i, value); }

    /// Lanes 0 to 2 (x, y, z or r, g, b) are all finite; lane 3 is not looked at.
    bool hasFiniteXyz() const { return std::isfinite(m_v[0]) && std::isfinite(m_v[1]) && std::isfinite(m_v[2]); }

    Derived operator-() const { return Derived(-m_v); }

    Derived& operator+=(const Derived& o) { m_v += o.m_v; return self(); }
    Derived& operator-=(const Derived& o)
        requires std::is_same_v<Derived, Difference>
    {
        m_v -= o.m_v;
        return self();
    }
    Derived& operator*=(const Derived& o) { m_v *= o.m_v; return self(); }
    Derived& operator/=(const Derived& o) { m_v /= o.m_v; return self(); }
    Derived& operator+=(float s) { m_v += s; return self(); }
    Derived& operator-=(float s) { m_v -= s; return self(); }
    Derived& operator*=(float s) { m_v *= s; return self(); }
    Derived& operator/=(float s) { m_v /= s; return self(); }

    friend Derived operator+(const Derived& a, const Derived& b) { return Derived(a.m_v + b.m_v); }
    friend Difference operator-(const Derived& a, const Derived& b) { return Difference(a.m_v - b.m_v); }
    friend Derived operator*(const Derived& a, const Derived& b) { return Derived(a.m_v * b.m_v); }
    friend Derived operator/(const Derived& a, const Derived& b) { return Derived(a.m_v / b.m_v); }
    friend Derived operator+(const Derived& a, float s) { return Derived(a.m_v + s); }
    friend Derived operator-(const Derived& a, float s) { return Derived(a.m_v - s); }
    friend Derived operator*(const Derived& a, float s) { return Derived(a.m_v * s); }
    friend Derived operator/(const Derived& a, float s) { return Derived(a.m_v / s); }
    friend Derived operator+(float s, const Derived& a) { return Derived(s + a.m_v); }
    friend Derived operator-(float s, const Derived& a) { return Derived(s - a.m_v); }
    friend Derived operator*(float s, const Derived& a) { return Derived(s * a.m_v); }
    friend Derived operator/(float s, const Derived& a) { return Derived(s / a.m_v); }

    /// Lane minimum and maximum.
    friend Derived min(const Derived& a, const Derived& b) { return Derived(Velmix::min(a.m_v, b.m_v)); }
    friend Derived max(const Derived& a, const Derived& b) { return Derived(Velmix::max(a.m_v, b.m_v)); }

protected:
    Derived& self() { return static_cast<Derived&>(*this); }

    Float4 m_v;
};

} // namespace Velmix::Detail
