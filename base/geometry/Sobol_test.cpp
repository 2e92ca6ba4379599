/*
 * Verifies the Sobol generator table from several independent sides. Selected words are compared
 * with listed values, and whole dimensions are rebuilt from their polynomials by the recurrence.
 * Structural tests then run over all dimensions, and the last tests combine words into samples and
 * check their values and their even spread. The tests read the table through word(), and those
 * that need sample points build them with sample().
 */
#include "base/geometry/Sobol.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using sobol::Matrices;

const std::uint32_t DIMS = Matrices::DIMENSIONS;
const std::uint32_t WORDS = Matrices::WORDS_PER_DIMENSION;

// No bounds check: k must be below 52, or the read lands in the next dimension's words.
std::uint32_t word(std::uint32_t dimension, std::uint32_t k) {
    return Matrices::matrices[dimension * WORDS + k];
}

/// The sample of index n in a dimension, as the importers compute it.
std::uint32_t sample(std::uint32_t dimension, std::uint64_t n) {
    // Bit k of n selects word k, and the selected words are combined by exclusive or. n must be
    // below 2^52, since a higher bit would select a word outside the dimension.
    std::uint32_t x = 0;
    for (std::uint32_t k = 0; n != 0; ++k, n >>= 1) {
        if (n & 1) {
            x ^= word(dimension, k);
        }
    }
    return x;
}

double fraction(std::uint32_t x) {
    // Divides by 2^32; a double holds every 32-bit integer and this quotient exactly, so the tests
    // can compare with ==.
    return double(x) / 4294967296.0;
}

TEST(Sobol, LayoutIs1024DimensionsOf52Words) {
    // 1024 * 52 = 53248 words of four bytes.
    EXPECT_EQ(sizeof(Matrices::matrices), 53248u * 4u);
}

TEST(Sobol, PublishedWordsOfTellingDimensions) {
    // first holds words 0 to 7 and from30 words 30 to 33, which straddle the point where the
    // numbers m_j outgrow 32 bits.
    struct Row {
        std::uint32_t dimension;
        std::uint32_t first[8];
        std::uint32_t from30[4];
    };
    const Row rows[] = {
        {0,
         {0x80000000, 0x40000000, 0x20000000, 0x10000000, 0x08000000, 0x04000000, 0x02000000, 0x01000000},
         {0x00000002, 0x00000001, 0x00000000, 0x00000000}},
        {1,
         {0x80000000, 0xC0000000, 0xA0000000, 0xF0000000, 0x88000000, 0xCC000000, 0xAA000000, 0xFF000000},
         {0xAAAAAAAA, 0xFFFFFFFF, 0x80000000, 0xC0000000}},
        {2,
         {0x80000000, 0xC0000000, 0x60000000, 0x90000000, 0xE8000000, 0x5C000000, 0x8E000000, 0xC5000000},
         {0x8E00EEEE, 0xC5005555, 0x68808000, 0x9CC0C000}},
        {1023,
         {0x80000000, 0x40000000, 0xA0000000, 0xB0000000, 0x58000000, 0x84000000, 0x4A000000, 0x1D000000},
         {0xB41FD1BE, 0x651DE84D, 0xC09CFA24, 0xB55A6F36}},
    };
    for (const Row& r : rows) {
        for (std::uint32_t k = 0; k < 8; ++k) {
            EXPECT_EQ(word(r.dimension, k), r.first[k]) << "dimension " << r.dimension << " word " << k;
        }
        for (std::uint32_t k = 0; k < 4; ++k) {
            EXPECT_EQ(word(r.dimension, 30 + k), r.from30[k]) << "dimension " << r.dimension << " word " << 30 + k;
        }
    }
}

// Every word of these dimensions follows from the primitive polynomial (degree s, middle
// coefficients a) and the published initial numbers m_1 .. m_s by the Sobol recurrence.
TEST(Sobol, TellingDimensionsFollowTheirPolynomialAndInitialNumbers) {
    // a holds the s - 1 middle coefficients, highest power in the top bit, and initial must hold
    // exactly s numbers.
    struct Row {
        std::uint32_t dimension;
        int s;
        std::uint32_t a;
        std::vector<std::uint64_t> initial;
    };
    const Row rows[] = {
        {1, 1, 0, {1}},
        {2, 2, 1, {1, 3}},
        {3, 3, 1, {1, 3, 1}},
        {4, 3, 2, {1, 1, 1}},
        {5, 4, 1, {1, 1, 3, 3}},
        {6, 4, 4, {1, 3, 5, 13}},
        {7, 5, 2, {1, 1, 5, 5, 17}},
        {8, 5, 4, {1, 1, 5, 5, 5}},
        {9, 5, 7, {1, 1, 7, 11, 19}},
        {10, 5, 11, {1, 1, 5, 1, 1}},
        {11, 5, 13, {1, 1, 1, 3, 11}},
        {12, 5, 14, {1, 3, 5, 5, 31}},
        {13, 6, 1, {1, 3, 3, 9, 7, 49}},
        {14, 6, 13, {1, 1, 1, 15, 21, 21}},
        {15, 6, 16, {1, 3, 1, 13, 27, 49}},
        {16, 6, 19, {1, 1, 1, 15, 7, 5}},
        {17, 6, 22, {1, 3, 1, 15, 13, 25}},
        {18, 6, 25, {1, 1, 5, 5, 19, 61}},
        {19, 7, 1, {1, 3, 7, 11, 23, 15, 103}},
        {20, 7, 4, {1, 3, 7, 13, 13, 15, 69}},
        {1021, 13, 3525, {1, 1, 1, 15, 29, 45, 5, 109, 335, 461, 143, 931, 4045}},
        {1022, 13, 3532, {1, 3, 1, 7, 11, 57, 73, 89, 201, 173, 803, 3953, 5205}},
        {1023, 13, 3538, {1, 1, 5, 11, 11, 33, 37, 29, 263, 1019, 657, 1453, 7807}},
    };
    for (const Row& r : rows) {
        std::vector<std::uint64_t> m = r.initial; // m[j - 1] is m_j
        for (int j = r.s + 1; j <= int(WORDS); ++j) {
            // For dimension 2, s = 2 and a = 1, so m_3 = 1 ^ (1 << 2) ^ (3 << 1) = 3. Shifted left
            // by 29 this is 0x60000000, word 2 of that dimension in the table above.
            std::uint64_t v = m[j - 1 - r.s] ^ (m[j - 1 - r.s] << r.s);
            for (int k = 1; k < r.s; ++k) {
                if ((r.a >> (r.s - 1 - k)) & 1) {
                    v ^= m[j - 1 - k] << k;
                }
            }
            m.push_back(v);
        }
        for (int j = 1; j <= int(WORDS); ++j) {
            // The word is m_j / 2^j as a 32-bit fraction. Up to j = 32 the number is shifted up to
            // the top; beyond that its lowest j - 32 bits no longer fit and are dropped.
            const std::uint64_t expected = j <= 32 ? m[j - 1] << (32 - j) : m[j - 1] >> (j - 32);
            ASSERT_EQ(word(r.dimension, j - 1), std::uint32_t(expected)) << "dimension " << r.dimension << " j " << j;
        }
    }
}

