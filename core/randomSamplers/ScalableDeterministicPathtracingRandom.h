#pragma once
// Scrambled Sobol values in the first 72 dimensions: the first number of the first request of a
// dimension in a sample is quasi-random (one scramble per pixel and dimension); the rest of that
// request, repeated requests and dimensions from 72 on come from a pseudo-random generator that
// runs on across samples.

#include "core/randomSamplers/PixelSampler.h"
#include "base/geometry/Xorshift64StarRng.h"

#include <cstdint>

namespace Velmix {

class ScalableDeterministicPathtracingRandom final : public Abstract::PixelSampler {
public:
    static constexpr int DIMENSIONS = 72;

    void get1D(int dimension, int count, float* out) override;
    /// A first request of dimension d takes Sobol dimensions d and d + 1 (and marks only d as
    /// used); d + 1 must lie below 72 for that, else the pair is pseudo-random.
    void get2D(int dimension, int count, Vector2* out) override;
    /// Next index; every dimension is unused again. The generator is not reseeded.
    void nextSample() override;

    Xorshift64StarRng rng;
    std::uint32_t sampleIndex = 0;
    std::uint32_t scrambles[DIMENSIONS] = {};
    std::uint8_t usedDimensions[DIMENSIONS] = {};
};

} // namespace Velmix
