#pragma once
// Halton points for the image plane, the lens and the time (radical inverses in bases 5 and 7,
// 2 and 3, and 11 of the sample index); every other number is pseudo-random.

#include "core/randomSamplers/PixelSampler.h"
#include "base/geometry/Xorshift64StarRng.h"

#include <cstdint>

namespace Velmix {

class Deterministic5dRandom final : public Abstract::PixelSampler {
public:
    /// The radical inverse of n in base b (2, 3, 5, 7 or 11) in single precision, n taken as a
    /// signed 32-bit index.
    static float radicalInverse(std::int32_t n, int base);

    /// sampleIndex = start, the generator seeded from it.
    void init(std::uint32_t start);

    /// Dimension 4 writes one number only (base 11); other dimensions draw count numbers from the
    /// generator.
    void get1D(int dimension, int count, float* out) override;
    /// Dimension 0 writes one pair only (bases 5 and 7), dimension 2 one pair (bases 2 and 3);
    /// other dimensions draw count pairs from the generator.
    void get2D(int dimension, int count, Vector2* out) override;
    /// Next index; the generator is seeded from it.
    void nextSample() override;

    Xorshift64StarRng rng;
    std::uint32_t sampleIndex = 0;
};

} // namespace Velmix
