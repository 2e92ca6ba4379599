#pragma once
// The core's frame buffer: the one place where a render's samples accumulate. One accumulation
// buffer per stored render element (the beauty first), the per-pixel alpha sums, the splat
// buffer of the light-path engines, the colour mapping shared with the windows, the render stamp
// and the EXR format that saves and merges it.
//
// Every array is stored row after row, pixel (x, y) at y x width + x, row 0 the bottom row of
// the image, with 64-bit indices. Bitmaps handed out and taken in use the base library's layout
// (bitmap(x, r) for output row r); FrameRows below is the one place that maps output rows to
// frame rows.
//
// Thread rules: setup, clearRegion, clearSentRegion, setColorMapping, storeDenoised and the
// destructor run while no samples are added. addSample, addSplat and the EXR merge are lock-free
// and safe for any number of threads, also on the same pixel. Output operations (getSampleBitmap
// too) and the EXR writer read without locks beside them and give a snapshot (also beside
// clearRegion, clearSentRegion, storeDenoised and the splat scale, whose writes are atomic). setRenderStamp takes the stamp lock and may run beside
// the output operations, which read a snapshot of the stamp.

#include "base/common/Array.h"
#include "base/common/Prefetch.h"
#include "base/common/SharedPtr.h"
#include "base/common/Stack.h"
#include "base/common/String.h"
#include "base/geometry/Bitmap.h"
#include "core/api/IFrameBuffer.h"
#include "core/components/frameBuffer/FrameBufferElementBuffer.h"
#include "core/components/frameBuffer/FrameBufferPostProcess.h"
#include "core/components/frameBuffer/FrameBufferStampCanvas.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace Velmix {

class Stats;
class IRenderElement;
struct FrameSettings;

/// Maps the rows of an output bitmap to frame rows, the one place where the frame's bottom-up
/// rows meet the base library's bitmaps: output row r of count rows reads frame row
/// first + r x step, or with flipping (output row 0 at the top) first + (count - 1 - r) x step.
struct FrameRows {
    int first = 0;
    int count = 0;
    int step = 1;
    bool flip = false;

    /// Every row of a region, one output row per frame row.
    static FrameRows of(const PixelRect& region, bool flipRows) {
        return FrameRows{region.y0, region.height(), 1, flipRows};
    }

    int frameRow(int outputRow) const { return first + (flip ? count - 1 - outputRow : outputRow) * step; }
};

class FrameBuffer final : public IFrameBuffer, public Noncopyable {
public:
    using ElementBuffer = FrameBufferElementBuffer;
    using PostProcess = FrameBufferPostProcess;
    using StampCanvas = FrameBufferStampCanvas;

    /// Codes of bufferMap.
    enum BufferCode : std::int32_t {
        /// Read as the beauty.
        READ_BEAUTY = 0,
        /// The beauty, blended with the denoised image by the element's own amount.
        READ_VIRTUAL_BEAUTY = -2,
        /// The render-stamp canvas alone (not READ_STAMP: that name is the read flag).
        READ_STAMP_CANVAS = -3,
        /// The beauty's weight times the element's factor.
        READ_SAMPLING_FOCUS = -4,
    };

    /// An empty frame buffer (no size, no elements). stats: the core's statistics (the render
    /// stamp, the EXR attributes and the sampling-focus passes read it); may be null. drSlave:
    /// made while this process renders as a distributed-rendering node (getBitmap gives zeros).
    FrameBuffer(Stats* stats, bool drSlave);
    ~FrameBuffer() override;

