#pragma once
// The frame-buffer images an adaptivity update or a denoising run reads, over the render region:
// the sample count, the beauty (alpha in the fourth lane), the mean of the squared beauty and the
// optional feature pairs of the denoiser. All are bitmaps as the frame buffer hands them out:
// region pixel (x, y), rows counted from the region's bottom, at bitmap (x, y).

#include "base/common/Optional.h"
#include "base/geometry/Bitmap.h"
#include "base/geometry/Float4.h"
#include "core/api/PixelRect.h"

#include <cstdint>

namespace Velmix {

class FrameBuffer;

struct FeatureBuffers {
    /// Optional pairs that load fetches; OWN_SAMPLES reads what this process sampled
    /// (FrameBuffer::getSampleBitmap, for an adaptivity update) instead of the image.
    enum Flag : std::int32_t { VISIBLE_DIFFUSE = 1, VISIBLE_NORMALS = 2, HYBRID = 4, OWN_SAMPLES = 8 };

    /// Every image empty but sampleCount, which is sized to the region.
    FeatureBuffers(const PixelRect& region, std::int32_t flags);

    /// Reads every image from the frame buffer's side elements (found by instance name), the
    /// optional pairs the flags ask for. An element the frame buffer lacks reads as zeros; a
    /// region without pixels leaves every image empty. Always true.
    bool load(FrameBuffer& frameBuffer, std::int32_t flags);

    PixelRect region;
    std::int32_t flags;
    /// Samples of each pixel: the beauty's summed weight as "SamplingFocus" gives it.
    Bitmap<float, 1> sampleCount;
    /// The beauty's mean (R, G, B) and the alpha.
    Bitmap<Float4, 1> beauty;
    /// The mean of the squared samples ("SqrBeauty").
    Bitmap<Float4, 1> sqrBeauty;
    Optional<Bitmap<Float4, 1>> visibleDiffuse;
    Optional<Bitmap<Float4, 1>> sqrVisibleDiffuse;
    Optional<Bitmap<Float4, 1>> visibleNormals;
    Optional<Bitmap<Float4, 1>> sqrVisibleNormals;
    Optional<Bitmap<Float4, 1>> hybrid;
    Optional<Bitmap<Float4, 1>> sqrHybrid;
};

} // namespace Velmix
