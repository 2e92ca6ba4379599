#pragma once
// The sample-number source of a frame: one pixel sampler per pixel (or one shared by all).

#include "base/common/Memory.h"
#include "base/common/Prefetch.h"
#include "core/randomSamplers/PixelSampler.h"

namespace Velmix::Abstract {

class RandomSampler : public Polymorphic {
public:
    /// The sampler of pixel (x, y), owned by this object; 0 <= x < width, 0 <= y < height.
    virtual PixelSampler* getPixelSampler(int x, int y) = 0;
    /// A new independent pixel sampler owned by the caller.
    virtual PixelSampler* createPixelSampler() = 0;
    /// Starts loading the sampler of pixel (x, y) into the cache, ahead of its use (a hint only).
    virtual void prefetchPixelSampler(int x, int y) { prefetchLine(getPixelSampler(x, y)); }
};

} // namespace Velmix::Abstract
