#pragma once
// A pixel sampler over one pseudo-random generator: every dimension draws from the same stream,
// and every sample starts the generator afresh from the pixel's counter, so sample k of a pixel
// depends only on the pixel's start value plus k.

#include "core/randomSamplers/PixelSampler.h"

#include <cstdint>

namespace Velmix {

template <typename Rng>
class SimplePixelSampler final : public Abstract::PixelSampler {
public:
    SimplePixelSampler() = default;
    /// counter = start and the generator seeded from it.
    explicit SimplePixelSampler(std::uint32_t start) { init(start); }

    void init(std::uint32_t start) {
        counter = start;
        rng.seed(start);
    }

    void get1D(int, int count, float* out) override {
        for (int i = 0; i < count; ++i) {
            out[i] = rng.next1D();
        }
    }
    void get2D(int, int count, Vector2* out) override {
        for (int i = 0; i < count; ++i) {
            out[i] = rng.next2D();
        }
    }
    void nextSample() override { init(counter + 1); }

    Rng rng;
    std::uint32_t counter = 0;
};

} // namespace Velmix
