#pragma once
// Transcendental functions over Float4, lane by lane and branch-free: every case is computed and
// the lanes pick their result through comparison masks. No lane influences another.
//
// Accuracy (measured against double precision, see FourLaneMath_test.cpp):
//   sin, cos     reduction by a single-precision pi; absolute error grows with |x|
//   sincos       three-part pi/4 reduction; absolute error about 1e-7 near 0, a few ulps of |x| far out
//   atan, acos   built on the processor's reciprocal estimates: absolute error of the order of 1e-4
//   exp, log     relative error about 1e-7 (exp clamps |x| to 88.3762589)
//   exp2Approx   relative error up to about 1e-4; log2Approx absolute error about 1e-4
//   powApprox    exp2Approx(b * log2Approx(a)), errors of both combined

#include "base/geometry/Float4.h"

#include <tuple>

namespace Velmix {

/// Sine; x is reduced by multiples of pi in single precision. Meaningless beyond |x| ~ 6.7e9.
Float4 sin(const Float4& x);
/// cos(x) = sin(x + pi/2), the sum taken in single precision first.
Float4 cos(const Float4& x);
/// Sine and cosine together, with a more precise three-part reduction.
std::tuple<Float4, Float4> sincos(const Float4& x);
/// Arc tangent in radians, in [-pi/2, pi/2].
Float4 atan(const Float4& x);
/// Arc cosine in radians; NaN outside [-1, 1].
Float4 acos(const Float4& x);
/// e^x with x clamped to [-88.3762589, 88.3762589]; a NaN lane gives the value at the upper bound.
Float4 exp(const Float4& x);
/// Natural logarithm; lanes at or below 0 and NaN lanes give NaN; +inf gives 128 ln 2.
Float4 log(const Float4& x);
/// Fast 2^x: x clamped to [-126.999992, 129]; +inf from 128 on, 0 at the lower bound.
Float4 exp2Approx(const Float4& x);
/// Fast log2 of |x| (the sign bit is ignored); log2Approx(0) is -127.
Float4 log2Approx(const Float4& x);
/// Fast a^b through log2Approx and exp2Approx.
Float4 powApprox(const Float4& a, const Float4& b);

} // namespace Velmix
