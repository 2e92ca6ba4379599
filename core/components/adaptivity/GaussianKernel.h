#pragma once
// A normalised Gaussian of N taps (N odd) and the separable blur of a float bitmap with it.
// Borders reflect without repeating the end pixel; lines shorter than the kernel reflect again,
// so every tap stays inside the line.

#include "base/geometry/Bitmap.h"

#include <array>
#include <cmath>

namespace Velmix {

class Scheduler;

template <int N>
struct GaussianKernel {
    static_assert(N % 2 == 1, "a Gaussian kernel has an odd number of taps");
    static constexpr int RADIUS = (N - 1) / 2;

    explicit GaussianKernel(float s) : sigma(s) {
        float sum = 0.f;
        for (int i = 0; i < N; ++i) {
            const float d = float(i - RADIUS);
            taps[std::size_t(i)] = std::exp(-d * d * (0.5f / (s * s)));
            sum += taps[std::size_t(i)];
        }
        for (float& t : taps) {
            t /= sum;
        }
    }

    float sigma;
    std::array<float, N> taps{};
};

namespace Detail {

/// Position k of a line of n reflected into [0, n): -k below 0, 2 (n - 1) - k beyond the end,
/// repeated until it lands inside.
inline int reflectIndex(int k, int n) {
    if (n <= 1) {
        return 0;
    }
    const int period = 2 * (n - 1);
    k %= period;
    if (k < 0) {
        k += period;
    }
    return k <= n - 1 ? k : period - k;
}

/// Blurs one line in place: count values count apart by stride from first, using scratch (at
/// least count floats).
template <int N>
void blurLine(const GaussianKernel<N>& kernel, float* first, int count, std::int64_t stride, float* scratch) {
    for (int i = 0; i < count; ++i) {
        scratch[i] = first[std::int64_t(i) * stride];
    }
    for (int i = 0; i < count; ++i) {
        float sum = 0.f;
        if (i >= GaussianKernel<N>::RADIUS && i + GaussianKernel<N>::RADIUS < count) {
            const float* s = scratch + i - GaussianKernel<N>::RADIUS;
            for (int j = 0; j < N; ++j) {
                sum += kernel.taps[std::size_t(j)] * s[j];
            }
        } else {
            for (int j = 0; j < N; ++j) {
                sum += kernel.taps[std::size_t(j)] * scratch[reflectIndex(i + j - GaussianKernel<N>::RADIUS, count)];
            }
        }
        first[std::int64_t(i) * stride] = sum;
    }
}

} // namespace Detail

/// Blurs image in place along x (every row), then along y (every column); each pass is a
/// parallel loop over lines (grain 1, task priority 2) on the scheduler, run inline without one.
template <int N>
void gaussianBlur(const GaussianKernel<N>& kernel, Bitmap<float, 1>& image, Scheduler* scheduler);

/// The error-map blur of the adaptivity: the kernel narrows as the average samples per pixel
/// grow (15 taps, sigma 3.75 below 30 samples, also for NaN; 13/3.25 from 30; 11/2.75 from 40;
/// 9/2.25 from 50; 7/1.75 from 70; 5/1.25 from 90).
void smoothErrorMap(Bitmap<float, 1>& map, float averageSamplesPerPixel, Scheduler* scheduler);

/// Sigma of the error-map kernel for an average sample count (the table above).
float errorMapSigma(float averageSamplesPerPixel);

} // namespace Velmix