    // IFrameBuffer
    /// Sets the frame buffer up for a render from the frame's record: the host's elements
    /// (shared), the side elements the record asks for (adaptivity and denoiser), the frame size
    /// and the buffers, the splat buffer of the light-path engines and the colour mapping.
    /// Accumulated pixels survive when the size and the number of element buffers stay the same.
    void setup(const FrameSettings& settings, const Array<SharedPtr<IRenderElement>>& elements);
    void clearRegion(const PixelRect& region, bool weightsOnly) override;
    void setRenderStamp(const String& text, bool enabled) override;
    Pixel getSize() const override { return m_size; }
    int getElementCount() const override { return int(m_elements.size()); }
    String getElementName(int element) const override;
    bool isElementColorMapped(int element) const override;
    Bitmap<Float4, 1> getBitmap(int element, int flags, const PixelRect& region) override;
    /// What this process sampled of the element, as getBitmap reads it: on a node whose frame
    /// runs adaptive sampling, the beauty, alpha and side elements of everything the node
    /// rendered in this frame, the samples that went out with its images included (a host's
    /// element, the light paths' splats: only since the last image); getBitmap gives a node
    /// zeros. Anywhere else getBitmap.
    Bitmap<Float4, 1> getSampleBitmap(int element, int flags, const PixelRect& region);
    /// On a node, after the region's samples went out with an image: keeps them for
    /// getSampleBitmap, then clears the region as clearRegion does (runs where clearRegion runs).
    void clearSentRegion(const PixelRect& region);
    Bitmap<RgbBytes, 1> getDisplayBitmap(int element, int stepX, int stepY, int flags,
                                         const PixelRect& region) override;
    bool setColorMapping(const ColorMappingParams& params) override;
    ColorMappingParams getColorMapping() const override;
    FrameBufferPostProcess* getPostProcess() override { return m_postProcess.get(); }
    bool saveExr(const FilePath& path, const ExrStats& stats, const PixelRect& region) override;
    Optional<ExrStats> loadExr(const FilePath& path) override;
    ExrAttributes getExrAttributes() const override;
    std::int64_t memoryUsage() const override;

    /// Folds one camera sample into the pixel: the beauty, every stored element whose value has
    /// a positive fourth lane in elementValues (indexed by element index; may be null) and the
    /// alpha sum (coverage x weight). A sample with a NaN or infinite beauty, weight or coverage,
    /// a weight that is not positive, or a pixel outside the frame is dropped whole; an element
    /// value that is not finite is dropped alone. Each drop is counted (rejectedSamples).
    void addSample(const Pixel& pixel, const Float4& beauty, float coverage, float weight,
                   const Float4* elementValues);
    /// Starts loading the pixel's accumulation entries (every buffer addSample writes) into the
    /// calling thread's cache, ahead of an addSample to it; nothing outside the frame.
    void prefetchPixel(const Pixel& pixel) const {
        if (!inFrame(pixel)) {
            return;
        }
        const std::int64_t i = indexOf(pixel);
        for (std::size_t b = 0; b < m_buffers.size(); ++b) {
            prefetchLine(&m_buffers[b].pixels[i]);
        }
        prefetchLine(&m_alphaSums[i]);
    }
    /// Adds a light-path contribution (R, G, B) to the splat buffer; ignored without one, outside
    /// the frame or when not finite.
    void addSplat(const Pixel& pixel, const Float4& value);
    /// Number of samples and element values dropped by addSample and addSplat.
    std::uint64_t rejectedSamples() const { return m_rejected.load(std::memory_order_relaxed); }

    /// The value of one element at one pixel (all four lanes: colour and weight), colour-mapped
    /// with flag 2, with the render stamp composited with flag 4 when it is enabled and the
    /// element is a colour one (always for the "RenderStamp" element). A pixel outside the frame
    /// gives 0.
    Float4 getPixelValue(const Pixel& pixel, int element, int flags);

    /// getBitmap of the beauty followed by every element of the combined list that is stored.
    Array<Bitmap<Float4, 1>> copyFrameBufferElements(int flags, const PixelRect& region);

    /// Merges an EXR image held in memory (a distributed-rendering dump) as loadExr does, but
    /// keeps the splat scale: the dump's coefficient goes to splatScale when given (0 when the
    /// dump has none), for the caller to count the dump's light paths with addMergedSplatPaths.
    Optional<ExrStats> accumulateFromExr(const Stack<std::uint8_t, HeapAllocator, int>& bytes,
                                         float* splatScale = nullptr);

