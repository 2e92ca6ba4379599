#pragma once
// Scrambled Sobol points (dimensions 0 to 4 of the sequence, one scramble per pixel) for the
// time, the image plane and the lens; every other number is pseudo-random.

#include "core/randomSamplers/PixelSampler.h"
#include "base/geometry/Xorshift64StarRng.h"

#include <cstdint>

namespace Velmix {

class ScalableDeterministic5dRandom final : public Abstract::PixelSampler {
public:
    /// sampleIndex = start, the pixel's scramble, the generator seeded from start + scramble.
    void init(std::uint32_t start, std::uint32_t pixelScramble);

    /// Dimension 4 writes one number only (Sobol dimension 0); others draw from the generator.
    void get1D(int dimension, int count, float* out) override;
    /// Dimension 0 writes one pair only (Sobol dimensions 1 and 2), dimension 2 one pair (3 and
    /// 4); others draw from the generator.
    void get2D(int dimension, int count, Vector2* out) override;
    /// Next index; the generator is seeded from index + scramble.
    void nextSample() override;

    Xorshift64StarRng rng;
    std::uint32_t sampleIndex = 0;
    std::uint32_t scramble = 0;
};

} // namespace Velmix
