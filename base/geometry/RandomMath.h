#pragma once
// Shared arithmetic of the random generators and samplers: the word-to-float conversion, Bob
// Jenkins' 96-bit mix and the values of the Sobol sequence.

#include "base/geometry/MathConstants.h"
#include "base/geometry/Sobol.h"

#include <bit>
#include <cstddef>
#include <cstdint>

namespace Velmix::RandomMath {

using Math::ONE_MINUS_EPSILON;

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

/// FNV-1a over 64 bits with each byte entering both 32-bit halves, followed after every byte by
/// one xorshift step (12, 25, 27). No bytes give the FNV-1a offset basis.
struct ByteHash64 {
    std::uint64_t h = 0xCBF29CE484222325ull;

    void add(std::uint8_t byte) {
        const std::uint64_t b = byte;
        h = (h ^ (b | (b << 32))) * 0x100000001B3ull;
        h ^= h >> 12;
        h ^= h << 25;
        h ^= h >> 27;
    }
};

inline std::uint64_t hashBytes64(const std::uint8_t* bytes, std::size_t count) {
    ByteHash64 hash;
    for (std::size_t i = 0; i < count; ++i) {
        hash.add(bytes[i]);
    }
    return hash.h;
}

/// hashBytes64 of the eight bytes of v, least significant first.
inline std::uint64_t hashWord64(std::uint64_t v) {
    std::uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) {
        bytes[i] = std::uint8_t(v >> (8 * i));
    }
    return hashBytes64(bytes, 8);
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
