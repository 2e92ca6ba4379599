#pragma once
// The noise estimate of adaptive sampling: per-pixel variance of the pixel means, the region's
// average relative error and the importance map that steers samples to the noisy pixels.
// Images are bitmaps of the render region (FeatureBuffers).

#include "base/common/Optional.h"
#include "base/geometry/Bitmap.h"
#include "base/geometry/Float4.h"

namespace Velmix {

class Scheduler;

/// Every lane of every pixel becomes max(0, v)^(1 / 2.2), the fourth lane included; on the
/// scheduler's workers when one is given.
void encodeGamma22(Bitmap<Float4, 1>& image, Scheduler* scheduler = nullptr);

/// Lane by lane the variance of each pixel's mean: max(0, sqr - mean^2) / (n - 1) for n >= 2
/// samples, else 0.
Bitmap<Float4, 1> computeVarianceBitmap(const Bitmap<Float4, 1>& beauty, const Bitmap<Float4, 1>& sqrBeauty,
                                        const Bitmap<float, 1>& sampleCount);

struct ImportanceEstimate {
    /// The new importance map; empty when a stop was requested.
    Optional<Bitmap<float, 1>> map;
    /// Square root of the mean relative error over the pixels with a positive error.
    float error = 0.f;
    /// Samples per pixel over the same pixels.
    float averageSamplesPerPixel = 0.f;
};

/// The average error and the importance map from the variance image V: relative error
/// e = clamp(mono(V) / (mono(beauty^2) + 1e-4), 0, 1) per pixel, averaged over the pixels with
/// e > 0; the map weights each pixel by its error against the error the next interval passes
/// are expected to leave, trusts pixels of fewer than 5 samples no more than the average, is
/// smoothed (smoothErrorMap) and normalised. Pixels whose error or sample count is not finite
/// take no part in the sums and count as untrusted. stopRequested 1 asks for the error only.
ImportanceEstimate buildImportanceMap(const Bitmap<Float4, 1>& variance, const Bitmap<Float4, 1>& beauty,
                                      const Bitmap<float, 1>& sampleCount, int interval, int stopRequested,
                                      Scheduler* scheduler);

/// Scales the map so that its mean over the trusted pixels (n >= 5) is 1, raises every pixel to
/// at least 0.1 and scales again; every pixel 1 when the trusted sum is 0 (or not finite).
void normalizeImportanceMap(Bitmap<float, 1>& map, const Bitmap<float, 1>& sampleCount);

} // namespace Velmix
