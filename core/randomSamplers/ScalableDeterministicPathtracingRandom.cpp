#include "core/randomSamplers/ScalableDeterministicPathtracingRandom.h"

#include <cstring>

namespace Velmix {

using RandomMath::sobol;
using RandomMath::unitFloat;

void ScalableDeterministicPathtracingRandom::get1D(int dimension, int count, float* out) {
    int i = 0;
    if (count > 0 && dimension >= 0 && dimension < DIMENSIONS && !usedDimensions[dimension]) {
        usedDimensions[dimension] = 1;
        out[i++] = unitFloat(scrambles[dimension] ^ sobol(sampleIndex, std::uint32_t(dimension)));
    }
    for (; i < count; ++i) {
        out[i] = rng.next1D();
    }
}

void ScalableDeterministicPathtracingRandom::get2D(int dimension, int count, Vector2* out) {
    int i = 0;
    if (count > 0 && dimension >= 0 && dimension + 1 < DIMENSIONS && !usedDimensions[dimension]) {
        usedDimensions[dimension] = 1;
        const auto d = std::uint32_t(dimension);
        out[i++] = Vector2(unitFloat(scrambles[d] ^ sobol(sampleIndex, d)),
                           unitFloat(scrambles[d + 1] ^ sobol(sampleIndex, d + 1)));
    }
    for (; i < count; ++i) {
        out[i] = rng.next2D();
    }
}

void ScalableDeterministicPathtracingRandom::nextSample() {
    ++sampleIndex;
    std::memset(usedDimensions, 0, sizeof(usedDimensions));
}

} // namespace Velmix
