/*
 * Turns the frame buffer's accumulated pixel buffers into readable images: one pixel, a float
 * bitmap, an 8-bit display bitmap, or a set of element copies. A read resolves its element and
 * flags once, through makeReadout, into a Readout that the pixel loops then query without further
 * decisions. Per pixel the order matters: the raw value is built first, then colour mapped, then
 * blended with the stamp, and in float bitmaps the alpha lane is written last. Mapping state lives
 * in m_postProcess, which setColorMapping updates together with its lookup table. Frame row 0 is
 * the bottom row, so flipping is left to the row mapping.
 */
#include "core/components/frameBuffer/FrameBuffer.h"

#include "base/thread/ParallelFor.h"
#include "base/thread/Scheduler.h"
#include "core/api/IRenderElement.h"
#include "core/common/Stats.h"
#include "core/components/renderElements/SamplingFocusElement.h"
#include "core/components/renderElements/VirtualBeautyElement.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Velmix {

namespace {

/// Rows per task of the parallel output loops.
constexpr int BAND_ROWS = 16;

/// A value under a stamp texel: half the value (clamped to 1) plus half the texel, every lane.
Float4 compositeStamp(const Float4& value, float texel) {
    // Clamping before halving keeps bright pixels from drowning the text: value 5 under texel 1
    // gives (1 + 1) / 2 = 1, and under texel 0 gives 0.5. Negative values are not clamped.
    return (min(value, Float4(1.f)) + Float4(texel)) * 0.5f;
}

/// Runs body(firstRow, endRow) over bands of output rows, in parallel on the base library's
/// high-priority pool when asked.
template <typename Body> void forEachBand(int rows, bool parallel, const Body& body) {
    // Rounds up so a short last band is kept: 40 rows give (40 + 15) / 16 = 3 bands, covering
    // 0-16, 16-32 and 32-40. Bands never overlap, so bodies that write only their own rows need no
    // locking.
    const int bands = (rows + BAND_ROWS - 1) / BAND_ROWS;
    const auto band = [&body, rows](int b) { body(b * BAND_ROWS, std::min(rows, (b + 1) * BAND_ROWS)); };
    if (parallel && bands > 1) {
        parallelFor(0, bands, 1, TASK_PRIORITY_HIGHEST, Scheduler::highPriorityInstance(), Optional<int>(),
                    band);
    } else {
        for (int b = 0; b < bands; ++b) {
            band(b);
        }
    }
}

/// The stamp's box at the frame's bottom-right corner and its texel for a frame pixel. A canvas
/// wider than the frame starts at the frame's left edge and is cut at its end: the text is read
/// from its start.
struct StampBox {
    // Points into the snapshot and does not own it, so the caller must hold the snapshot for as
    // long as the box is used. Null means no stamp, and then holds() is false everywhere.
    const FloatImage* canvas = nullptr;
    int left = 0;

    StampBox(const FrameBufferStampCanvas::Snapshot* snapshot, int frameWidth) {
        if (snapshot != nullptr && !snapshot->coverage.isEmpty()) {
            canvas = &snapshot->coverage;
            // Frame width 100 with a canvas of 30 starts at column 70. A canvas of 140 would start
            // at -40, so it is held at 0 and its columns 100 to 139 are not read.
            left = std::max(frameWidth - canvas->width, 0);
        }
    }
    bool holdsRow(int y) const { return canvas != nullptr && y < canvas->height; }
    // There is no upper bound on x: the caller must pass a column inside the frame, which also
    // keeps x - left below the canvas width.
    bool holds(int x, int y) const { return holdsRow(y) && x >= left; }
    /// The canvas is stored top row first: frame row y reads canvas row height - 1 - y.
    float texel(int x, int y) const { return canvas->at(x - left, canvas->height - 1 - y); }
};

} // namespace

/// How one element is read at a pixel, decided once per output call.
struct FrameBuffer::Readout {
    enum Kind { ZERO, ALPHA, FOCUS, OWN, BEAUTY };

