#pragma once
// The render stamp of a frame buffer: the font renderer, the last expanded stamp text and its
// rasterised canvas (coverage 1 under the letters, 0 in the band around them; row 0 the top
// row), anchored at the bottom-right corner of the frame.
//
// Thread rules: replace runs under the stamp lock, so two threads never rebuild the canvas at
// once. The canvas is immutable once made and handed out as a shared snapshot: a reader keeps the
// snapshot it took while a new stamp replaces it, so no reader ever sees a canvas being freed.
// Rasterising happens outside the short lock that guards the current snapshot, so readers never
// wait for a stamp being drawn. A stamp that nothing shows keeps its text only (an empty canvas)
// until draw() is asked for: the font is then loaded and the text rasterised.

#include "base/common/SharedPtr.h"
#include "base/common/String.h"
#include "base/widgets/FontRendererExperimental.h"
#include "core/components/frameBuffer/FloatImage.h"

#include <mutex>

namespace Velmix {

class FrameBufferStampCanvas : public Noncopyable {
public:
    /// One rasterised stamp: the canvas and the text it shows.
    struct Snapshot {
        FloatImage coverage;
        String text;
        /// False for the text alone (replaceText), whose canvas is empty.
        bool drawn = true;
    };

    /// Renderer of size 10, weight normal, white text at opacity 1, black background at opacity 0.
    FrameBufferStampCanvas();

    /// Sets the renderer's font (under the stamp lock).
    void setFont(int size, FontWeight weight, FontAntialiasing antialiasing);
    /// Rasterises the expanded text into a new canvas and makes it the current one (under the
    /// stamp lock): black background at opacity 1, margins (8, 2), aligned to the bottom-right.
    void replace(const String& expandedText);
    /// Makes the text alone the current snapshot (under the stamp lock): nothing is rasterised.
    void replaceText(const String& expandedText);
    /// Rasterises the current text when the current snapshot holds the text alone (under the
    /// stamp lock); nothing otherwise.
    void draw();
    /// The current canvas and text; empty before the first replace.
    SharedPtr<const Snapshot> snapshot() const;
    /// Replaces the current snapshot (history copies share it).
    void adopt(const SharedPtr<const Snapshot>& snapshot);

private:
    /// replace with the stamp lock held.
    void replaceLocked(const String& expandedText);
    /// Makes the snapshot the current one; the previous one is released outside the lock.
    void publish(const SharedPtr<const Snapshot>& next);

    /// The render-stamp lock: serialises the renderer's use.
    std::mutex m_lock;
    Experimental::FontRenderer m_renderer;
    /// Guards only the exchange and copy of m_current.
    mutable std::mutex m_snapshotLock;
    SharedPtr<const Snapshot> m_current;
};

} // namespace Velmix
