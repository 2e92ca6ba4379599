#include "core/common/ColorMapping.h"

#include "base/geometry/ColorSpaces.h"

#include <cmath>

namespace Velmix {

ColorMapping::ColorMapping(const ColorMappingParams& p) {
    highlightFactor = 1.f / (p.highlightCompression * p.highlightCompression);
    if (p.usePhotographic) {
        exposure = 1.f / ((p.fStop * 78.f * p.fStop) / (p.exposureTime * 0.65f * p.iso) * 0.0014641288f);
    } else {
        exposure = std::exp2(p.simpleExposure);
    }
    matrix = colorAdaptationTransform(p.colorTemp, 6500.f);
    for (int i = 0; i < 3; ++i) {
        matrix[i] *= exposure * p.tint[i];
    }
    inverse = matrix.inverse();
    float rows = 0.f;
    for (int i = 0; i < 3; ++i) {
        const Float4& r = matrix[i];
        rows += std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    }
    meanScale = rows * 0.33333334f;
    invGamma = 1.f / p.gamma;
    const float c = p.contrast;
    contrastNegated = -c;
    contrastScale = 0.5f / (0.5f - 1.f / (std::exp(c / 2.f) + 1.f));
    contrastOffset = 0.5f - 0.5f * contrastScale;
    // NaN compares unequal to 1 but must leave the curve off.
    contrastEnabled = c != 1.f && !std::isnan(c);
}

} // namespace Velmix
