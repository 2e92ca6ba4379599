/*
 * Yields five numbers per scatter instance, starting at whichever instance a chunk begins with.
 * init derives the state from the seed and jumps ahead, and next advances by one instance. The
 * Pcg32 draws that init skips per instance must equal those that next takes, or chunks would no
 * longer join up.
 */
#include "hostutils/Scatter/RandomGenerators.h"

#include "base/common/Exception.h"

namespace Velmix {

// In round k the pair multiplier and increment stands for 2^k steps, and the accumulated pair
// collects the rounds whose bit is set in n. For n = 5 (binary 101) it joins 1 step and 4 steps.
void Pcg32::skip(std::uint64_t n) {
    std::uint64_t accMultiplier = 1;
    std::uint64_t accIncrement = 0;
    std::uint64_t multiplier = MULTIPLIER;
    std::uint64_t increment = m_increment;
    while (n > 0) {
        if (n & 1u) {
            accMultiplier *= multiplier;
            accIncrement = accIncrement * multiplier + increment;
        }
        // Must come before the squaring, as it needs the old multiplier: two steps of s * m + c
        // give s * m^2 + (m + 1) * c.
        increment = (multiplier + 1) * increment;
        multiplier *= multiplier;
        n >>= 1;
    }
    m_state = accMultiplier * m_state + accIncrement;
}

void PrngGenerator::init(int seed, std::int64_t first) {
    m_rng = Pcg32(std::uint64_t(std::int64_t(seed)), 2675);
    m_rng.skip(5 * std::uint64_t(first));
}

void PrngGenerator::next(float* out) {
    for (int i = 0; i < 5; ++i) {
        out[i] = m_rng.nextFloat();
    }
}

// Index 6 in base 2 has the digits 0, 1, 1 from the lowest up, giving 0 + 0.25 + 0.125 = 0.375.
float HaltonGenerator::radicalInverse(std::int64_t index, int base, float inverse) {
    float value = 0.f;
    float f = inverse;
    while (index != 0) {
        const std::int64_t digit = index % base;
        index = (index - digit) / base;
        value += float(digit) * f;
        f *= inverse;
    }
    return value;
}

void HaltonGenerator::init(int seed, std::int64_t first) {
    static constexpr int BASES[4] = {2, 3, 5, 11};
    static constexpr float INVERSES[4] = {0.5f, 0.33333334f, 0.2f, 0.09090909f};
    Xorshift64StarRng x;
    x.seed(std::uint32_t(seed));
    const float r = xorshiftFloat(x);
    // The added 1 keeps the index off 0, where the radical inverse is 0 in all bases.
    const std::int64_t start = first + std::int64_t(r * 100000.f) + 1;
    for (int d = 0; d < 4; ++d) {
        m_dimensions[d] = Dimension{BASES[d], start, INVERSES[d]};
    }
    m_rng = Pcg32(std::uint64_t(std::uint32_t(x.next())), 2675);
    // One Pcg32 draw per instance here, against five in PrngGenerator.
    m_rng.skip(std::uint64_t(first));
}

void HaltonGenerator::next(float* out) {
    for (int d = 0; d < 3; ++d) {
        Dimension& dim = m_dimensions[d];
        out[d] = radicalInverse(dim.index, dim.base, dim.inverse);
        ++dim.index;
    }
    out[3] = m_rng.nextFloat();
    Dimension& dim = m_dimensions[3];
    out[4] = radicalInverse(dim.index, dim.base, dim.inverse);
    ++dim.index;
}

Abstract::ScatterRandom* createScatterRandom(int type) {
    switch (type) {
    case 0:
        return new PrngGenerator();
    case 1:
        return new HaltonGenerator();
    default:
        VELMIX_STOP();
    }
}

} // namespace Velmix
