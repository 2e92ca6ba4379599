#pragma once
// An affine transform: three rows of four floats. Columns 0 to 2 are the linear part L, column 3
// the translation t; the implied fourth row is (0, 0, 0, 1). Colour-space matrices use the same
// type with a zero translation column. Points and colours get the translation, directions do not.

#include "base/common/Exception.h"
#include "base/geometry/Dir.h"
#include "base/geometry/Float4.h"
#include "base/geometry/Pos.h"
#include "base/geometry/Rgb.h"
#include "base/geometry/Xyz.h"

namespace Velmix {

class AffineTm {
public:
    /// Rows (1, 0, 0, 0), (0, 1, 0, 0), (0, 0, 1, 0); exported by the base library.
    static const AffineTm IDENTITY;

    /// All elements zero.
    constexpr AffineTm() = default;
    constexpr AffineTm(const Float4& row0, const Float4& row1, const Float4& row2) : m_rows{row0, row1, row2} {}
    /// Twelve elements, row after row.
    constexpr AffineTm(float m00, float m01, float m02, float m03, //
                       float m10, float m11, float m12, float m13, //
                       float m20, float m21, float m22, float m23)
        : m_rows{Float4(m00, m01, m02, m03), Float4(m10, m11, m12, m13), Float4(m20, m21, m22, m23)} {}

    /// The identity linear part with translation t.
    static AffineTm translation(const Dir& t) {
        return AffineTm(1.f, 0.f, 0.f, t.x(), 0.f, 1.f, 0.f, t.y(), 0.f, 0.f, 1.f, t.z());
    }

    /// Row 0, 1 or 2; any other index is an internal error (STOP).
    const Float4& operator[](int row) const {
        if (row < 0 || row > 2) [[unlikely]] {
            VELMIX_STOP();
        }
        return m_rows[row];
    }
    Float4& operator[](int row) {
        if (row < 0 || row > 2) [[unlikely]] {
            VELMIX_STOP();
        }
        return m_rows[row];
    }

    /// Element (row, column), column 0 to 3.
    float operator()(int row, int column) const { return (*this)[row][column]; }
    void set(int row, int column, float value) { (*this)[row].set(column, value); }

    /// out_i = ((M[i][0]*x + M[i][1]*y) + M[i][2]*z) + M[i][3]; fourth lane 0.
    Pos operator*(const Pos& p) const { return Pos(transformPoint(p.asFloat4())); }
    /// As a point: colour matrices add their (zero) translation.
    Rgb operator*(const Rgb& c) const { return Rgb(transformPoint(c.asFloat4())); }
    XYZ operator*(const XYZ& c) const { return XYZ(transformPoint(c.asFloat4())); }
    /// out_i = (M[i][0]*x + M[i][1]*y) + M[i][2]*z, no translation; fourth lane 0.
    Dir operator*(const Dir& d) const { return Dir(transformDirection(d.asFloat4())); }

    /// The transform that applies b first and then this one.
    AffineTm operator*(const AffineTm& b) const {
        AffineTm result;
        const Float4 lane3 = Float4::fromBits(_mm_setr_epi32(0, 0, 0, -1));
        for (int i = 0; i < 3; ++i) {
            const Float4& a = m_rows[i];
            result.m_rows[i] = ((broadcast<0>(a) * b.m_rows[0] + broadcast<1>(a) * b.m_rows[1]) +
                                broadcast<2>(a) * b.m_rows[2]) +
                               (a & lane3);
        }
        return result;
    }

    /// The affine inverse: L^-1 = adj(L) / det(L), translation -L^-1 * t. Singular transforms
    /// give infinities or NaNs.
    AffineTm inverse() const;

    /// The same transform as a 4 x 4 matrix of the transposed convention (EXR attributes, host
    /// matrices): out[j] = (M[0][j], M[1][j], M[2][j], 0) for j < 3, out[3] = (t, 1).
    void toTransposed4x4(float (&out)[4][4]) const;
    static AffineTm fromTransposed4x4(const float (&in)[4][4]);

    /// Exact equality of all twelve elements.
    friend bool operator==(const AffineTm& a, const AffineTm& b) {
        int same = 0xF;
        for (int i = 0; i < 3; ++i) {
            same &= signMask(equal(a.m_rows[i], b.m_rows[i]));
        }
        return same == 0xF;
    }

private:
    /// Rows times (x, y, z, 1), summed per row; lane 3 of the input is not read.
    Float4 transformPoint(const Float4& p) const {
        const Float4 p1 = (p & xyzMask()) | Float4(0.f, 0.f, 0.f, 1.f);
        __m128 t0 = (m_rows[0] * p1).simd();
        __m128 t1 = (m_rows[1] * p1).simd();
        __m128 t2 = (m_rows[2] * p1).simd();
        __m128 t3 = _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
        return Float4(_mm_add_ps(_mm_add_ps(_mm_add_ps(t0, t1), t2), t3));
    }

    Float4 transformDirection(const Float4& d) const {
        const Float4 d0 = d & xyzMask();
        __m128 t0 = (m_rows[0] * d0).simd();
        __m128 t1 = (m_rows[1] * d0).simd();
        __m128 t2 = (m_rows[2] * d0).simd();
        __m128 t3 = _mm_setzero_ps();
        _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
        return Float4(_mm_add_ps(_mm_add_ps(t0, t1), t2));
    }

    Float4 m_rows[3];
};

static_assert(sizeof(AffineTm) == 48 && alignof(AffineTm) == 16);

} // namespace Velmix
