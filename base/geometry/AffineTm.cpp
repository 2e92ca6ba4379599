#include "base/geometry/AffineTm.h"

namespace Velmix {

// Constant-initialised, so valid before the colour matrices and any other load-time code.
constinit const AffineTm AffineTm::IDENTITY(1.f, 0.f, 0.f, 0.f, //
                                             0.f, 1.f, 0.f, 0.f, //
                                             0.f, 0.f, 1.f, 0.f);

AffineTm AffineTm::inverse() const {
    const float a = m_rows[0][0], b = m_rows[0][1], c = m_rows[0][2], t0 = m_rows[0][3];
    const float d = m_rows[1][0], e = m_rows[1][1], f = m_rows[1][2], t1 = m_rows[1][3];
    const float g = m_rows[2][0], h = m_rows[2][1], k = m_rows[2][2], t2 = m_rows[2][3];

    // Cofactors of the transposed linear part (the adjugate), row by row.
    const float i00 = e * k - f * h, i01 = c * h - b * k, i02 = b * f - c * e;
    const float i10 = f * g - d * k, i11 = a * k - c * g, i12 = c * d - a * f;
    const float i20 = d * h - e * g, i21 = b * g - a * h, i22 = a * e - b * d;

    const float det = a * i00 + b * i10 + c * i20;
    const float r = 1.f / det;

    return AffineTm(i00 * r, i01 * r, i02 * r, -(i00 * t0 + i01 * t1 + i02 * t2) * r, //
                    i10 * r, i11 * r, i12 * r, -(i10 * t0 + i11 * t1 + i12 * t2) * r, //
                    i20 * r, i21 * r, i22 * r, -(i20 * t0 + i21 * t1 + i22 * t2) * r);
}

void AffineTm::toTransposed4x4(float (&out)[4][4]) const {
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 3; ++i) {
            out[j][i] = m_rows[i][j];
        }
        out[j][3] = j == 3 ? 1.f : 0.f;
    }
}

AffineTm AffineTm::fromTransposed4x4(const float (&in)[4][4]) {
    AffineTm result;
    for (int i = 0; i < 3; ++i) {
        result.m_rows[i] = Float4(in[0][i], in[1][i], in[2][i], in[3][i]);
    }
    return result;
}

} // namespace Velmix
