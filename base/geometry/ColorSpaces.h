#pragma once
// Colour science: the colour-space matrices (exported constants), the colour of a black body and
// the white-balance transform between two colour temperatures.
//
// The renderer works in a linear wide-gamut RGB space (Adobe Wide Gamut primaries, D50 white);
// user colours arrive as linear sRGB. Matrices are applied to colours as to points.

#include "base/geometry/AffineTm.h"
#include "base/geometry/Rgb.h"
#include "base/geometry/Xyz.h"

namespace Velmix {

/// CIE XYZ to linear sRGB (D65), the four-decimal coefficients of IEC 61966-2-1.
extern const AffineTm XYZ2linRGBMatrix;
/// Linear wide-gamut RGB to CIE XYZ; white (1, 1, 1) maps to D50 (0.96422, 1, 0.82521).
extern const AffineTm linWideRGB2XYZMatrix;
/// Inverse of linWideRGB2XYZMatrix.
extern const AffineTm XYZ2linWideRGBMatrix;
/// Inverse of XYZ2linRGBMatrix.
extern const AffineTm linRGB2XYZMatrix;
/// XYZ2linRGBMatrix * linWideRGB2XYZMatrix (no chromatic adaptation between the white points).
extern const AffineTm linWideRGB2linRGBMatrix;
/// Inverse of linWideRGB2linRGBMatrix.
extern const AffineTm linRGB2linWideRGBMatrix;

/// Per-channel factors that bring linRGB2linWideRGBMatrix * (1, 1, 1) back to (1, 1, 1), so that
/// white reflectances and opacities stay exactly white in the working space; fourth lane 0.
/// Derived from the matrix itself (a function, so it is safe to use during static initialisation).
const Rgb& linRGB2linWideRGBWhiteScale();

/// XYZ of a black body at the temperature (kelvin, > 0), normalised so that (X + Y + Z) / 3 = 1;
/// fourth lane 0. Temperatures low enough for every Planck term to underflow (below about
/// 150 K) have no colour and give NaN.
XYZ blackbodyColor(float temperature);

/// The colour of a black body at the temperature (kelvin) as linear sRGB, negative channels
/// raised to 0 and divided by the largest channel, so the largest is 1; fourth lane 0. Gives
/// `fallback` when no channel is positive and finite (a temperature without colour). Callers
/// bound the temperature to their own range first.
Rgb blackbodyLinRgbNormalised(float temperature, const Rgb& fallback);

/// A diagonal matrix of per-channel gains that turn the linear sRGB colour of a black body at
/// `from` kelvin into that of one at `to` kelvin, normalised so the mean gain is 1. Gains are
/// finite and non-negative for every pair of temperatures from 1000 K up.
AffineTm colorAdaptationTransform(float from, float to);

namespace Detail {
/// The CIE 1931 2-degree colour-matching functions behind blackbodyColor: rows (x, y, z, 0) from
/// 360 nm to 830 nm every 5 nm.
inline constexpr int CIE_1931_ROWS = 95;
extern const Float4 CIE_1931_2DEG[CIE_1931_ROWS];
} // namespace Detail

} // namespace Velmix
