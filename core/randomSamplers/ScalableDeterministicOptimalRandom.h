#pragma once
// One Sobol sequence over a 2^m by 2^m grid laid over the image: the samples of a pixel are the
// global samples whose first two dimensions fall into its cell, found by inverting the map from
// the low 2m index bits to the top m bits of dimensions 0 and 1. The first number of the first
// request of each of the first 72 dimensions in a sample is quasi-random; everything else comes
// from a pseudo-random generator that runs on across samples.
//
// Pixels whose coordinates reach 2^m (images far wider than high, or the reverse) have no cell of
// their own: their position in the pixel is pseudo-random.

#include "core/randomSamplers/PixelSampler.h"
#include "base/geometry/Xorshift64StarRng.h"

#include <cstdint>

namespace Velmix {

class ScalableDeterministicOptimalRandom final : public Abstract::PixelSampler {
public:
    static constexpr int DIMENSIONS = 72;
    /// Largest grid exponent.
    static constexpr std::uint32_t MAX_RESOLUTION_BITS = 25;

    /// The Sobol index of sample sampleIndex of pixel (x, y) on the 2^m grid.
    static std::uint64_t sobolIndexOf(std::uint32_t m, std::uint32_t sampleIndex, std::int32_t x, std::int32_t y);

    void get1D(int dimension, int count, float* out) override;
    /// Dimension 0, first use: the offset inside the pixel.
    void get2D(int dimension, int count, Vector2* out) override;
    /// Next index and its Sobol index; every dimension is unused again. The generator runs on.
    void nextSample() override;

    Xorshift64StarRng rng;
    std::uint32_t sampleIndex = 0;
    std::uint64_t sobolIndex = 0;
    std::uint32_t resolutionBits = 1;
    std::int32_t pixelX = 0;
    std::int32_t pixelY = 0;
    std::uint8_t usedDimensions[DIMENSIONS] = {};
};

} // namespace Velmix
