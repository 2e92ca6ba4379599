#include "core/components/adaptivity/UniformError.h"

#include "core/components/adaptivity/ErrorEstimation.h"
#include "core/components/denoising/DenoiserInput.h"
#include "core/components/denoising/FilterRuns.h"
#include "core/components/denoising/OutlierRemoval.h"
#include "core/components/denoising/Resampling.h"
#include "core/structs/FrameContext.h"

namespace Velmix {

UniformError::UniformError(FrameContext& session, int interval, const PixelRect& region,
                           std::int32_t featureFlags)
    : Adaptivity(session, interval, region, featureFlags, u"uniform error") {}

float UniformError::update(FrameBuffer& frameBuffer, int stopRequested) {
    buffers.load(frameBuffer, buffers.flags | FeatureBuffers::OWN_SAMPLES);
    encodeGamma22(buffers.beauty, session->scheduler());
    encodeGamma22(buffers.sqrBeauty, session->scheduler());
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

Optional<Bitmap<Float4, 1>> UniformError::denoise(FrameBuffer& frameBuffer, float) {
    buffers.load(frameBuffer, 0);
    return denoiseLoaded();
}

Optional<Bitmap<Float4, 1>> UniformError::denoiseLoaded() {
    using namespace Denoising;
    if (buffers.beauty.isEmpty()) {
        return {};
    }
    replaceNonFinite(planeOf(buffers.beauty));
    replaceNonFinite(planeOf(buffers.sqrBeauty));
    replaceNonFinite(planeOf(buffers.sampleCount));
    Bitmap<Float4, 1> variance = computeVarianceBitmap(buffers.beauty, buffers.sqrBeauty, buffers.sampleCount);
    const Float4 meanVariance = prepareVariance(variance);
    progress.from = 0.f;
    progress.to = 1.f;
    progress.fraction = 0.f;
    const RunContext run{session->scheduler(), &progress};
    blur3(planeOf(variance), 0.5f, run);

    const Plane<Float4> beauty = planeOf(buffers.beauty);
    NlmParams p;
    p.colour = beauty.data;
    p.variance = variance.data();
    p.width = beauty.width;
    p.height = beauty.height;
    p.varianceCancel = 1.f;
    p.epsilon = 0.01f * mono(meanVariance);
    p.strength = 2.0408163f;
    Bitmap<Float4, 1> output(buffers.beauty.getWidth(), buffers.beauty.getHeight());
    if (!filterInto(NlmOutlierRemoval(p, 5.f, false), beauty.data, output.data(), beauty.width, beauty.height, run)) {
        return {};
    }
    return output;
}

} // namespace Velmix
