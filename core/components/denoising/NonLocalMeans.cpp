#include "core/components/denoising/NonLocalMeans.h"

#include "base/common/String.h"
#include "base/common/Utils.h"
#include "core/common/SteadyClock.h"
#include "core/components/adaptivity/ErrorEstimation.h"
#include "core/components/denoising/DenoiserInput.h"
#include "core/components/denoising/FilterRuns.h"
#include "core/components/denoising/NlmSureFilter.h"
#include "core/components/denoising/TwoLevelFilter.h"
#include "core/structs/FrameContext.h"

#include <algorithm>
#include <cmath>

namespace Velmix {

namespace {

using namespace Denoising;

/// The guides' parameter templates: scale (1 / bandwidth^2), tau, variance cancellation, name,
/// smoothed before use.
const NlmFeatureParams VISIBLE_NORMALS{Float4(2.7777777f), Float4(0.002f), Float4(1.f), u"visibleNormals",
                                       true};
const NlmFeatureParams VISIBLE_DIFFUSE{Float4(100.f), Float4(0.0001f), Float4(1.f), u"visibleDiffuse", true};
const NlmFeatureParams HYBRID{Float4(11.111111f), Float4(0.002f), Float4(1.f), u"hybrid", true};

constexpr std::int32_t ALL_FEATURES = 0xffff;

/// The loaded pair of one guide as a feature of the set: the squared values become the
/// variance of their mean first. False when the session was cancelled.
bool createFeature(Optional<Bitmap<Float4, 1>>& value, Optional<Bitmap<Float4, 1>>& sqr,
                   const NlmFeatureParams& params, const Bitmap<float, 1>& sampleCount, NlmFeatureSet& set,
                   const RunContext& run) {
    if (!value.hasValue() || !sqr.hasValue() || value->isEmpty()) {
        return true;
    }
    DEBUG_PRINT(String(u"Creating feature ") + params.name);
    replaceNonFinite(planeOf(*value));
    replaceNonFinite(planeOf(*sqr));
    *sqr = computeVarianceBitmap(*value, *sqr, sampleCount);
    NlmFeature feature;
    if (!feature.prepare(*value, *sqr, params, run.scheduler, run.progress)) {
        return false;
    }
    set.add(std::move(feature));
    return true;
}

} // namespace

NonLocalMeans::NonLocalMeans(FrameContext& session, int interval, const PixelRect& region, float blur)
    : Adaptivity(session, interval, region, ALL_FEATURES, u"full"), textureBlur(blur) {}

float NonLocalMeans::update(FrameBuffer& frameBuffer, int stopRequested) {
    buffers.load(frameBuffer, 0);
    replaceNonFinite(planeOf(buffers.beauty));
    replaceNonFinite(planeOf(buffers.sqrBeauty));
    replaceNonFinite(planeOf(buffers.sampleCount));
    encodeGamma22(buffers.beauty);
    encodeGamma22(buffers.sqrBeauty);
    Bitmap<Float4, 1> variance =
        computeVarianceBitmap(buffers.beauty, buffers.sqrBeauty, buffers.sampleCount);
    const std::int64_t count = variance.getElementsCount();
    float sum = 0.f;
    int positive = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        Float4& v = variance.data()[i];
        v.set(3, 0.f);
        const Float4& b = buffers.beauty.data()[i];
        const float e = std::min(mono(v) / (mono(b * b) + 1e-4f), 1.f);
        if (e > 0.f) {
            sum += e;
            ++positive;
        }
    }
    const float error = positive > 0 ? std::sqrt(sum / float(positive)) : 0.f;
    if (stopRequested == 1 || count == 0) {
        return error;
    }

    DEBUG_PRINT("Filtering beauty");
    const Plane<Float4> beauty = planeOf(buffers.beauty);
    Bitmap<Float4, 1> filtered(buffers.beauty.getWidth(), buffers.beauty.getHeight());
    Bitmap<Float4, 1> derivatives(buffers.beauty.getWidth(), buffers.beauty.getHeight());
    NlmParams p;
    p.colour = beauty.data;
    p.variance = variance.data();
    p.width = beauty.width;
    p.height = beauty.height;
    p.varianceCancel = 2.f;
    p.epsilon = 1e-6f;
    p.strength = 2.7777777f;
    progress.from = 0.f;
    progress.to = 1.f;
    progress.fraction = 0.f;
    if (!filterInto(NlmSureFilter(p, derivatives.data()), beauty.data, filtered.data(), beauty.width,
                    beauty.height, RunContext{session->scheduler(), &progress})) {
        return 0.f;
    }

