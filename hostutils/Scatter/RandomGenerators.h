#pragma once
// The random streams of scatter generation. Pcg32 (a 64-bit linear congruential state with the
// XSH-RR output, applied to the state after the step) with a logarithmic skip, and the two sample
// generators behind the scatter's "Rand generator" choice: "Congruent" (PrngGenerator, five Pcg32
// numbers per instance) and "Halton" (HaltonGenerator, radical inverses in bases 2, 3, 5 and 11
// from an index shifted by the seed, and one Pcg32 number). A generator positioned with init(seed,
// first) yields the numbers of instance first, then first + 1, ..., so every instance's numbers
// depend only on the seed and its index, whichever chunk computes it.
//
// Thread rules: a generator belongs to one thread; the functions keep no shared state.

#include "base/geometry/RandomMath.h"
#include "base/geometry/Xorshift64StarRng.h"

#include <cstdint>

namespace Velmix {

class Pcg32 {
public:
    /// state = start + increment.
    Pcg32(std::uint64_t start, std::uint64_t increment) : m_state(start + increment), m_increment(increment) {}

    /// One step; the output of the new state.
    std::uint32_t next() {
        m_state = m_state * MULTIPLIER + m_increment;
        const std::uint32_t x = std::uint32_t(((m_state >> 18) ^ m_state) >> 27);
        const unsigned r = unsigned(m_state >> 59);
        return (x >> r) | (x << ((32u - r) & 31u));
    }
    /// A number in [0, 1) with 23 random bits.
    float nextFloat() { return RandomMath::unitFloat(next()); }
    /// The state after n single steps, in O(log n).
    void skip(std::uint64_t n);

    std::uint64_t state() const { return m_state; }
    std::uint64_t increment() const { return m_increment; }

    static constexpr std::uint64_t MULTIPLIER = 6364136223846793005ull;

private:
    std::uint64_t m_state;
    std::uint64_t m_increment;
};

/// The float of a Xorshift64* output: unitFloat of the low 32 bits of the product.
inline float xorshiftFloat(Xorshift64StarRng& rng) {
    return RandomMath::unitFloat(std::uint32_t(rng.next()));
}

namespace Abstract {

/// A sample generator: five numbers in [0, 1) per instance. The owner deletes it.
class ScatterRandom {
public:
    virtual ~ScatterRandom() = default;
    /// Positions the generator so that the next call of next gives the numbers of instance first.
    virtual void init(int seed, std::int64_t first) = 0;
    /// The next instance's five numbers into out[0] .. out[4].
    virtual void next(float* out) = 0;
};

} // namespace Abstract

/// "Congruent": one Pcg32 (increment 2675, start seed) skipped to draw 5 * first; instance i
/// takes draws 5i + 1 to 5i + 5.
class PrngGenerator final : public Abstract::ScatterRandom {
public:
    void init(int seed, std::int64_t first) override;
    void next(float* out) override;

private:
    Pcg32 m_rng{0, 2675};
};

/// "Halton": out[0], out[1], out[2] are the radical inverses in bases 2, 3 and 5 of the instance's
/// index, out[3] a Pcg32 number, out[4] the radical inverse in base 11. The index starts at first
/// + 1 + an offset below 100 000 drawn from the seed.
class HaltonGenerator final : public Abstract::ScatterRandom {
public:
    struct Dimension {
        int base;
        std::int64_t index;
        float inverse;
    };

    void init(int seed, std::int64_t first) override;
    void next(float* out) override;

    const Dimension& dimension(int i) const { return m_dimensions[i]; }

    /// value = sum of digit_k * inverse^(k + 1) over the base-b digits of index (float sums).
    static float radicalInverse(std::int64_t index, int base, float inverse);

private:
    Dimension m_dimensions[4] = {{2, 1, 0.5f}, {2, 1, 0.5f}, {2, 1, 0.5f}, {2, 1, 0.5f}};
    Pcg32 m_rng{0, 2675};
};

/// A new generator for the scatter's randomType: 0 "Congruent", 1 "Halton"; any other value is
/// an internal error (STOP).
Abstract::ScatterRandom* createScatterRandom(int type);

} // namespace Velmix
