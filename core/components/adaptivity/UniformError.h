#pragma once
// The adaptivity of denoise.filterType 0 and 1: the error is the relative variance of the
// gamma-encoded pixel means, and the importance map follows it (ErrorEstimation).

#include "core/components/adaptivity/Adaptivity.h"

namespace Velmix {

class UniformError final : public Abstract::Adaptivity {
public:
    /// Named "uniform error".
    UniformError(RenderSession& session, int interval, const PixelRect& region, std::int32_t featureFlags);

    /// Loads the buffers, gamma-encodes the beauty and its squares, measures the variance and
    /// the error, replaces importance with the new map when one is made, and always notifies the
    /// observers.
    float update(FrameBuffer& frameBuffer, int stopRequested) override;
    /// The outlier-removal denoiser is not part of the core yet: throws an Exception naming
    /// denoise.filterType.
    Optional<Bitmap<Float4, 1>> denoise(FrameBuffer& frameBuffer, float sensitivity) override;
};

} // namespace Velmix
