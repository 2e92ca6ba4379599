#include "core/components/adaptivity/ErrorEstimation.h"

#include "base/common/String.h"
#include "base/common/Utils.h"
#include "core/components/adaptivity/GaussianKernel.h"
#include "base/thread/ParallelFor.h"
#include "base/thread/Scheduler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <xmmintrin.h>

namespace Velmix {

namespace {

float mono(const Float4& v) {
    return (v[0] + v[1] + v[2]) / 3.f;
}

constexpr float TRUSTED_SAMPLES = 5.f;
/// Pixels of one task of encodeGamma22.
constexpr std::int64_t GAMMA_BLOCK = 4096;

} // namespace

void encodeGamma22(Bitmap<Float4, 1>& image, Scheduler* scheduler) {
    const std::int64_t count = image.getElementsCount();
    // The workers flush denormals to zero; each block runs in the caller's floating-point mode, so
    // that the result does not depend on the thread.
    const unsigned callerMode = _mm_getcsr();
    const auto block = [&](std::int64_t b) {
        const unsigned ownMode = _mm_getcsr();
        _mm_setcsr(callerMode);
        const std::int64_t end = std::min(count, (b + 1) * GAMMA_BLOCK);
        for (std::int64_t i = b * GAMMA_BLOCK; i < end; ++i) {
            const Float4 v = max(image.data()[i], Float4());
            image.data()[i] = Float4(std::pow(v[0], 0.45454544f), std::pow(v[1], 0.45454544f),
                                     std::pow(v[2], 0.45454544f), std::pow(v[3], 0.45454544f));
        }
        _mm_setcsr(ownMode);
    };
    const std::int64_t blocks = (count + GAMMA_BLOCK - 1) / GAMMA_BLOCK;
    if (scheduler == nullptr) {
        for (std::int64_t b = 0; b < blocks; ++b) {
            block(b);
        }
        return;
    }
    parallelFor(std::int64_t(0), blocks, 1, TASK_PRIORITY_DEFAULT, *scheduler, Optional<int>(), block);
}

Bitmap<Float4, 1> computeVarianceBitmap(const Bitmap<Float4, 1>& beauty, const Bitmap<Float4, 1>& sqrBeauty,
                                        const Bitmap<float, 1>& sampleCount) {
    Bitmap<Float4, 1> out(beauty.getWidth(), beauty.getHeight());
    for (std::int64_t i = 0; i < out.getElementsCount(); ++i) {
        const float n = sampleCount.data()[i];
        if (n >= 2.f) {
            const Float4& mean = beauty.data()[i];
            out.data()[i] = max(sqrBeauty.data()[i] - mean * mean, Float4()) * (1.f / (n - 1.f));
        } else {
            out.data()[i] = Float4();
        }
    }
    return out;
}

ImportanceEstimate buildImportanceMap(const Bitmap<Float4, 1>& variance, const Bitmap<Float4, 1>& beauty,
                                      const Bitmap<float, 1>& sampleCount, int interval, int stopRequested,
                                      Scheduler* scheduler) {
    const std::int64_t count = variance.getElementsCount();
    std::vector<float> errors(std::size_t(count), 0.f);
    std::vector<std::uint8_t> valid(std::size_t(count), 0);
    float sumErr = 0.f;
    float sumSpp = 0.f;
    std::uint32_t positive = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        const Float4& b = beauty.data()[i];
        const float e = std::clamp(mono(variance.data()[i]) / (mono(b * b) + 1e-4f), 0.f, 1.f);
        const float n = sampleCount.data()[i];
        // A pixel whose estimate overflowed or is undefined says nothing about the noise.
        if (!std::isfinite(e) || !std::isfinite(n)) {
            continue;
        }
        valid[std::size_t(i)] = 1;
        errors[std::size_t(i)] = e;
        sumErr += e;
        sumSpp += n;
        if (e > 0.f) {
            ++positive;
        }
    }

    ImportanceEstimate result;
    const auto ones = [&] {
        Bitmap<float, 1> map(variance.getWidth(), variance.getHeight());
        map.fill(1.f);
        return map;
    };
    if (positive == 0) {
        result.map = ones();
        return result;
    }
    const float avgErr = sumErr / float(positive);
    const float avgSpp = sumSpp / float(positive);
    DEBUG_PRINT("AVERAGESPP = " + toString(avgSpp));
    result.error = std::sqrt(avgErr);
    result.averageSamplesPerPixel = avgSpp;
    if (stopRequested == 1) {
        return result;
    }
    if (avgErr < 1e-6f) {
        result.map = ones();
        return result;
    }

    const float k = avgSpp * avgErr / (float(interval) + avgSpp);
    const float f = 1.f / (k * k);
    Bitmap<float, 1> map(variance.getWidth(), variance.getHeight());
    for (std::int64_t i = 0; i < count; ++i) {
        const float n = valid[std::size_t(i)] ? sampleCount.data()[i] : 0.f;
        // Too few samples to trust the pixel's own estimate.
        const float e = n < TRUSTED_SAMPLES ? avgErr : errors[std::size_t(i)];
        const float t = n + 40.f;
        map.data()[i] = std::max(0.f, (f * e) * t - t);
    }
    DEBUG_PRINT(u"Filtering importance map");
    smoothErrorMap(map, avgSpp, scheduler);
    normalizeImportanceMap(map, sampleCount);
    result.map = std::move(map);
    return result;
}

void normalizeImportanceMap(Bitmap<float, 1>& map, const Bitmap<float, 1>& sampleCount) {
    const auto trusted = [&](std::int64_t i) {
        const float n = sampleCount.data()[i];
        return std::isfinite(n) && n >= TRUSTED_SAMPLES;
    };
    float sum = 0.f;
    std::uint32_t count = 0;
    for (std::int64_t i = 0; i < map.getElementsCount(); ++i) {
        if (trusted(i)) {
            sum += map.data()[i];
            ++count;
        }
    }
    if (!(sum > 0.f) || !std::isfinite(sum)) {
        map.fill(1.f);
        return;
    }
    const float scale = float(count) / sum;
    float trustedSum = 0.f;
    for (std::int64_t i = 0; i < map.getElementsCount(); ++i) {
        float& v = map.data()[i];
        v = std::max(v * scale, 0.1f);
        if (trusted(i)) {
            trustedSum += v;
        }
    }
    const float rescale = float(count) / trustedSum;
    for (std::int64_t i = 0; i < map.getElementsCount(); ++i) {
        map.data()[i] *= rescale;
    }
}

} // namespace Velmix
