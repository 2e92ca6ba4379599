#pragma once
// Small fixed-size float vectors: Vector2 (sample coordinates, offsets within a pixel, region
// corners) and Vector4, Vector5, Vector6, whose exported constants other deliverables import.

#include <cstdint>

namespace Velmix {

struct Vector2 {
    float x = 0.f;
    float y = 0.f;

    constexpr Vector2() = default;
    constexpr Vector2(float px, float py) : x(px), y(py) {}

    /// (0, 0) and (1, 1), exported by the base library.
    static const Vector2 ZERO;
    static const Vector2 ONE;

    constexpr Vector2& operator+=(const Vector2& o) { x += o.x; y += o.y; return *this; }
    constexpr Vector2& operator-=(const Vector2& o) { x -= o.x; y -= o.y; return *this; }
    constexpr Vector2& operator*=(const Vector2& o) { x *= o.x; y *= o.y; return *this; }
    constexpr Vector2& operator/=(const Vector2& o) { x /= o.x; y /= o.y; return *this; }
    constexpr Vector2& operator*=(float s) { x *= s; y *= s; return *this; }
    constexpr Vector2& operator/=(float s) { x /= s; y /= s; return *this; }

    friend constexpr Vector2 operator+(Vector2 a, const Vector2& b) { return a += b; }
    friend constexpr Vector2 operator-(Vector2 a, const Vector2& b) { return a -= b; }
    friend constexpr Vector2 operator*(Vector2 a, const Vector2& b) { return a *= b; }
    friend constexpr Vector2 operator/(Vector2 a, const Vector2& b) { return a /= b; }
    friend constexpr Vector2 operator*(Vector2 a, float s) { return a *= s; }
    friend constexpr Vector2 operator*(float s, Vector2 a) { return a *= s; }
    friend constexpr Vector2 operator/(Vector2 a, float s) { return a /= s; }
    friend constexpr bool operator==(const Vector2&, const Vector2&) = default;
};

static_assert(sizeof(Vector2) == 8);

namespace Detail {

/// N float components, zero unless given.
template <int N>
struct FloatVector {
    float c[N] = {};

    constexpr float& operator[](int i) { return c[i]; }
    constexpr float operator[](int i) const { return c[i]; }
    friend constexpr bool operator==(const FloatVector&, const FloatVector&) = default;
};

} // namespace Detail

struct Vector4 : Detail::FloatVector<4> {
    /// The number of components, 4.
    static constexpr std::int32_t DIMENSION = 4;
};

struct Vector5 : Detail::FloatVector<5> {
    /// All components 0, exported by the base library.
    static const Vector5 ZERO;
};

struct Vector6 : Detail::FloatVector<6> {
    /// All components 0, exported by the base library.
    static const Vector6 ZERO;
};

} // namespace Velmix
