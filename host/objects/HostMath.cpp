/*
 * Inverts affine transforms for row vectors by dividing the adjugate by the determinant.
 */
#include "host/objects/HostMath.h"

namespace Velmix::Host {

Matrix3 Inverse(const Matrix3& m) {
    const Point3 a = m.GetRow(0), b = m.GetRow(1), c = m.GetRow(2);
    const Point3 bc = CrossProd(b, c), ca = CrossProd(c, a), ab = CrossProd(a, b);
    const float det = DotProd(a, bc);
    // A matrix this close to singular has no usable inverse, so the identity is returned.
    if (std::fabs(det) < 1e-20f) {
        return Matrix3();
    }
    const float inv = 1.f / det;
    // Rows of the inverse 3 x 3 part are the columns of the adjugate.
    const Point3 r0(bc.x * inv, ca.x * inv, ab.x * inv);
    const Point3 r1(bc.y * inv, ca.y * inv, ab.y * inv);
    const Point3 r2(bc.z * inv, ca.z * inv, ab.z * inv);
    const Matrix3 rotation(r0, r1, r2, Point3());
    // From p * R + T = q follows p = q * inverse(R) - T * inverse(R).
    const Point3 t = rotation.VectorTransform(m.GetTrans()) * -1.f;
    return Matrix3(r0, r1, r2, t);
}

} // namespace Velmix::Host
