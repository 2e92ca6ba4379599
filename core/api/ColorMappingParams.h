#pragma once
// The colour-mapping parameters of a frame (white balance, exposure, tint, highlight
// compression, contrast curve and gamma) as the frame's settings give them (ICore::setupFrame)
// and as windows hand them to a frame buffer.

#include "base/geometry/Float4.h"

namespace Velmix {

struct ColorMappingParams {
    float gamma = 2.2f;
    float highlightCompression = 1.f;
    /// Kelvin.
    float colorTemp = 6500.f;
    float contrast = 1.f;
    /// Every component at least 1e-6.
    Float4 tint{1.f, 1.f, 1.f, 1.f};
    bool usePhotographic = false;
    /// Weight of the denoised result when the frame buffer blends it.
    float blendAmount = 1.f;
    float fStop = 16.f;
    /// Seconds.
    float exposureTime = 0.02f;
    float iso = 100.f;
    /// Exposure value in stops.
    float simpleExposure = 0.f;
};

} // namespace Velmix
