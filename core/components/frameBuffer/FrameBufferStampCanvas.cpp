#include "core/components/frameBuffer/FrameBufferStampCanvas.h"

#include "core/components/frameBuffer/RenderStampText.h"

namespace Velmix {

FrameBufferStampCanvas::FrameBufferStampCanvas()
    : m_renderer(10, FontWeight::NORMAL, Rgb(1.f, 1.f, 1.f, 1.f), Rgb(0.f, 0.f, 0.f, 0.f)) {}

void FrameBufferStampCanvas::setFont(int size, FontWeight weight, FontAntialiasing antialiasing) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_renderer.setFont(size, weight, antialiasing);
}

void FrameBufferStampCanvas::replace(const String& expandedText) {
    std::lock_guard<std::mutex> guard(m_lock);
    replaceLocked(expandedText);
}

void FrameBufferStampCanvas::replaceText(const String& expandedText) {
    std::lock_guard<std::mutex> guard(m_lock);
    SharedPtr<Snapshot> next = makeShared<Snapshot>();
    next->text = expandedText;
    next->drawn = false;
    publish(next);
}

void FrameBufferStampCanvas::draw() {
    std::lock_guard<std::mutex> guard(m_lock);
    const SharedPtr<const Snapshot> current = snapshot();
    if (current && !current->drawn) {
        replaceLocked(current->text);
    }
}

void FrameBufferStampCanvas::replaceLocked(const String& expandedText) {
    SharedPtr<Snapshot> next = makeShared<Snapshot>();
    next->text = expandedText;
    m_renderer.setBackgroundColor(Rgb(0.f, 0.f, 0.f), 1.f);
    RenderStampText::rasterize(m_renderer, next->coverage, expandedText, Pixel(0, 0), Pixel(8, 2),
                               RenderStampText::FULL_WIDTH | RenderStampText::FULL_HEIGHT |
                                   RenderStampText::FROM_FIRST_ROW | RenderStampText::RESIZE,
                               TextAlign2(2, 2));
    publish(next);
}

void FrameBufferStampCanvas::publish(const SharedPtr<const Snapshot>& next) {
    SharedPtr<const Snapshot> previous;
    {
        std::lock_guard<std::mutex> swap(m_snapshotLock);
        previous = m_current;
        m_current = next;
    }
    // The previous canvas is released here, outside the snapshot lock; readers holding it keep
    // it alive.
}

SharedPtr<const FrameBufferStampCanvas::Snapshot> FrameBufferStampCanvas::snapshot() const {
    std::lock_guard<std::mutex> guard(m_snapshotLock);
    return m_current;
}

void FrameBufferStampCanvas::adopt(const SharedPtr<const Snapshot>& snapshot) {
    SharedPtr<const Snapshot> previous;
    std::lock_guard<std::mutex> guard(m_snapshotLock);
    previous = m_current;
    m_current = snapshot;
}

} // namespace Velmix