    // ZERO doubles as the fallback: an element that cannot be resolved, or a frame without
    // buffers, reads as zeros instead of failing.
    Kind kind = ZERO;
    // Set for every kind once buffers exist, because alpha and focus divide or multiply by the
    // beauty's weights.
    const ElementBuffer* beauty = nullptr;
    const ElementBuffer* own = nullptr;
    const ElementBuffer* denoised = nullptr;
    // Share of the denoised value in the result, from blendFor; used only when denoised is set.
    float blend = 0.f;
    const Float4* splats = nullptr;
    float splatScale = 0.f;
    const float* alphaSums = nullptr;
    /// A node's samples sent with its images, added to the live ones (null: not added).
    const Float4* beautySent = nullptr;
    const Float4* ownSent = nullptr;
    const float* alphaSent = nullptr;
    float focus = 0.f;
    /// Colour mapping applies (flag 2 and a colour-mapped element read from a buffer).
    bool mapped = false;
    /// The element is the render-stamp canvas alone.
    bool stampOnly = false;
    /// The stamp is composited: always over the stamp canvas alone; with READ_STAMP and the stamp
    /// on, over colour elements only (a depth, normal, id or mask would lose half its data under
    /// the band).
    bool stamped = false;

    static float loadSum(const float* sums, std::int64_t i) {
        // The relaxed atomic load lets a read overlap atomic writes to the same sum without a data
        // race, but gives no ordering between a sum and its weight. The const_cast is there
        // because atomic_ref is built on a non-const float; nothing is written.
        return std::atomic_ref<float>(const_cast<float&>(sums[i])).load(std::memory_order_relaxed);
    }

    /// Pixel i of a buffer with its sent samples, if any: the weighted mean of both, their weights' sum.
    static Float4 merged(const ElementBuffer& live, const Float4* sent, std::int64_t i) {
        const Float4 v = live.load(i);
        if (sent == nullptr) {
            return v;
        }
        return ElementBuffer::mergedValue(ElementBuffer::loadRelaxed(sent[i]), v);
    }

    /// The beauty's summed weight at pixel i, its sent samples' included.
    float beautyWeight(std::int64_t i) const {
        // Lane 3 of a buffer pixel carries the summed sample weight, not an alpha value.
        return beauty->load(i)[3] + (beautySent != nullptr ? ElementBuffer::loadRelaxed(beautySent[i])[3] : 0.f);
    }

    float alpha(std::int64_t i) const {
        const float sum = loadSum(alphaSums, i) + (alphaSent != nullptr ? loadSum(alphaSent, i) : 0.f);
        // max rather than + 1e-6: a fully covered pixel of small weight must read exactly 1, or
        // 8-bit outputs truncate its alpha to 254.
        return sum / std::max(beautyWeight(i), 1e-6f);
    }

    /// The value before colour mapping and the stamp, all four lanes.
    Float4 raw(std::int64_t i) const {
        switch (kind) {
        case ALPHA:
            return Float4(alpha(i));
        case FOCUS:
            // The factor is multiplied by the pixel's sample weight, so pixels with more
            // accumulated weight read higher.
            return Float4(focus * beautyWeight(i));
        case OWN:
            return merged(*own, ownSent, i);
        case BEAUTY: {
            // Splats are added before the denoised blend, so they fade with the live value. With
            // blend 0.25, denoised 0.8 and live plus splats 0.4, the result is 0.2 + 0.3 = 0.5.
            Float4 v = merged(*beauty, beautySent, i);
            if (splats != nullptr) {
                v += splatScale * ElementBuffer::loadRelaxed(splats[i]);
            }
            if (denoised != nullptr) {
                v = blend * denoised->load(i) + (1.f - blend) * v;
            }
            return v;
        }
        default:
            return Float4();
        }
    }
};