    // The SURE error of the filtered image, scaled so that where the variance is known it
    // averages to the variance.
    Bitmap<Float4, 1> sure(variance.getWidth(), variance.getHeight());
    double ratio = 0.0;
    int ratioCount = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        const Float4 d = filtered.data()[i] - buffers.beauty.data()[i];
        const Float4& v = variance.data()[i];
        const float j = laneSum<3>(d * d + v * (derivatives.data()[i] * 2.f - 1.f));
        sure.data()[i] = Float4(j, j, j, 0.f);
        if (j > 1e-6f && mono(v) > 1e-6f) {
            ratio += std::min(mono(v) / j, 10.f);
            ++ratioCount;
        }
    }
    const float scale = ratioCount > 0 ? float(ratio / double(ratioCount)) : 0.f;
    for (std::int64_t i = 0; i < count; ++i) {
        sure.data()[i] = sure.data()[i] * scale;
    }
    ImportanceEstimate estimate =
        buildImportanceMap(sure, filtered, buffers.sampleCount, interval, 0, session->scheduler());
    if (estimate.map.hasValue()) {
        importance = std::move(*estimate.map);
    }
    notifyObservers(observers);
    return error;
}

Optional<Bitmap<Float4, 1>> NonLocalMeans::denoise(FrameBuffer& frameBuffer, float sensitivity) {
    buffers.load(frameBuffer, buffers.flags | FeatureBuffers::OWN_SAMPLES);
    return denoiseLoaded(sensitivity);
}

Optional<Bitmap<Float4, 1>> NonLocalMeans::denoiseLoaded(float sensitivity) {
    progress.from = 0.f;
    progress.to = 0.f;
    progress.fraction = 0.f;
    progress.advance(0.f);
    const RunContext run{session->scheduler(), &progress};
    if (buffers.beauty.isEmpty()) {
        return {};
    }
    replaceNonFinite(planeOf(buffers.beauty));
    replaceNonFinite(planeOf(buffers.sqrBeauty));
    replaceNonFinite(planeOf(buffers.sampleCount));

    NlmFeatureSet features;
    const std::int32_t flags = buffers.flags;
    const auto add = [&](std::int32_t bit, Optional<Bitmap<Float4, 1>>& value,
                         Optional<Bitmap<Float4, 1>>& sqr, const NlmFeatureParams& params) {
        return (flags & bit) == 0 || createFeature(value, sqr, params, buffers.sampleCount, features, run);
    };
    if (!add(FeatureBuffers::VISIBLE_NORMALS, buffers.visibleNormals, buffers.sqrVisibleNormals,
             VISIBLE_NORMALS.scaled(sensitivity, 1.f)) ||
        !add(FeatureBuffers::VISIBLE_DIFFUSE, buffers.visibleDiffuse, buffers.sqrVisibleDiffuse,
             VISIBLE_DIFFUSE.scaled(sensitivity, textureBlur)) ||
        !add(FeatureBuffers::HYBRID, buffers.hybrid, buffers.sqrHybrid, HYBRID.scaled(sensitivity, 1.f))) {
        return {};
    }

    DEBUG_PRINT("Filtering with ONE BUFFER");
    const std::int64_t start = steadyMilliseconds();
    Bitmap<Float4, 1> variance =
        computeVarianceBitmap(buffers.beauty, buffers.sqrBeauty, buffers.sampleCount);
    const Float4 meanVariance = prepareVariance(variance);
    Bitmap<Float4, 1> output(buffers.beauty.getWidth(), buffers.beauty.getHeight());
    if (!filterLevel(buffers.beauty, variance, meanVariance, features, output, 1.f, 2, run)) {
        return {};
    }
    DEBUG_PRINT("ELAPSED " + toString(steadyMilliseconds() - start) + " ms.");
    return output;
}

} // namespace Velmix
