/*
 * Keeps a running weighted mean per pixel without locks: accumulate reads a pixel in two halves,
 * works out the new mean and weight, and swaps in all 16 bytes only if the pixel still holds what
 * was read. Outside that swap, pixels are read and written through loadRelaxed and storeRelaxed,
 * except for the plain fill in setup. setup must give the buffer its size before a pixel is
 * indexed.
 */
#include "core/components/frameBuffer/FrameBufferElementBuffer.h"

#include <cstring>

namespace Velmix {

namespace {

using Bits = unsigned __int128;

static_assert(sizeof(Float4) == sizeof(Bits) && alignof(Float4) == 16);

// cmpxchg16b exists on every processor the builds run on; the attribute lets this one function
// use it without changing the instruction set of the rest of the library.
__attribute__((target("cx16"))) inline bool compareAndSwap(Float4* pixel, Bits expected, Bits desired) {
    return __sync_bool_compare_and_swap(reinterpret_cast<Bits*>(pixel), expected, desired);
}

Bits toBits(const Float4& v) {
    Bits bits;
    std::memcpy(&bits, &v, sizeof(bits));
    return bits;
}

} // namespace

void FrameBufferElementBuffer::setup(const String& bufferName, const Pixel& size, std::int32_t index) {
    elementIndex = index;
    name = bufferName;
    if (size.x == width && size.y == height) {
        return;
    }
    const std::int64_t count = std::int64_t(size.x > 0 ? size.x : 0) * std::int64_t(size.y > 0 ? size.y : 0);
    // Only the pixel count decides on a new allocation: going from 4 x 6 to 6 x 4 keeps the memory
    // of the 24 pixels, and the fill below zeroes them.
    if (count != pixels.size()) {
        pixels.reallocate(count, false);
    }
    width = size.x;
    height = size.y;
    pixels.fill(Float4());
}

void FrameBufferElementBuffer::clearRegion(const PixelRect& region, bool weightsOnly) {
    for (int y = region.y0; y < region.y1; ++y) {
        for (int x = region.x0; x < region.x1; ++x) {
            Float4& p = pixels[indexOf(x, y)];
            Float4 cleared;
            if (weightsOnly) {
                cleared = loadRelaxed(p);
                // The colour left behind no longer counts, since accumulate multiplies it by the
                // old weight, now 0.
                cleared.set(3, 0.f);
            }
            storeRelaxed(p, cleared);
        }
    }
}

Float4 FrameBufferElementBuffer::loadRelaxed(const Float4& value) {
    const auto* halves = reinterpret_cast<const std::uint64_t*>(&value);
    const std::uint64_t low = __atomic_load_n(halves, __ATOMIC_RELAXED);
    const std::uint64_t high = __atomic_load_n(halves + 1, __ATOMIC_RELAXED);
    return Float4::fromBits(_mm_set_epi64x(std::int64_t(high), std::int64_t(low)));
}

void FrameBufferElementBuffer::storeRelaxed(Float4& target, const Float4& value) {
    std::uint64_t halves[2];
    std::memcpy(halves, &value, sizeof(halves));
    auto* targetHalves = reinterpret_cast<std::uint64_t*>(&target);
    __atomic_store_n(targetHalves, halves[0], __ATOMIC_RELAXED);
    __atomic_store_n(targetHalves + 1, halves[1], __ATOMIC_RELAXED);
}

Float4 FrameBufferElementBuffer::mergedValue(const Float4& a, const Float4& b) {
    const float weight = a[3] + b[3];
    // The negated test also turns a NaN weight into zero, and it keeps 0 / 0 out of the mean.
    if (!(weight > 0.f)) {
        return Float4();
    }
    const Float4 mean = (a * broadcast<3>(a) + b * broadcast<3>(b)) / Float4(weight);
    return select(xyzMask(), mean, Float4(weight));
}

void FrameBufferElementBuffer::accumulate(std::int64_t i, const Float4& sample, float weight) {
    Float4* pixel = &pixels[i];
    const Float4 weighted = (sample & xyzMask()) * weight;
    const Float4 addWeight(0.f, 0.f, 0.f, weight);
    Float4 seen = load(i);
    for (;;) {
        // With c = 2, W = 1 and a sample s = 5, w = 0.5, sum is 1.5 and the new colour (2 + 2.5) /
        // 1.5 = 3.
        const Float4 sum = broadcast<3>(seen) + Float4(weight);
        // Colours (c W + s w) / W' in lanes 0 to 2; the weight W' in lane 3.
        const Float4 next = select(xyzMask(), (seen * broadcast<3>(seen) + weighted) / sum, seen + addWeight);
        if (compareAndSwap(pixel, toBits(seen), toBits(next))) {
            return;
        }
        // Another thread changed the pixel, or the two loads mixed two states: start again from a
        // fresh read.
        seen = load(i);
    }
}

} // namespace Velmix