    /// The host's elements followed by the side elements (references shared).
    Array<SharedPtr<IRenderElement>> getElements() const;
    /// Element index of the side element whose instance name is name, or 2147483647.
    int findSideElementIndex(const String& name) const;

    /// Copies a denoised image over the region (clipped to the frame) into the "Denoised" buffer
    /// and marks it valid: bitmap(x, r) is frame pixel (x0 + x, y0 + r). Does nothing without a
    /// "Denoised" buffer. Weights become 1.
    void storeDenoised(const Bitmap<Float4, 1>& image, const PixelRect& region);

    /// A snapshot for the frame-buffer window's history: a new frame buffer (velmixMalloc; the
    /// caller owns it) with the same statistics, slave flag, elements, size, buffer map, denoised
    /// state, stamp canvas, splats and every buffer's pixels, sharing this one's colour mapping.
    FrameBuffer* makeHistoryCopy() const;
    /// The same set-up as makeHistoryCopy without any pixels: every buffer is empty until
    /// allocateSnapshotBuffers (the frame-buffer window's snapshots load their pixels from files
    /// only while they are shown).
    FrameBuffer* makeSnapshotShell() const;
    /// Sizes every buffer (elements, alpha sums, splats) to the frame and zeroes it.
    void allocateSnapshotBuffers();
    /// Frees the pixels of every buffer; the set-up stays.
    void releaseSnapshotBuffers();
    /// Whether the buffers hold the frame's pixels.
    bool hasPixels() const;

    /// Buffers, for the adaptivity, the denoiser and the window's history copies.
    int elementBufferCount() const { return int(m_buffers.size()); }
    const ElementBuffer& elementBuffer(int i) const { return m_buffers[std::size_t(i)]; }
    /// bufferMap entry of element index e (>= 0): > 0 its own buffer, else a BufferCode.
    std::int32_t bufferCode(int element) const { return m_bufferMap[std::size_t(element) + 1]; }
    int denoisedBuffer() const { return m_denoisedBuffer; }
    bool isDenoisedValid() const { return m_denoisedValid.load(std::memory_order_relaxed); }
    void setDenoisedValid(bool valid) { m_denoisedValid.store(valid, std::memory_order_relaxed); }
    bool hasSplats() const { return m_hasSplats; }
    /// The frame's own splat scale: pixels of a pass over the light paths traced here.
    float splatScale() const { return m_splatScale.load(std::memory_order_relaxed); }
    void setSplatScale(float scale) { m_splatScale.store(scale, std::memory_order_relaxed); }
    /// Splats merged from other machines: adds their light paths, in passes (1 / their splat
    /// scale), to those the image's splats are divided among.
    void addMergedSplatPaths(float passes);
    /// The scale the image's splats are shown and saved with: pixels of a pass over the light
    /// paths of this frame and of the merged splats together; 0 when there are none.
    float imageSplatScale() const;
    float alphaSum(const Pixel& pixel) const;
    Float4 splat(const Pixel& pixel) const;
    /// The current stamp canvas (may be empty).
    SharedPtr<const StampCanvas::Snapshot> stampSnapshot() const { return m_stamp.snapshot(); }
    /// The stamp text of the last setRenderStamp with its "%" codes (empty before any).
    String stampFormat() const;

    /// base when it is not in names; otherwise base + "-" + k for the smallest k = 0, 1, ... whose
    /// result is not in names. names is not changed.
    static String makeUniqueName(const String& base, const std::unordered_set<String>& names);

private:
    friend class FrameBufferExr;

    struct Readout;