// Clips a requested region to the frame; a region of zero area stands for the whole frame.
PixelRect FrameBuffer::outputRegion(const PixelRect& region) const {
    if (region.hasZeroArea()) {
        return PixelRect(0, 0, m_size.x, m_size.y);
    }
    const int x0 = std::clamp(region.x0, 0, m_size.x);
    const int y0 = std::clamp(region.y0, 0, m_size.y);
    // Each end is clamped from its own start, so sizes never go negative. On a frame 100 wide,
    // 90-120 becomes 90-100, while 120-150 becomes 100-100, an empty result rather than the whole
    // frame.
    return PixelRect(x0, y0, std::clamp(region.x1, x0, m_size.x), std::clamp(region.y1, y0, m_size.y));
}

std::int32_t FrameBuffer::codeOf(int element) const {
    // The map is shifted by one: element e is stored at entry e + 1. Indices outside it fall back
    // to beauty, so a caller that must tell an unknown element apart has to check the range first,
    // as makeReadout does.
    if (element < 0 || std::size_t(element) + 1 >= m_bufferMap.size()) {
        return READ_BEAUTY;
    }
    return m_bufferMap[std::size_t(element) + 1];
}

bool FrameBuffer::elementColorMapped(int element) const {
    if (element == ELEMENT_BEAUTY) {
        return true;
    }
    if (element < 0) {
        return false;
    }
    // Host elements come first in the combined numbering and side elements follow: with 3 hosts,
    // element 4 is side element 1. combinedElement uses the same order, and the two must stay in
    // step.
    const std::size_t hosts = m_elements.size();
    if (std::size_t(element) < hosts) {
        return m_elements[std::size_t(element)]->isColorMapped();
    }
    if (std::size_t(element) < hosts + m_sideElements.size()) {
        return m_sideElements[std::size_t(element) - hosts]->isColorMapped();
    }
    return false;
}

namespace {

// The returned pointer is borrowed from the vectors. Null for an index outside both lists; the
// dynamic_casts of the callers accept that and yield null too.
const IRenderElement* combinedElement(const std::vector<SharedPtr<IRenderElement>>& hosts,
                                      const std::vector<SharedPtr<IRenderElement>>& sides, int element) {
    if (element < 0) {
        return nullptr;
    }
    if (std::size_t(element) < hosts.size()) {
        return hosts[std::size_t(element)].get();
    }
    if (std::size_t(element) < hosts.size() + sides.size()) {
        return sides[std::size_t(element) - hosts.size()].get();
    }
    return nullptr;
}

} // namespace

float FrameBuffer::blendFor(int element) const {
    // A virtual beauty element brings its own blend amount; other elements, and a failed cast, use
    // the one from the colour mapping parameters.
    if (codeOf(element) == READ_VIRTUAL_BEAUTY) {
        if (const auto* virtualBeauty = dynamic_cast<const VirtualBeautyElement*>(
                combinedElement(m_elements, m_sideElements, element))) {
            return virtualBeauty->blendAmount();
        }
    }
    return m_postProcess->params.blendAmount;
}

float FrameBuffer::samplingFocusFactor(int element) const {
    const auto* focus =
        dynamic_cast<const SamplingFocusElement*>(combinedElement(m_elements, m_sideElements, element));
    // An element of another type gets factor 0 and therefore reads as black.
    if (focus == nullptr) {
        return 0.f;
    }
    float factor = focus->scale();
    if (focus->perPass()) {
        const std::uint64_t passes = m_stats != nullptr ? m_stats->getCounter(IStats::PASSES) : 0;
        // Adding 1 keeps the divisor nonzero before the first pass is counted, or without
        // statistics: a scale of 8 with 3 passes counted gives 8 / 4 = 2.
        factor /= float(passes + 1);
    }
    return factor;
}

