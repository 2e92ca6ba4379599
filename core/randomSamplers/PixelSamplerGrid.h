#pragma once
// The common part of the per-pixel random samplers: one pixel sampler of type P per image pixel,
// held by value column after column (pixel (x, y) is element y + x * height), and the master
// generator that seeds them and the stand-alone pixel samplers. Subclasses fill the elements in
// their constructors.

#include "base/common/Array.h"
#include "base/geometry/Pixel.h"
#include "core/randomSamplers/RandomSampler.h"
#include "core/randomSamplers/Xorshift128Rng.h"

#include <cstdint>

namespace Velmix {

struct FrameSettings;

namespace Detail {

/// The master generator seeded from the settings' random seed.
Xorshift128Rng seededMasterRng(const FrameSettings& settings);

template <typename P>
class PixelSamplerGrid : public Abstract::RandomSampler {
public:
    Abstract::PixelSampler* getPixelSampler(int x, int y) override { return &pixelSamplers[y + x * height]; }
    /// Every line the pixel's sampler lies on.
    void prefetchPixelSampler(int x, int y) override {
        const char* first = reinterpret_cast<const char*>(&pixelSamplers[y + x * height]);
        const char* last = first + sizeof(P) - 1;
        for (std::uintptr_t line = std::uintptr_t(first) & ~std::uintptr_t(63); line <= std::uintptr_t(last);
             line += 64) {
            prefetchLine(reinterpret_cast<const void*>(line));
        }
    }

    /// An empty array for a resolution with a zero side.
    PixelSamplerGrid(std::int32_t imageWidth, std::int32_t imageHeight, const FrameSettings& settings)
        : pixelSamplers(imageWidth > 0 && imageHeight > 0 ? imageWidth * imageHeight : 0), width(imageWidth),
          height(imageHeight), masterRng(seededMasterRng(settings)) {}

    Array<P, LargeAllocator> pixelSamplers;
    std::int32_t width = 0;
    std::int32_t height = 0;
    Xorshift128Rng masterRng;
};

} // namespace Detail
} // namespace Velmix
