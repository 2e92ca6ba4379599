#include "core/randomSamplers/Deterministic5dRandom.h"

namespace Velmix {

float Deterministic5dRandom::radicalInverse(std::int32_t n, int base) {
    float inverse = 0.f;
    switch (base) {
    case 2: inverse = 0.5f; break;
    case 3: inverse = 0.33333334f; break;
    case 5: inverse = 0.2f; break;
    case 7: inverse = 0.14285715f; break;
    default: inverse = 0.09090909f; break;
    }
    float sum = 0.f;
    float f = inverse;
    while (n != 0) {
        sum += float(n % base) * f;
        n /= base;
        f *= inverse;
    }
    return sum;
}

void Deterministic5dRandom::init(std::uint32_t start) {
    sampleIndex = start;
    rng.seed(start);
}

void Deterministic5dRandom::get1D(int dimension, int count, float* out) {
    if (dimension == 4) {
        out[0] = radicalInverse(std::int32_t(sampleIndex), 11);
        return;
    }
    for (int i = 0; i < count; ++i) {
        out[i] = rng.next1D();
    }
}

void Deterministic5dRandom::get2D(int dimension, int count, Vector2* out) {
    const auto n = std::int32_t(sampleIndex);
    if (dimension == 0) {
        out[0] = Vector2(radicalInverse(n, 5), radicalInverse(n, 7));
        return;
    }
    if (dimension == 2) {
        out[0] = Vector2(radicalInverse(n, 2), radicalInverse(n, 3));
        return;
    }
    for (int i = 0; i < count; ++i) {
        out[i] = rng.next2D();
    }
}

void Deterministic5dRandom::nextSample() {
    init(sampleIndex + 1);
}

} // namespace Velmix