FrameBuffer::Readout FrameBuffer::makeReadout(int element, int flags) const {
    Readout r;
    // Decided before the early returns below, so a colour element can still show the stamp over
    // zeros when there are no buffers.
    r.stamped = (flags & READ_STAMP) != 0 && m_postProcess->stampEnabled.load() && elementColorMapped(element);
    if (m_buffers.empty()) {
        return r;
    }
    r.beauty = &m_buffers[0];
    r.alphaSums = m_alphaSums.data();
    // Range check for codeOf, whose beauty fallback would otherwise make an unknown element look
    // like beauty.
    const bool combined = element >= 0 && std::size_t(element) + 1 < m_bufferMap.size();
    if (element == ELEMENT_ALPHA) {
        r.kind = Readout::ALPHA;
        return r;
    }
    if (element != ELEMENT_BEAUTY && !combined) {
        return r;
    }
    const std::int32_t code = element == ELEMENT_BEAUTY ? READ_BEAUTY : codeOf(element);
    // Returns before mapped is set, so focus values are never colour mapped.
    if (code == READ_SAMPLING_FOCUS) {
        r.kind = Readout::FOCUS;
        r.focus = samplingFocusFactor(element);
        return r;
    }
    if (code == READ_STAMP_CANVAS) {
        // The kind stays ZERO, so compositing runs over black and a texel of 1 reads 0.5. The
        // stamp is applied here whatever READ_STAMP says.
        r.stampOnly = true;
        r.stamped = true;
        return r;
    }
    r.mapped = (flags & READ_COLOR_MAPPED) != 0 && elementColorMapped(element);
    // A positive code is the index of the element's own buffer. Index 0 is the beauty, so the
    // codes left over at this point are read from the beauty buffer.
    if (code > 0) {
        r.kind = Readout::OWN;
        r.own = &m_buffers[std::size_t(code)];
        return r;
    }
    r.kind = Readout::BEAUTY;
    if (m_hasSplats) {
        r.splats = m_splats.data();
        r.splatScale = imageSplatScale();
    }
    // The index test matters because buffer 0 is the beauty itself and cannot be a denoised
    // result.
    if ((flags & READ_DENOISED) != 0 && isDenoisedValid() && m_denoisedBuffer > 0) {
        r.denoised = &m_buffers[std::size_t(m_denoisedBuffer)];
        r.blend = blendFor(element);
    }
    return r;
}

// Stores the parameters and returns whether readers should expect a different image. The old blend
// amount must be taken before the parameters are overwritten.
bool FrameBuffer::setColorMapping(const ColorMappingParams& params) {
    const float previousBlend = m_postProcess->params.blendAmount;
    m_postProcess->params = params;
    const ColorMapping mapping(params);
    if (PostProcess::sameMapping(mapping, m_postProcess->mapping)) {
        // An equal mapping keeps the lookup table and skips its rebuild. Only the blend can still
        // differ, and a change below 1e-4, such as 0.5 to 0.50005, is reported as no change.
        return std::fabs(params.blendAmount - previousBlend) >= 1e-4f;
    }
    m_postProcess->mapping = mapping;
    m_postProcess->displayLut.rebuild(mapping);
    return true;
}

ColorMappingParams FrameBuffer::getColorMapping() const { return m_postProcess->params; }

Float4 FrameBuffer::getPixelValue(const Pixel& pixel, int element, int flags) {
    // As unsigned, a negative coordinate becomes huge, so one comparison per axis rejects both
    // ends.
    if (unsigned(pixel.x) >= unsigned(m_size.x) || unsigned(pixel.y) >= unsigned(m_size.y)) {
        return Float4();
    }
    const Readout r = makeReadout(element, flags);
    // Widened before multiplying, so the index of a very large frame does not overflow int.
    const std::int64_t i = std::int64_t(pixel.y) * m_size.x + pixel.x;
    // Unlike readBitmap, this leaves lane 3 as it comes and does not replace it with 1 or alpha.
    Float4 value = r.mapped ? m_postProcess->mapColor(r.raw(i)) : r.raw(i);
    if (r.stamped) {
        const SharedPtr<const StampCanvas::Snapshot> stamp = m_stamp.snapshot();
        const StampBox box(stamp.get(), m_size.x);
        if (box.holds(pixel.x, pixel.y)) {
            value = compositeStamp(value, box.texel(pixel.x, pixel.y));
        }
    }
    return value;
}

