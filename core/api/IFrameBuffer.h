#pragma once
// The frame buffer a host hands to a render session: the target of all samples, with one buffer
// per stored render element, colour-mapped readout, the render stamp and its EXR format. Made and
// destroyed through the core (ICore::createFrameBuffer, ICore::destroyFrameBuffer).
//
// The core shapes it for each frame from the frame's settings (ICore::setupFrame): the host's
// render elements, the side elements, the size and the colour mapping.
//
// Elements are named by index: 0 to n - 1 the host's elements in the order given, n and above
// the side elements the frame buffer adds itself; ELEMENT_BEAUTY (-1) and ELEMENT_ALPHA (-2) are
// accepted everywhere.
//
// Thread rules: the set-up, clearRegion, setColorMapping and the destructor run while no samples are
// added and no output operation runs. The output operations read without locks while render
// workers add samples and give a snapshot. setRenderStamp may run beside the output operations.

#include "base/common/Array.h"
#include "base/common/Memory.h"
#include "base/common/Optional.h"
#include "base/common/SharedPtr.h"
#include "base/common/String.h"
#include "base/geometry/Bitmap.h"
#include "base/geometry/Float4.h"
#include "base/geometry/Pixel.h"
#include "base/geometry/RgbBytes.h"
#include "base/image/ExrAttributes.h"
#include "core/api/PixelRect.h"

#include <cstdint>

namespace Velmix {

class FilePath;
class FrameBufferPostProcess;
class IRenderElement;
struct ColorMappingParams;

class IFrameBuffer : public Polymorphic {
public:
    /// Statistics that travel in the frame buffer's EXR files (distributed-rendering dumps).
    struct ExrStats {
        std::uint64_t rays = 0;
        std::uint64_t samples = 0;
        std::uint64_t passes = 0;
        /// Milliseconds of the rendering stage.
        std::int32_t renderTime = 0;
        /// Set only by the EXR reader: the file lacked the channel attribute of at least one of
        /// the frame buffer's element buffers.
        bool missingElements = false;

        /// "rays samples passes renderTime" in decimal, one space between, nothing else.
        String toString() const;
        /// Reads up to four white-space separated numbers; reading stops at the first field that
        /// does not parse, and it and the rest stay 0. missingElements is false.
        static ExrStats fromString(const String& text);
        /// The strict form for text from other machines: exactly the four fields toString
        /// writes (optional surrounding white space), each in range; anything else is empty.
        static Optional<ExrStats> parse(const String& text);

        friend bool operator==(const ExrStats&, const ExrStats&) = default;
    };

    static constexpr int ELEMENT_BEAUTY = -1;
    static constexpr int ELEMENT_ALPHA = -2;

    /// Readout flags of getBitmap and getDisplayBitmap.
    enum ReadFlags : int {
        /// Run the output loop on the base library's high-priority pool.
        READ_PARALLEL = 1,
        /// Colour-map the elements that are colour-mapped.
        READ_COLOR_MAPPED = 2,
        /// Composite the render stamp when it is enabled, into the beauty and the colour-mapped
        /// elements only: data elements (depth, normals, ids, masks, alpha ...) never carry it.
        READ_STAMP = 4,
        /// Put the alpha value into the fourth channel (float bitmaps).
        READ_ALPHA = 8,
        /// Output row 0 is the top row of the region (otherwise its bottom row).
        READ_FLIP_ROWS = 16,
        /// Blend the beauty with the denoised image when one is valid.
        READ_DENOISED = 32,
    };

    /// Restarts a rectangle (clipped to the frame): with weightsOnly only the weights are zeroed
    /// and the colours stay visible until the next sample; the alpha sums are always zeroed.
    virtual void clearRegion(const PixelRect& region, bool weightsOnly) = 0;
    /// Expands the text's "%" codes, rasterises it into the stamp canvas and switches the stamp
    /// in outputs on or off. A stamp that is off and that no element shows may keep its text
    /// only until something can show it.
    virtual void setRenderStamp(const String& text, bool enabled) = 0;
    virtual Pixel getSize() const = 0;
    /// The number of host elements.
    virtual int getElementCount() const = 0;
    /// "Alpha" for -2, "BEAUTY" for -1, else the host element's instance name.
    virtual String getElementName(int element) const = 0;
    /// False for -2, true for -1, else the host element's answer.
    virtual bool isElementColorMapped(int element) const = 0;
    /// The element over the region (zero area: the whole frame; clipped to the frame) as float
    /// RGBA. Output row r is held at bitmap row r of the base library's layout (bitmap(x, r)).
    virtual Bitmap<Float4, 1> getBitmap(int element, int flags, const PixelRect& region) = 0;
    /// 8-bit RGB for windows, point-sampled every stepX-th column and stepY-th row.
    virtual Bitmap<RgbBytes, 1> getDisplayBitmap(int element, int stepX, int stepY, int flags,
                                                 const PixelRect& region) = 0;
    /// True when the display changes.
    virtual bool setColorMapping(const ColorMappingParams& params) = 0;
    /// The parameters last given to setColorMapping.
    virtual ColorMappingParams getColorMapping() const = 0;
    /// The colour-mapping record shared with the windows; the frame buffer keeps ownership.
    virtual FrameBufferPostProcess* getPostProcess() = 0;
    /// Writes the region (x1 = y1 = 0: up to the frame's end) as an EXR file; the path's "%"
    /// codes are expanded for a file name. False when the EXR library fails.
    virtual bool saveExr(const FilePath& path, const ExrStats& stats, const PixelRect& region) = 0;
    /// Merges an EXR file written by saveExr into the accumulated samples; empty when it cannot
    /// be read or does not fit this frame buffer (which is then unchanged).
    virtual Optional<ExrStats> loadExr(const FilePath& path) = 0;
    /// What an EXR image of this frame says about its render, as saveExr writes it: the render
    /// stamp's text, the colour mapping and the statistics at this moment.
    virtual ExrAttributes getExrAttributes() const = 0;
    /// Bytes held by the buffers.
    virtual std::int64_t memoryUsage() const = 0;
};

} // namespace Velmix