    /// How an element is read for the flags.
    Readout makeReadout(int element, int flags) const;
    /// getBitmap without the node's zeros; withSent adds the samples clearSentRegion kept.
    Bitmap<Float4, 1> readBitmap(int element, int flags, const PixelRect& region, bool withSent);
    /// Whether buffer b keeps its sent samples.
    bool keepsSentOf(std::size_t b) const;
    /// Sizes the sent samples' arrays for a node with adaptive sampling (zeroed with reset or
    /// when the buffers differ), frees them elsewhere.
    void setupSent(bool adaptivity, bool reset);
    /// Zeroes the sent samples of the region (clipped to the frame).
    void clearSent(const PixelRect& r);
    /// clearRegion of the live buffers alone (the region clipped to the frame).
    void clearLive(const PixelRect& r, bool weightsOnly);
    /// The region clipped to the frame (an empty one where it lies outside).
    PixelRect clippedToFrame(const PixelRect& region) const;
    /// Calls f with the per-pixel index of every pixel of r (clipped to the frame), row by row.
    template <typename F>
    void forEachIndex(const PixelRect& r, F&& f) const {
        for (int y = r.y0; y < r.y1; ++y) {
            const std::int64_t row = std::int64_t(y) * m_size.x;
            for (int x = r.x0; x < r.x1; ++x) {
                f(row + x);
            }
        }
    }
    /// Pixel region of an output: zero area gives the whole frame; clipped to the frame.
    PixelRect outputRegion(const PixelRect& region) const;
    /// Whether the pixel lies inside the frame.
    bool inFrame(const Pixel& pixel) const {
        return unsigned(pixel.x) < unsigned(m_size.x) && unsigned(pixel.y) < unsigned(m_size.y);
    }
    /// The index of a pixel of the frame in the per-pixel arrays.
    std::int64_t indexOf(const Pixel& pixel) const { return std::int64_t(pixel.y) * m_size.x + pixel.x; }
    /// Whether an element of the buffer map shows the stamp (a "RenderStamp" element).
    bool elementReadsStamp() const;
    /// The bufferMap code of an element index (-1 and -2 included).
    std::int32_t codeOf(int element) const;
    /// Whether flag 2 colour-maps this element.
    bool elementColorMapped(int element) const;
    /// The blend amount of a beauty read (the element's own for VirtualBeauty).
    float blendFor(int element) const;
    float samplingFocusFactor(int element) const;

    std::vector<SharedPtr<IRenderElement>> m_elements;
    std::vector<SharedPtr<IRenderElement>> m_sideElements;
    Pixel m_size;
    SharedPtr<PostProcess> m_postProcess;
    Stats* m_stats;
    bool m_drSlave;
    std::vector<std::int32_t> m_bufferMap{0};
    std::vector<ElementBuffer> m_buffers;
    std::int32_t m_denoisedBuffer = -1;
    std::atomic<bool> m_denoisedValid{false};
    Array<float, LargeAllocator, std::int64_t> m_alphaSums;
    /// A node's samples that went out with its images (clearSentRegion), per buffer in the
    /// buffers' layout: only the beauty's and the side elements' (what the adaptivity reads), and
    /// only on a node whose frame runs adaptive sampling (empty arrays otherwise).
    std::vector<Array<Float4, LargeAllocator, std::int64_t>> m_sentPixels;
    Array<float, LargeAllocator, std::int64_t> m_sentAlphaSums;
    bool m_keepsSent = false;
    Array<Float4, HeapAllocator, std::int64_t> m_splats;
    std::atomic<float> m_splatScale{0.f};
    /// Light paths of the merged splats, in passes (added by the distributed-rendering threads).
    std::atomic<float> m_mergedSplatPaths{0.f};
    bool m_hasSplats = false;
    /// Drawn on demand, also by the const makeSnapshotShell: the canvas has locks of its own.
    mutable StampCanvas m_stamp;
    mutable std::mutex m_stampFormatLock;
    String m_stampFormat;
    std::atomic<std::uint64_t> m_rejected{0};
};

/// Element index of the frame buffer's side element with that instance name, or 2147483647.
inline int findRenderElementIndex(const FrameBuffer& frameBuffer, const String& name) {
    return frameBuffer.findSideElementIndex(name);
}

} // namespace Velmix
