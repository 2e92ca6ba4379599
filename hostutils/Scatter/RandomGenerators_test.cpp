/*
 * Pins the scatter's random streams to fixed values and checks that they can be entered at any
 * instance. The golden numbers guard against a change in the arithmetic, which would move the
 * instances of existing scatters. The remaining tests cover the properties that chunked generation
 * rests on: skipping equals stepping, and a start index depends on the seed and the first instance
 * alone.
 */
#include "hostutils/Scatter/RandomGenerators.h"

#include "base/common/Exception.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Velmix {
namespace {

TEST(Pcg32, GoldenOutputsAndSkipEqualsSteps) {
    Pcg32 rng(0, 2675);
    const std::uint32_t golden[6] = {0xb49a8340u, 0x7f47d091u, 0x1e1b5971u, 0x3274cb53u, 0x4c0e0bf1u, 0x07f033bdu};
    for (std::uint32_t expected : golden) {
        EXPECT_EQ(rng.next(), expected);
    }

    Pcg32 stepped(7, 1);
    for (int i = 0; i < 1000; ++i) {
        stepped.next();
    }
    EXPECT_EQ(stepped.state(), 0x8958165518128480ull);
    // 0 must leave the state alone, 1 to 3 cover the lowest bits alone and together, and the
    // larger counts mix set and clear bits over many rounds of the loop.
    for (std::uint64_t n : {0ull, 1ull, 2ull, 3ull, 999ull, 1000ull, 123457ull}) {
        Pcg32 skipped(7, 1);
        skipped.skip(n);
        Pcg32 walked(7, 1);
        for (std::uint64_t i = 0; i < n; ++i) {
            walked.next();
        }
        EXPECT_EQ(skipped.state(), walked.state()) << n;
    }
}

TEST(Xorshift64Star, SeedingAndProductsOfTheSurfaceSampler) {
    Xorshift64StarRng rng;
    rng.seed(1337);
    EXPECT_EQ(rng.x, 0x09e10732a936d80cull);
    const std::uint64_t golden[4] = {0x8fe48d04eb1a5c9aull, 0x0e11e45fd05367b9ull, 0x839cd4c8e8fd8748ull,
                                     0xbb0005514b4a9549ull};
    for (std::uint64_t expected : golden) {
        EXPECT_EQ(rng.next(), expected);
    }
}

// The comparison is exact, so even a reordered float sum in radicalInverse can fail it. The rows
// of five show the Halton pattern: for seed 1, out[0] goes from 0.4545 to 0.9545, since stepping
// from an even to an odd index turns the lowest base 2 digit from 0 to 1 and adds 0.5.
TEST(ScatterRandom, GoldenSequences) {
    struct Case {
        int type;
        int seed;
        std::vector<float> numbers;
    };
    const Case cases[] = {
        {0, 1, {0.8912825584411621f, 0.2640122175216675f, 0.8899006843566895f, 0.3131592273712158f, 0.347342848777771f,
                0.05833721160888672f, 0.4346435070037842f, 0.20577406883239746f, 0.9673649072647095f,
                0.7441210746765137f}},
        {1, 1, {0.4545135498046875f, 0.09676710516214371f, 0.8350464105606079f, 0.5666440725326538f,
                0.6940286159515381f, 0.9545135498046875f, 0.4301004111766815f, 0.07504640519618988f,
                0.9809274673461914f, 0.7849377393722534f, 0.0482635498046875f, 0.7634337544441223f,
                0.2750464081764221f, 0.7451399564743042f, 0.8758468627929688f}},
        {1, 42, {0.7358627319335938f, 0.3466329872608185f, 0.21575936675071716f, 0.60783851146698f,
                 0.9593296647071838f, 0.48586273193359375f, 0.679966390132904f, 0.4157593250274658f,
                 0.579965353012085f, 0.05850321426987648f}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Abstract::ScatterRandom> generator(createScatterRandom(c.type));
        generator->init(c.seed, 0);
        // Five numbers make one instance, so i is the offset of the instance's first number.
        for (std::size_t i = 0; i < c.numbers.size(); i += 5) {
            float out[5];
            generator->next(out);
            for (int k = 0; k < 5; ++k) {
                EXPECT_EQ(out[k], c.numbers[i + std::size_t(k)]) << "type " << c.type << " seed " << c.seed << " at " << i + k;
            }
        }
    }
}

// Draws ten instances in one run and again in chunks of 3, 3 and 4 with a new generator for each.
// A wrong skip in init would show from the second chunk on, at instance 3, because the first chunk
// starts at 0 and skips nothing.
TEST(ScatterRandom, ChunksStartingAnywhereGiveTheSameNumbers) {
    for (int type : {0, 1}) {
        for (int seed : {1, 77, 31337}) {
            std::unique_ptr<Abstract::ScatterRandom> whole(createScatterRandom(type));
            whole->init(seed, 0);
            std::vector<float> expected(50);
            for (int i = 0; i < 10; ++i) {
                whole->next(&expected[std::size_t(i) * 5]);
            }
            std::vector<float> pieces;
            for (auto [first, count] : {std::pair{0, 3}, std::pair{3, 3}, std::pair{6, 4}}) {
                std::unique_ptr<Abstract::ScatterRandom> chunk(createScatterRandom(type));
                chunk->init(seed, first);
                for (int i = 0; i < count; ++i) {
                    float out[5];
                    chunk->next(out);
                    pieces.insert(pieces.end(), out, out + 5);
                }
            }
            // Exact equality is intended: a chunk has to reproduce the same bits, not merely close
            // values.
            EXPECT_EQ(pieces, expected) << "type " << type << " seed " << seed;
            for (float value : pieces) {
                EXPECT_GE(value, 0.f);
                EXPECT_LT(value, 1.f);
            }
        }
    }
}

// The offset drawn from the seed is 0 to 99999 and 1 is added, hence the range 1 to 100000. The
// seed -5 checks that a negative value also lands in it.
TEST(HaltonGenerator, SeedShiftsEveryDimensionToOneStartIndex) {
    for (int seed : {1, 2, 500, 31337, -5}) {
        HaltonGenerator generator;
        generator.init(seed, 0);
        const std::int64_t start = generator.dimension(0).index;
        EXPECT_GE(start, 1);
        EXPECT_LE(start, 100000);
        const int bases[4] = {2, 3, 5, 11};
        for (int d = 0; d < 4; ++d) {
            EXPECT_EQ(generator.dimension(d).index, start) << seed;
            EXPECT_EQ(generator.dimension(d).base, bases[d]);
        }
        // A second init on a used generator must start afresh: the index is the seed's start plus
        // 1000, with nothing left from the first call.
        generator.init(seed, 1000);
        EXPECT_EQ(generator.dimension(2).index, start + 1000);
    }
}

// Index 5 in base 5 has the digits 0, 1 and gives 0.2 * 0.2 = 0.04. Index 12 in base 11 has the
// digits 1, 1 and gives about 0.0909 + 0.0083 = 0.0992.
TEST(HaltonGenerator, RadicalInverse) {
    struct Case {
        std::int64_t index;
        int base;
        float inverse;
        float expected;
    };
    const Case cases[] = {
        {0, 2, 0.5f, 0.f},     {1, 2, 0.5f, 0.5f},          {2, 2, 0.5f, 0.25f},        {3, 2, 0.5f, 0.75f},
        {4, 2, 0.5f, 0.125f},  {1, 3, 0.33333334f, 0.33333334f}, {5, 5, 0.2f, 0.04f},   {12, 11, 0.09090909f, 0.09090909f + 0.09090909f * 0.09090909f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(HaltonGenerator::radicalInverse(c.index, c.base, c.inverse), c.expected) << c.index << " " << c.base;
    }
}

TEST(ScatterRandom, UnknownTypeIsAnInternalError) {
    for (int type : {-1, 2, 66}) {
        // The delete frees the generator if the call returns one instead of throwing.
        EXPECT_THROW(delete createScatterRandom(type), Exception) << type;
    }
}

} // namespace
} // namespace Velmix
