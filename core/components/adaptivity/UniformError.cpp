#include "core/components/adaptivity/UniformError.h"

#include "base/common/Exception.h"
#include "core/components/adaptivity/ErrorEstimation.h"
#include "core/core/RenderSession.h"

namespace Velmix {

UniformError::UniformError(RenderSession& session, int interval, const PixelRect& region, std::int32_t featureFlags)
    : Adaptivity(session, interval, region, featureFlags, u"uniform error") {}

float UniformError::update(FrameBuffer& frameBuffer, int stopRequested) {
    buffers.load(frameBuffer, buffers.flags);
    encodeGamma22(buffers.beauty);
    encodeGamma22(buffers.sqrBeauty);
    Bitmap<Float4, 1> variance = computeVarianceBitmap(buffers.beauty, buffers.sqrBeauty, buffers.sampleCount);
    for (std::int64_t i = 0; i < variance.getElementsCount(); ++i) {
        variance.data()[i].set(3, 0.f);
    }
    ImportanceEstimate estimate = buildImportanceMap(variance, buffers.beauty, buffers.sampleCount, interval,
                                                     stopRequested, session->scheduler());
    if (estimate.map.hasValue()) {
        importance = std::move(*estimate.map);
    }
    notifyObservers(observers);
    return estimate.error;
}

Optional<Bitmap<Float4, 1>> UniformError::denoise(FrameBuffer&, float) {
    throw Exception(u"denoise.filterType = 1 (Fireflies): the denoiser is not available yet");
}

} // namespace Velmix