Bitmap<Float4, 1> FrameBuffer::getBitmap(int element, int flags, const PixelRect& region) {
    // A slave answers with zeros of the requested size, so callers still get valid dimensions.
    // getSampleBitmap is the way to its real samples.
    if (m_drSlave) {
        const PixelRect r = outputRegion(region);
        Bitmap<Float4, 1> out(r.width(), r.height());
        out.fill(Float4());
        return out;
    }
    return readBitmap(element, flags, region, false);
}

Bitmap<Float4, 1> FrameBuffer::getSampleBitmap(int element, int flags, const PixelRect& region) {
    // A slave that keeps its sent samples reads them merged with the live ones; one that does not
    // falls back to the zeros of getBitmap. Elsewhere this is a plain read of the live buffers.
    return m_drSlave && !m_keepsSent ? getBitmap(element, flags, region) : readBitmap(element, flags, region, m_drSlave);
}

Bitmap<Float4, 1> FrameBuffer::readBitmap(int element, int flags, const PixelRect& region, bool withSent) {
    const PixelRect r = outputRegion(region);
    Bitmap<Float4, 1> out(r.width(), r.height());
    if (out.isEmpty()) {
        return out;
    }
    Readout readout = makeReadout(element, flags);
    if (withSent && !m_sentPixels.empty()) {
        const auto sentOf = [this](const ElementBuffer* buffer) -> const Float4* {
            if (buffer == nullptr) {
                return nullptr;
            }
            // The buffer's position in m_buffers also selects its sent samples, so both containers
            // must keep the same order and the pointer must come from m_buffers.
            const std::size_t b = std::size_t(buffer - m_buffers.data());
            return m_sentPixels[b].size() > 0 ? m_sentPixels[b].data() : nullptr;
        };
        readout.beautySent = sentOf(readout.beauty);
        readout.ownSent = sentOf(readout.own);
        readout.alphaSent = m_sentAlphaSums.data();
    }
    // Held until the loops end: it keeps the box's canvas pointer valid and makes all bands see
    // the same text.
    SharedPtr<const StampCanvas::Snapshot> stamp;
    if (readout.stamped) {
        stamp = m_stamp.snapshot();
    }
    const StampBox box(stamp.get(), m_size.x);
    const FrameRows rows = FrameRows::of(r, (flags & READ_FLIP_ROWS) != 0);
    const bool withAlpha = (flags & READ_ALPHA) != 0;
    const PostProcess& post = *m_postProcess;
    const int width = r.width();
    const std::int64_t frameWidth = m_size.x;

    forEachBand(r.height(), (flags & READ_PARALLEL) != 0, [&](int firstRow, int endRow) {
        for (int x = 0; x < width; ++x) {
            const int fx = r.x0 + x;
            for (int row = firstRow; row < endRow; ++row) {
                const int fy = rows.frameRow(row);
                const std::int64_t i = std::int64_t(fy) * frameWidth + fx;
                Float4 v = readout.mapped ? post.mapColor(readout.raw(i)) : readout.raw(i);
                // Replaces the sample weight, which has no meaning to a reader of the bitmap.
                v.set(3, 1.f);
                if (box.holds(fx, fy)) {
                    v = compositeStamp(v, box.texel(fx, fy));
                }
                if (withAlpha) {
                    // Written after the stamp, so the alpha is the pixel's true coverage and not a
                    // blend with the text. Without buffers there is no weight to divide by, and it
                    // is 0.
                    v.set(3, readout.beauty != nullptr ? readout.alpha(i) : 0.f);
                }
                out(x, row) = v;
            }
        }
    });
    return out;
}

