#include "core/randomSamplers/ScalableDeterministic5dRandom.h"

namespace Velmix {

using RandomMath::sobol;
using RandomMath::unitFloat;

void ScalableDeterministic5dRandom::init(std::uint32_t start, std::uint32_t pixelScramble) {
    sampleIndex = start;
    scramble = pixelScramble;
    rng.seed(start + pixelScramble);
}

void ScalableDeterministic5dRandom::get1D(int dimension, int count, float* out) {
    if (dimension == 4) {
        out[0] = unitFloat(scramble ^ sobol(sampleIndex, 0));
        return;
    }
    for (int i = 0; i < count; ++i) {
        out[i] = rng.next1D();
    }
}

void ScalableDeterministic5dRandom::get2D(int dimension, int count, Vector2* out) {
    if (dimension == 0 || dimension == 2) {
        const std::uint32_t first = dimension == 0 ? 1 : 3;
        out[0] = Vector2(unitFloat(scramble ^ sobol(sampleIndex, first)), unitFloat(scramble ^ sobol(sampleIndex, first + 1)));
        return;
    }
    for (int i = 0; i < count; ++i) {
        out[i] = rng.next2D();
    }
}

void ScalableDeterministic5dRandom::nextSample() {
    init(sampleIndex + 1, scramble);
}

} // namespace Velmix
