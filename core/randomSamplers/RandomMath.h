#pragma once
// Shared arithmetic of the random generators and samplers: the word-to-float conversion, Bob
// Jenkins' 96-bit mix and the values of the Sobol sequence.

#include "base/geometry/Sobol.h"

#include <bit>
#include <cstdint>

namespace Velmix::RandomMath {

/// The largest float below 1 (0x3F7FFFFE); random numbers that feed a division into a unit
/// interval, a logarithm or an inverse distribution are clamped to it.
inline constexpr float ONE_MINUS_EPSILON = 0.99999988f;

/// [0, 1) from the top 23 bits of r: the float 1.mantissa minus 1. 0 gives 0, 0xFFFFFFFF gives
/// 1 - 2^-23.
inline float unitFloat(std::uint32_t r) {
    return std::bit_cast<float>(0x3F800000u | (r >> 9)) - 1.f;
}

/// Bob Jenkins' mix of three words; the result is the final c. All arithmetic modulo 2^32.
inline std::uint32_t jenkinsMix(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    a = (a - b - c) ^ (c >> 13);
    b = (b - c - a) ^ (a << 8);
    c = (c - a - b) ^ (b >> 13);
    a = (a - b - c) ^ (c >> 12);
    b = (b - c - a) ^ (a << 16);
    c = (c - a - b) ^ (b >> 5);
    a = (a - b - c) ^ (c >> 3);
    b = (b - c - a) ^ (a << 10);
    c = (c - a - b) ^ (b >> 15);
    return c;
}

/// The Sobol value of index n in dimension d (d below 1024): the exclusive or of the generator
/// columns of the set bits of n; bits 52 and above of n contribute nothing.
inline std::uint32_t sobol(std::uint64_t n, std::uint32_t d) {
    const std::uint32_t* columns = sobol::Matrices::matrices + d * sobol::Matrices::WORDS_PER_DIMENSION;
    std::uint32_t value = 0;
    n &= (std::uint64_t(1) << sobol::Matrices::WORDS_PER_DIMENSION) - 1;
    while (n != 0) {
        value ^= columns[std::countr_zero(n)];
        n &= n - 1;
    }
    return value;
}

} // namespace Velmix::RandomMath
