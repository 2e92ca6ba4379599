#pragma once
// Geometry and colour values of the host layer: points, colours with and without alpha, affine
// transforms (a 4 x 3 matrix: three axis rows and a translation row, points transformed as row
// vectors) and boxes.

#include <cmath>
#include <cstdint>

namespace Velmix::Host {

struct Point3 {
    float x = 0.f, y = 0.f, z = 0.f;

    constexpr Point3() = default;
    constexpr Point3(float x, float y, float z) : x(x), y(y), z(z) {}
    constexpr float operator[](int i) const { return i == 0 ? x : i == 1 ? y : z; }
    constexpr Point3 operator+(const Point3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Point3 operator-(const Point3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Point3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr bool operator==(const Point3& o) const = default;
    float Length() const { return std::sqrt(x * x + y * y + z * z); }
};

inline constexpr float DotProd(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline constexpr Point3 CrossProd(const Point3& a, const Point3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
/// The unit vector along p; the zero vector stays zero.
inline Point3 Normalize(const Point3& p) {
    const float length = p.Length();
    return length > 0.f ? p * (1.f / length) : p;
}

struct Point2 {
    float x = 0.f, y = 0.f;

    constexpr Point2() = default;
    constexpr Point2(float x, float y) : x(x), y(y) {}
    constexpr bool operator==(const Point2& o) const = default;
};

/// A screen point of a viewport (pixels, y down).
struct IPoint2 {
    int x = 0;
    int y = 0;
    constexpr IPoint2() = default;
    constexpr IPoint2(int x, int y) : x(x), y(y) {}
    constexpr bool operator==(const IPoint2& o) const = default;
};

struct Point4 {
    float x = 0.f, y = 0.f, z = 0.f, w = 0.f;

    constexpr Point4() = default;
    constexpr Point4(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
    constexpr bool operator==(const Point4& o) const = default;
};

struct Color {
    float r = 0.f, g = 0.f, b = 0.f;

    constexpr Color() = default;
    constexpr Color(float r, float g, float b) : r(r), g(g), b(b) {}
    constexpr Color operator*(float s) const { return {r * s, g * s, b * s}; }
    constexpr Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b}; }
    constexpr Color operator+(const Color& o) const { return {r + o.r, g + o.g, b + o.b}; }
    constexpr bool operator==(const Color& o) const = default;
};

/// A wire colour or colour reference (0x00bbggrr) as a colour, each channel in [0, 1].
inline constexpr Point3 WireColorToPoint3(std::uint32_t rgb) {
    return Point3(float(rgb & 0xff) / 255.f, float((rgb >> 8) & 0xff) / 255.f, float((rgb >> 16) & 0xff) / 255.f);
}

struct AColor {
    float r = 0.f, g = 0.f, b = 0.f, a = 1.f;

    constexpr AColor() = default;
    constexpr AColor(float r, float g, float b, float a = 1.f) : r(r), g(g), b(b), a(a) {}
    constexpr bool operator==(const AColor& o) const = default;
};

class Matrix3 {
public:
    /// The identity.
    constexpr Matrix3() = default;
    constexpr Matrix3(const Point3& row0, const Point3& row1, const Point3& row2, const Point3& row3)
        : m_rows{row0, row1, row2, row3} {}

    constexpr const Point3& GetRow(int i) const { return m_rows[i]; }
    constexpr void SetRow(int i, const Point3& row) { m_rows[i] = row; }
    constexpr Point3 GetTrans() const { return m_rows[3]; }
    /// Column i (0 to 2): the i-th component of the three axis rows and of the translation.
    constexpr Point4 GetColumn(int i) const {
        return {m_rows[0][i], m_rows[1][i], m_rows[2][i], m_rows[3][i]};
    }
    constexpr void SetTrans(const Point3& p) { m_rows[3] = p; }
    constexpr void IdentityMatrix() { *this = Matrix3(); }
    constexpr bool IsIdentity() const { return *this == Matrix3(); }

    /// p as a row vector times this matrix (translation applied).
    constexpr Point3 PointTransform(const Point3& p) const {
        return m_rows[0] * p.x + m_rows[1] * p.y + m_rows[2] * p.z + m_rows[3];
    }
    /// The same without the translation.
    constexpr Point3 VectorTransform(const Point3& v) const {
        return m_rows[0] * v.x + m_rows[1] * v.y + m_rows[2] * v.z;
    }
    /// This transform followed by other.
    constexpr Matrix3 operator*(const Matrix3& other) const {
        return Matrix3(other.VectorTransform(m_rows[0]), other.VectorTransform(m_rows[1]),
                       other.VectorTransform(m_rows[2]), other.PointTransform(m_rows[3]));
    }
    constexpr bool operator==(const Matrix3& o) const = default;

    static constexpr Matrix3 Translation(const Point3& p) {
        return Matrix3({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, p);
    }

private:
    Point3 m_rows[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
};

/// The inverse of an affine transform; a singular one gives the identity.
Matrix3 Inverse(const Matrix3& m);

struct Box3 {
    Point3 pmin{1e30f, 1e30f, 1e30f};
    Point3 pmax{-1e30f, -1e30f, -1e30f};

    constexpr bool IsEmpty() const { return pmin.x > pmax.x; }
    constexpr void Init() { *this = Box3(); }
    constexpr Box3& operator+=(const Point3& p) {
        pmin = {p.x < pmin.x ? p.x : pmin.x, p.y < pmin.y ? p.y : pmin.y, p.z < pmin.z ? p.z : pmin.z};
        pmax = {p.x > pmax.x ? p.x : pmax.x, p.y > pmax.y ? p.y : pmax.y, p.z > pmax.z ? p.z : pmax.z};
        return *this;
    }
};

} // namespace Velmix::Host
