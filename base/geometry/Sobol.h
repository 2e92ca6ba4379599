#pragma once
// Generator matrices of a Sobol low-discrepancy sequence in 1024 dimensions (Joe-Kuo D(6)
// direction numbers), exported read-only data. Word k of dimension d is element d * 52 + k: the
// matrix column for bit k of the sample index; bit 31 of a word is worth 1/2.
//
// The value of index n in dimension d is the exclusive or of the words of the bits set in n, read
// as a 32-bit fraction in [0, 1). Indices of 2^52 or more are not covered.

#include <cstdint>

namespace sobol {

struct Matrices {
    static constexpr std::uint32_t DIMENSIONS = 1024;
    static constexpr std::uint32_t WORDS_PER_DIMENSION = 52;

    static const std::uint32_t matrices[DIMENSIONS * WORDS_PER_DIMENSION];
};

} // namespace sobol
