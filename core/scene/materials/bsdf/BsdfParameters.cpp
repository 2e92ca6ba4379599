#include "core/scene/materials/bsdf/BsdfParameters.h"

#include "base/geometry/ColorSpaces.h"

#include <algorithm>

namespace Velmix {

Rgb clampedWorkingColor(const Rgb& srgb) {
    const Rgb c(clamp(srgb.asFloat4(), Float4(0.f), Float4(1.f)) & xyzMask());
    return (linRGB2linWideRGBMatrix * c) * linRGB2linWideRGBWhiteScale();
}

Rgb evalColorParameter(const ColorOrMap& param, const IShadeContext& ctx, void* mapCache) {
    if (!param.hasMap()) {
        return param.getClampedWideColor();
    }
    float alpha = 1.f;
    const Rgb c = param.getMap()->evalColor(ctx, mapCache, alpha);
    return clampedWorkingColor(c) * alpha + param.getClampedWideColor() * (1.f - alpha);
}

float evalScalarParameter(const ColorOrMap& param, const IShadeContext& ctx, void* mapCache) {
    if (!param.hasMap()) {
        return param.getClampedAverage();
    }
    float alpha = 1.f;
    const float v = param.getMap()->evalMono(ctx, mapCache, alpha);
    return (1.f - alpha) * param.getClampedAverage() + alpha * std::clamp(v, 0.f, 1.f);
}

float evalUnclampedScalar(const ColorOrMap& param, const IShadeContext& ctx, void* mapCache) {
    if (!param.hasMap()) {
        return param.getAverage();
    }
    float alpha = 1.f;
    const float v = param.getMap()->evalMono(ctx, mapCache, alpha);
    return (1.f - alpha) * param.getAverage() + alpha * v;
}

} // namespace Velmix