Bitmap<RgbBytes, 1> FrameBuffer::getDisplayBitmap(int element, int stepX, int stepY, int flags,
                                                  const PixelRect& region) {
    const PixelRect r = outputRegion(region);
    const int width = r.width();
    const int height = r.height();
    if (width <= 0 || height <= 0) {
        return Bitmap<RgbBytes, 1>();
    }
    const int sx = std::max(stepX, 1);
    const int sy = std::max(stepY, 1);
    // The step is capped at the width, so at least one column remains: width 10 with step 4 gives
    // 3 columns (0, 4 and 8), and step 50 gives 1. The last sampled column stays inside the
    // region.
    const int outWidth = int(std::ceil(float(width) / float(std::min(width, sx))));
    const int outHeight = int(std::ceil(float(height) / float(std::min(height, sy))));
    Bitmap<RgbBytes, 1> out(outWidth, outHeight);

    const Readout readout = makeReadout(element, flags);
    SharedPtr<const StampCanvas::Snapshot> stamp;
    if (readout.stamped) {
        stamp = m_stamp.snapshot();
    }
    const StampBox box(stamp.get(), m_size.x);
    const FrameRows rows{r.y0, outHeight, sy, (flags & READ_FLIP_ROWS) != 0};
    const FrameBufferDisplayLut& lut = m_postProcess->displayLut;
    // Display output maps through the table instead of mapColor; with an empty table the raw
    // values are shown.
    const bool useTable = readout.mapped && !lut.isEmpty();
    const std::int64_t frameWidth = m_size.x;

    forEachBand(outHeight, (flags & READ_PARALLEL) != 0, [&](int firstRow, int endRow) {
        for (int x = 0; x < outWidth; ++x) {
            const int fx = r.x0 + x * sx;
            for (int row = firstRow; row < endRow; ++row) {
                const int fy = rows.frameRow(row);
                const std::int64_t i = std::int64_t(fy) * frameWidth + fx;
                Float4 v = useTable ? lut.lookup(readout.raw(i)) : readout.raw(i);
                if (box.holds(fx, fy)) {
                    v = compositeStamp(v, box.texel(fx, fy));
                }
                // round(clamp(v, 0, 1) x 255); NaN lanes become 0.
                const Float4 scaled = min(max(v, Float4()), Float4(1.f)) * 255.f + Float4(0.5f);
                // The aligned store needs 16-byte alignment. The conversion truncates, so the 0.5
                // added above does the rounding: 0.5 becomes 127.5 + 0.5 = 128. The fourth lane is
                // dropped.
                alignas(16) std::int32_t bytes[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(bytes), _mm_cvttps_epi32(scaled.simd()));
                out(x, row) =
                    RgbBytes(std::uint8_t(bytes[0]), std::uint8_t(bytes[1]), std::uint8_t(bytes[2]));
            }
        }
    });
    return out;
}

// Returns the beauty at index 0, followed by the non-virtual elements in combined order. Positions
// are not element indices: if element 1 of 0, 1, 2 is virtual, copies[2] holds element 2.
Array<Bitmap<Float4, 1>> FrameBuffer::copyFrameBufferElements(int flags, const PixelRect& region) {
    std::vector<int> stored;
    const std::size_t total = m_elements.size() + m_sideElements.size();
    for (std::size_t e = 0; e < total; ++e) {
        const IRenderElement* element = combinedElement(m_elements, m_sideElements, int(e));
        if ((element->getFlags() & IRenderElement::FLAG_VIRTUAL) == 0) {
            stored.push_back(int(e));
        }
    }
    Array<Bitmap<Float4, 1>> copies;
    copies.reallocate(int(stored.size()) + 1, false);
    // Goes through getBitmap, so on a slave every copy is zero.
    copies[0] = getBitmap(ELEMENT_BEAUTY, flags, region);
    for (std::size_t k = 0; k < stored.size(); ++k) {
        copies[int(k) + 1] = getBitmap(stored[k], flags, region);
    }
    return copies;
}

} // namespace Velmix
