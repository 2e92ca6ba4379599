#pragma once
// One pseudo-random pixel sampler for every pixel. Its stream is shared by all pixels and not
// synchronised: meant for one rendering thread.

#include "core/randomSamplers/RandomSampler.h"
#include "core/randomSamplers/SimplePixelSampler.h"
#include "core/randomSamplers/Xorshift128Rng.h"
#include "base/geometry/Xorshift64StarRng.h"

namespace Velmix {

struct FrameSettings;

class SharedRandomSampler final : public Abstract::RandomSampler {
public:
    explicit SharedRandomSampler(const FrameSettings& settings);

    Abstract::PixelSampler* getPixelSampler(int, int) override { return &sampler; }
    /// Starts one above the next master output.
    Abstract::PixelSampler* createPixelSampler() override;

    SimplePixelSampler<Xorshift64StarRng> sampler;
    Xorshift128Rng masterRng;
};

} // namespace Velmix
