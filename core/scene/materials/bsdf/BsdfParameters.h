#pragma once
// How the BSDFs read a material's colour and scalar parameters at a shading point.

#include "core/api/ColorOrMap.h"

#include "base/geometry/Rgb.h"

namespace Velmix {

class IShadeContext;

/// With a map: its colour clamped to [0, 1], in the working space, white-balanced, blended by its
/// coverage with the parameter's clamped working colour. Without a map: that clamped colour.
Rgb evalColorParameter(const ColorOrMap& param, const IShadeContext& ctx, void* mapCache);

/// With a map: its mono value clamped to [0, 1] blended by coverage with the parameter's clamped
/// average. Without a map: the clamped average.
float evalScalarParameter(const ColorOrMap& param, const IShadeContext& ctx, void* mapCache);

/// (1 - alpha) average + alpha value with a map (neither clamped), else the average.
float evalUnclampedScalar(const ColorOrMap& param, const IShadeContext& ctx, void* mapCache);

/// The working-space, white-balanced image of a linear sRGB colour clamped to [0, 1].
Rgb clampedWorkingColor(const Rgb& srgb);

/// An index of refraction as the media read it: values below 1 (and NaN) become 1/max(v, 0.001).
inline float normalizedIor(float v) {
    return v >= 1.f ? v : 1.f / (v > 0.001f ? v : 0.001f);
}

} // namespace Velmix