TEST(Sobol, EveryGeneratorMatrixIsUnitUpperTriangular) {
    for (std::uint32_t d = 0; d < DIMS; ++d) {
        EXPECT_EQ(word(d, 0), 0x80000000u) << "dimension " << d;
        // Stops at 32 because the odd lowest bit of m_j falls off the word for larger j.
        for (std::uint32_t k = 0; k < 32; ++k) {
            // w & (0u - w) isolates the lowest set bit; for 0x60000000, word 2 of dimension 2,
            // that is bit 29.
            const std::uint32_t w = word(d, k);
            // Lowest set bit is bit 31 - k: m_j is odd and below 2^j.
            ASSERT_EQ(w & (0u - w), 1u << (31 - k)) << "dimension " << d << " word " << k;
        }
    }
}

TEST(Sobol, HighWordsAreZeroOnlyInTheFirstDimension) {
    for (std::uint32_t d = 0; d < DIMS; ++d) {
        bool anySet = false;
        for (std::uint32_t k = 32; k < WORDS; ++k) {
            anySet |= word(d, k) != 0;
        }
        // The equality works both ways: dimension 0 must have no bit set in words 32 to 51, and
        // every other dimension at least one.
        EXPECT_EQ(anySet, d != 0) << "dimension " << d;
    }
    // x + 1 repeats every 2^k words: dimension 1's high words restart its low ones.
    for (std::uint32_t k = 32; k < WORDS; ++k) {
        EXPECT_EQ(word(1, k), word(1, k - 32)) << "word " << k;
    }
}

TEST(Sobol, SampleValues) {
    for (std::uint32_t d = 0; d < DIMS; ++d) {
        // Index 0 selects no word and gives 0; index 1 selects only word 0, which is 0x80000000 or
        // one half.
        ASSERT_EQ(sample(d, 0), 0u) << "dimension " << d;
        ASSERT_EQ(fraction(sample(d, 1)), 0.5) << "dimension " << d;
    }
    // Dimension 0 is the bit-reversed index.
    EXPECT_EQ(fraction(sample(0, 3)), 0.75);
    // 6 is binary 110, so words 1 and 2 combine to 0.25 + 0.125.
    EXPECT_EQ(fraction(sample(0, 6)), 0.375);
    EXPECT_EQ(fraction(sample(1, 1)), 0.5);
    EXPECT_EQ(fraction(sample(1, 2)), 0.75);
    // 0x80000000 ^ 0xC0000000 = 0x40000000, a quarter.
    EXPECT_EQ(fraction(sample(1, 3)), 0.25);
    // The last covered index bit still reaches the table.
    EXPECT_EQ(sample(1, std::uint64_t(1) << 51), word(1, 51));
}

// The first two dimensions form a (0, 2)-sequence: among the first 2^m points every elementary
// box of area 2^-m (2^k by 2^(m - k) cells) holds exactly one point.
TEST(Sobol, FirstTwoDimensionsAreAZeroTwoSequence) {
    const int m = 12;
    const std::uint32_t count = 1u << m;
    for (int k = 0; k <= m; ++k) {
        std::vector<int> hits(count, 0);
        for (std::uint32_t n = 0; n < count; ++n) {
            // The top k bits of the sample are its column among 2^k. k = 0 is handled apart
            // because shifting a 32-bit value by 32 is undefined; the same holds for the row at k
            // = m.
            const std::uint32_t cellX = k == 0 ? 0 : sample(0, n) >> (32 - k);
            const std::uint32_t cellY = k == m ? 0 : sample(1, n) >> (32 - (m - k));
            // Column and row together fill m bits, so the index stays below 4096. With k = 1,
            // point 1 lies at (0.5, 0.5): column 1, row 1024, cell 2048 + 1024 = 3072.
            ++hits[(cellX << (m - k)) | cellY];
        }
        for (std::uint32_t c = 0; c < count; ++c) {
            // There are as many points as cells, so one doubly hit cell implies an empty one.
            ASSERT_EQ(hits[c], 1) << "split " << k << " cell " << c;
        }
    }
}

} // namespace
