#pragma once
// One accumulation buffer of a frame buffer: per pixel the weighted mean R, G, B of the samples
// added to it and, in the fourth lane, the sum of their weights. Pixels are stored row after
// row, pixel (x, y) at y x width + x with y = 0 the bottom row; indices are 64-bit.
//
// Thread rules: accumulate is lock-free and safe for any number of threads on the same pixel
// (a 16-byte compare-and-swap of the whole pixel, so no sample is lost and colour and weight
// always change together). load reads a pixel without a lock beside them. Set-up, clearing and
// store run while nothing accumulates; clearing and store write with relaxed atomic stores, as
// readers such as the window may load the pixels meanwhile.

#include "base/common/Array.h"
#include "base/common/String.h"
#include "base/geometry/Float4.h"
#include "base/geometry/Pixel.h"
#include "core/api/PixelRect.h"

#include <cstdint>

namespace Velmix {

class FrameBufferElementBuffer {
public:
    /// Element index of the beauty buffer.
    static constexpr std::int32_t BEAUTY_INDEX = -666;

    FrameBufferElementBuffer() = default;
    FrameBufferElementBuffer(FrameBufferElementBuffer&&) noexcept = default;
    FrameBufferElementBuffer& operator=(FrameBufferElementBuffer&&) noexcept = default;
    FrameBufferElementBuffer(const FrameBufferElementBuffer&) = delete;
    FrameBufferElementBuffer& operator=(const FrameBufferElementBuffer&) = delete;

    /// Stores the index and name; a buffer of another size is reallocated (when the pixel count
    /// differs) and zeroed, one of the same size keeps its pixels.
    void setup(const String& bufferName, const Pixel& size, std::int32_t index);
    /// Zeroes the rectangle (already clipped to the buffer): only the weights with weightsOnly.
    void clearRegion(const PixelRect& region, bool weightsOnly);

    std::int64_t indexOf(int x, int y) const { return std::int64_t(y) * width + x; }
    /// A snapshot of pixel i (two relaxed 8-byte loads: colour and weight may come from different
    /// moments while samples are added).
    Float4 load(std::int64_t i) const { return loadRelaxed(pixels[i]); }
    /// A four-float value read as two relaxed 8-byte loads.
    static Float4 loadRelaxed(const Float4& value);
    /// A four-float value written as two relaxed 8-byte stores.
    static void storeRelaxed(Float4& target, const Float4& value);
    /// Folds a sample into pixel i: colour (c W + s w) / (W + w), weight W + w. The sample's fourth
    /// lane is ignored. weight must be positive and finite.
    void accumulate(std::int64_t i, const Float4& sample, float weight);
    /// Two pixel values as one: the weighted mean of their colours, the sum of their weights
    /// (zero when neither has weight).
    static Float4 mergedValue(const Float4& a, const Float4& b);
    /// Overwrites pixel i (while nothing accumulates).
    void store(std::int64_t i, const Float4& value) { storeRelaxed(pixels[i], value); }

    std::int32_t elementIndex = BEAUTY_INDEX;
    String name;
    Array<Float4, LargeAllocator, std::int64_t> pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

} // namespace Velmix
