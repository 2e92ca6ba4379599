#include "core/randomSamplers/ScalableDeterministicOptimalRandom.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Velmix {

using RandomMath::sobol;
using RandomMath::unitFloat;

namespace {

constexpr std::uint32_t X_SCRAMBLE = 0xAABBCCDDu;
constexpr std::uint32_t Y_SCRAMBLE = 0xFEFEFFEEu;
constexpr int WORDS = int(sobol::Matrices::WORDS_PER_DIMENSION);

/// Rows m = 1 .. 25 of the frame matrices (the packed top bits of dimensions 0 and 1 that index
/// bit 2m + c contributes) and of their inverses (the index pattern of the low 2m bits whose
/// packed bits are 2^c). Computed once.
struct SobolGridTables {
    std::uint64_t frame[ScalableDeterministicOptimalRandom::MAX_RESOLUTION_BITS + 1][WORDS] = {};
    std::uint64_t inverse[ScalableDeterministicOptimalRandom::MAX_RESOLUTION_BITS + 1][WORDS] = {};

    SobolGridTables() {
        const std::uint32_t* col0 = sobol::Matrices::matrices;
        const std::uint32_t* col1 = sobol::Matrices::matrices + WORDS;
        for (std::uint32_t m = 1; m <= ScalableDeterministicOptimalRandom::MAX_RESOLUTION_BITS; ++m) {
            const auto packed = [&](int j) {
                return (std::uint64_t(col0[j] >> (32 - m)) << m) | std::uint64_t(col1[j] >> (32 - m));
            };
            const int bits = int(2 * m);
            for (int c = 0; bits + c < WORDS; ++c) {
                frame[m][c] = packed(bits + c);
            }
            // Column elimination over GF(2): combine the columns of the low 2m index bits until
            // column c is the unit vector of bit c; the combined index patterns are the inverse.
            std::uint64_t value[WORDS];
            std::uint64_t pattern[WORDS];
            for (int j = 0; j < bits; ++j) {
                value[j] = packed(j);
                pattern[j] = std::uint64_t(1) << j;
            }
            for (int c = 0; c < bits; ++c) {
                const std::uint64_t bit = std::uint64_t(1) << c;
                int pivot = c;
                while (pivot < bits && !(value[pivot] & bit)) {
                    ++pivot;
                }
                if (pivot == bits) {
                    continue; // not reached: the first two Sobol dimensions form a (0, 2)-sequence
                }
                std::swap(value[c], value[pivot]);
                std::swap(pattern[c], pattern[pivot]);
                for (int j = 0; j < bits; ++j) {
                    if (j != c && (value[j] & bit)) {
                        value[j] ^= value[c];
                        pattern[j] ^= pattern[c];
                    }
                }
            }
            for (int c = 0; c < bits; ++c) {
                inverse[m][c] = pattern[c];
            }
        }
    }
};

const SobolGridTables& gridTables() {
    static const SobolGridTables tables;
    return tables;
}

} // namespace

std::uint64_t ScalableDeterministicOptimalRandom::sobolIndexOf(std::uint32_t m, std::uint32_t sampleIndex,
                                                                std::int32_t x, std::int32_t y) {
    m = std::clamp<std::uint32_t>(m, 1, MAX_RESOLUTION_BITS);
    const SobolGridTables& tables = gridTables();
    std::uint64_t index = std::uint64_t(sampleIndex) << (2 * m);
    std::uint64_t delta = 0;
    for (std::uint32_t s = sampleIndex; s != 0; s &= s - 1) {
        delta ^= tables.frame[m][std::countr_zero(s)];
    }
    const std::uint64_t target = (((std::uint64_t(X_SCRAMBLE >> (32 - m)) ^ std::uint64_t(std::uint32_t(x))) << m) |
                                  (std::uint64_t(Y_SCRAMBLE >> (32 - m)) ^ std::uint64_t(std::uint32_t(y))));
    std::uint64_t b = (target ^ delta) & ((std::uint64_t(1) << (2 * m)) - 1);
    for (; b != 0; b &= b - 1) {
        index ^= tables.inverse[m][std::countr_zero(b)];
    }
    return index;
}

void ScalableDeterministicOptimalRandom::get1D(int dimension, int count, float* out) {
    int i = 0;
    if (count > 0 && dimension >= 0 && dimension < DIMENSIONS && !usedDimensions[dimension]) {
        usedDimensions[dimension] = 1;
        out[i++] = unitFloat(sobol(sobolIndex, std::uint32_t(dimension)));
    }
    for (; i < count; ++i) {
        out[i] = rng.next1D();
    }
}

void ScalableDeterministicOptimalRandom::get2D(int dimension, int count, Vector2* out) {
    int i = 0;
    if (count > 0 && dimension >= 0 && dimension + 1 < DIMENSIONS && !usedDimensions[dimension]) {
        usedDimensions[dimension] = 1;
        const std::int64_t cells = std::int64_t(1) << resolutionBits;
        if (dimension != 0) {
            const auto d = std::uint32_t(dimension);
            out[i++] = Vector2(unitFloat(sobol(sobolIndex, d)), unitFloat(sobol(sobolIndex, d + 1)));
        } else if (pixelX >= 0 && pixelY >= 0 && pixelX < cells && pixelY < cells) {
            const float scale = float(cells);
            const float u0 = unitFloat(X_SCRAMBLE ^ sobol(sobolIndex, 0));
            const float u1 = unitFloat(Y_SCRAMBLE ^ sobol(sobolIndex, 1));
            out[i++] = Vector2(std::min(scale * u0 - float(pixelX), RandomMath::ONE_MINUS_EPSILON),
                               std::min(scale * u1 - float(pixelY), RandomMath::ONE_MINUS_EPSILON));
        }
    }
    for (; i < count; ++i) {
        out[i] = rng.next2D();
    }
}

void ScalableDeterministicOptimalRandom::nextSample() {
    ++sampleIndex;
    sobolIndex = sobolIndexOf(resolutionBits, sampleIndex, pixelX, pixelY);
    std::memset(usedDimensions, 0, sizeof(usedDimensions));
}

} // namespace Velmix
