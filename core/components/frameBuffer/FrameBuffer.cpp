#include "core/components/frameBuffer/FrameBuffer.h"

#include "core/api/IRenderElement.h"
#include "core/api/RenderElementData.h"
#include "core/common/ColorMapping.h"
#include "core/common/Stats.h"
#include "core/structs/FrameSettings.h"
#include "core/components/renderElements/RenderElementFactory.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace Velmix {

namespace {

constexpr int ENGINE_LIGHT_TRACER = 1;
constexpr int ENGINE_VCM = 3;
constexpr int VCM_MODE_LIGHT_TRACING = 1;
constexpr int VCM_MODE_BDPT = 4;
constexpr int VCM_MODE_VCM = 5;

constexpr int NOT_FOUND = 2147483647;

/// Lanes 0 to 2 are finite (x - x is 0 exactly for finite x; NaN for NaN and infinities).
bool finite3(const Float4& v) {
    return (signMask(equal(v - v, Float4())) & 7) == 7;
}

bool isVirtual(const IRenderElement& element) {
    return (element.getFlags() & IRenderElement::FLAG_VIRTUAL) != 0;
}

/// Resizes a per-pixel array to the frame: reallocated and zeroed only when the size changed.
template <typename T, typename Allocator>
void resizeToFrame(Array<T, Allocator, std::int64_t>& array, const Pixel& size, bool sizeChanged) {
    const std::int64_t count = std::int64_t(size.x) * std::int64_t(size.y);
    if (sizeChanged || array.size() != count) {
        array.reallocate(count, false);
        array.fill(T());
    }
}

} // namespace

FrameBuffer::FrameBuffer(Stats* stats, bool drSlave)
    : m_postProcess(makeShared<PostProcess>()), m_stats(stats), m_drSlave(drSlave) {}

FrameBuffer::~FrameBuffer() = default;

void FrameBuffer::setup(const FrameSettings& settings, const Array<SharedPtr<IRenderElement>>& elements) {
    m_elements.assign(elements.begin(), elements.end());
    m_sideElements.clear();

    const bool adaptivity = settings.adaptivity.enable;
    const int filterType = settings.denoise.filterType;
    // Side elements are named after their types: the adaptivity finds them by name.
    const auto addSide = [this](RenderElementData& data) {
        m_sideElements.push_back(RenderElementFactory::create(data));
    };
    if (adaptivity || filterType != 0) {
        const float clamp = settings.shading.fbSampleClamp;
        const float sampleClamp = clamp >= 1e-6f
                                      ? clamp / ColorMapping(settings.colorMap).meanScale
                                      : std::numeric_limits<float>::infinity();
        RenderElementData sqrBeauty(u"SqrBeauty", u"SqrBeauty");
        sqrBeauty.sampleClamp = sampleClamp;
        addSide(sqrBeauty);
        RenderElementData focus(u"SamplingFocus", u"SamplingFocus");
        focus.sampleClamp = sampleClamp;
        focus.perPass = false;
        addSide(focus);
    }
    if (filterType == 2) {
        for (const char16_t* type : {u"VisibleDiffuse", u"SqrVisibleDiffuse", u"VisibleNormals",
                                     u"SqrVisibleNormals", u"Hybrid", u"SqrHybrid"}) {
            RenderElementData data(type, type);
            addSide(data);
        }
    }
    if (filterType != 0) {
        RenderElementData denoised(u"Denoised", u"Denoised");
        addSide(denoised);
    }

    m_denoisedBuffer = -1;
    setDenoisedValid(false);

    const Pixel size = settings.image.resolution();
    const bool sizeChanged = !(size == m_size);
    m_size = size;

    // The beauty, every stored element and every "Denoised" element (a host may add its own).
    const std::vector<SharedPtr<IRenderElement>> combined = [this] {
        std::vector<SharedPtr<IRenderElement>> all(m_elements);
        all.insert(all.end(), m_sideElements.begin(), m_sideElements.end());
        return all;
    }();
    std::size_t bufferCount = 1;
    for (const SharedPtr<IRenderElement>& element : combined) {
        if (!isVirtual(*element) || element->getClassName() == String(u"Denoised")) {
            ++bufferCount;
        }
    }
    const bool buffersChanged = bufferCount != m_buffers.size();
    if (buffersChanged) {
        m_buffers.clear();
        m_buffers.resize(bufferCount);
    }
    m_buffers[0].setup(u"BEAUTY", m_size, ElementBuffer::BEAUTY_INDEX);
    resizeToFrame(m_alphaSums, m_size, sizeChanged);

    m_bufferMap.assign(combined.size() + 1, READ_BEAUTY);
    int next = 1;
    for (std::size_t e = 0; e < combined.size(); ++e) {
        const IRenderElement& element = *combined[e];
        std::int32_t code = READ_BEAUTY;
        if (!isVirtual(element) || element.getClassName() == String(u"Denoised")) {
            code = next++;
            m_buffers[std::size_t(code)].setup(element.getChannelName(), m_size, std::int32_t(e));
            if (isVirtual(element)) {
                m_denoisedBuffer = code;
            }
        } else if (element.getClassName() == String(u"VirtualBeauty")) {
            code = READ_VIRTUAL_BEAUTY;
        } else if (element.getClassName() == String(u"SamplingFocus")) {
            code = READ_SAMPLING_FOCUS;
        } else if (element.getClassName() == String(u"RenderStamp")) {
            code = READ_STAMP_CANVAS;
        }
        m_bufferMap[e + 1] = code;
    }
    setupSent(adaptivity, sizeChanged || buffersChanged);

    m_postProcess->stampEnabled.store(false);
    m_stamp.setFont(8, FontWeight::NORMAL, FontAntialiasing::NONE);
    if (elementReadsStamp()) {
        m_stamp.draw();
    }

    const int engine = settings.shading.renderEngine;
    const int vcmMode = settings.gi.vcmMode;
    const bool lightPaths = engine == ENGINE_LIGHT_TRACER ||
                            (engine == ENGINE_VCM && (vcmMode == VCM_MODE_LIGHT_TRACING ||
                                                      vcmMode == VCM_MODE_BDPT || vcmMode == VCM_MODE_VCM));
    if (lightPaths) {
        resizeToFrame(m_splats, m_size, sizeChanged);
        m_hasSplats = true;
    } else {
        m_splats.clear();
        m_hasSplats = false;
    }

    // An impossible power makes the next call rebuild the display table.
    m_postProcess->mapping.invGamma = -1.f;
    setColorMapping(settings.colorMap);
}

bool FrameBuffer::keepsSentOf(std::size_t b) const {
    const std::int32_t element = m_buffers[b].elementIndex;
    return element == ElementBuffer::BEAUTY_INDEX || (element >= 0 && std::size_t(element) >= m_elements.size());
}

void FrameBuffer::clearSent(const PixelRect& r) {
    for (auto& sent : m_sentPixels) {
        if (sent.size() > 0) {
            forEachIndex(r, [&](std::int64_t i) { ElementBuffer::storeRelaxed(sent[i], Float4()); });
        }
    }
    if (m_sentAlphaSums.size() > 0) {
        forEachIndex(r, [&](std::int64_t i) {
            std::atomic_ref<float>(m_sentAlphaSums[i]).store(0.f, std::memory_order_relaxed);
        });
    }
}

void FrameBuffer::setupSent(bool adaptivity, bool reset) {
    // Allocated here, before any pass: the node's image sending and its adaptivity read and
    // write the arrays from two threads.
    m_keepsSent = m_drSlave && adaptivity;
    if (!m_keepsSent) {
        m_sentPixels.clear();
        m_sentAlphaSums.clear();
        return;
    }
    // The sent samples go with the live ones they were taken from.
    if (!reset && m_sentPixels.size() == m_buffers.size()) {
        return;
    }
    m_sentPixels.clear();
    m_sentPixels.resize(m_buffers.size());
    for (std::size_t b = 0; b < m_buffers.size(); ++b) {
        if (keepsSentOf(b)) {
            resizeToFrame(m_sentPixels[b], m_size, true);
        }
    }
    resizeToFrame(m_sentAlphaSums, m_size, true);
}

void FrameBuffer::clearSentRegion(const PixelRect& region) {
    const PixelRect r = clippedToFrame(region);
    if (m_keepsSent) {
        for (std::size_t b = 0; b < m_buffers.size(); ++b) {
            auto& sent = m_sentPixels[b];
            if (sent.size() > 0) {
                const ElementBuffer& live = m_buffers[b];
                forEachIndex(r, [&](std::int64_t i) {
                    const Float4 kept = ElementBuffer::loadRelaxed(sent[i]);
                    ElementBuffer::storeRelaxed(sent[i], ElementBuffer::mergedValue(kept, live.load(i)));
                });
            }
        }
        forEachIndex(r, [&](std::int64_t i) {
            std::atomic_ref<float> sum(m_sentAlphaSums[i]);
            const float live = std::atomic_ref<float>(m_alphaSums[i]).load(std::memory_order_relaxed);
            sum.store(sum.load(std::memory_order_relaxed) + live, std::memory_order_relaxed);
        });
    }
    clearLive(r, false);
}

void FrameBuffer::clearRegion(const PixelRect& region, bool weightsOnly) {
    const PixelRect r = clippedToFrame(region);
    clearSent(r);
    clearLive(r, weightsOnly);
}

PixelRect FrameBuffer::clippedToFrame(const PixelRect& region) const {
    return PixelRect(std::clamp(region.x0, 0, m_size.x), std::clamp(region.y0, 0, m_size.y),
                     std::clamp(region.x1, 0, m_size.x), std::clamp(region.y1, 0, m_size.y));
}

void FrameBuffer::clearLive(const PixelRect& r, bool weightsOnly) {
    if (r.x1 <= r.x0 || r.y1 <= r.y0) {
        setDenoisedValid(false);
        if (m_hasSplats) {
            setSplatScale(0.f);
            m_mergedSplatPaths.store(0.f, std::memory_order_relaxed);
        }
        return;
    }
    for (ElementBuffer& buffer : m_buffers) {
        buffer.clearRegion(r, weightsOnly);
    }
    setDenoisedValid(false);
    for (int y = r.y0; y < r.y1; ++y) {
        const std::int64_t row = std::int64_t(y) * m_size.x;
        for (int x = r.x0; x < r.x1; ++x) {
            std::atomic_ref<float>(m_alphaSums[row + x]).store(0.f, std::memory_order_relaxed);
            if (m_hasSplats) {
                ElementBuffer::storeRelaxed(m_splats[row + x], Float4());
            }
        }
    }
    if (m_hasSplats) {
        setSplatScale(0.f);
        m_mergedSplatPaths.store(0.f, std::memory_order_relaxed);
    }
}

void FrameBuffer::addMergedSplatPaths(float passes) {
    float seen = m_mergedSplatPaths.load(std::memory_order_relaxed);
    while (!m_mergedSplatPaths.compare_exchange_weak(seen, seen + passes, std::memory_order_relaxed)) {
    }
}

float FrameBuffer::imageSplatScale() const {
    const float merged = m_mergedSplatPaths.load(std::memory_order_relaxed);
    const float scale = splatScale();
    if (!(merged > 0.f)) {
        return scale;
    }
    // Passes of paths: this frame's (1 / its scale) and the merged ones'.
    const float own = scale > 0.f ? 1.f / scale : 0.f;
    return 1.f / (own + merged);
}

bool FrameBuffer::elementReadsStamp() const {
    return std::find(m_bufferMap.begin(), m_bufferMap.end(), READ_STAMP_CANVAS) != m_bufferMap.end();
}

void FrameBuffer::setRenderStamp(const String& text, bool enabled) {
    {
        std::lock_guard<std::mutex> lock(m_stampFormatLock);
        m_stampFormat = text;
    }
    const String expanded = m_stats != nullptr ? m_stats->formatRenderStamp(text, false) : text;
    // A stamp that is off and that no element reads keeps its text only (reports and headers
    // name it); the canvas is drawn once something can show it.
    if (enabled || elementReadsStamp()) {
        m_stamp.replace(expanded);
    } else {
        m_stamp.replaceText(expanded);
    }
    m_postProcess->stampEnabled.store(enabled);
}

String FrameBuffer::stampFormat() const {
    std::lock_guard<std::mutex> lock(m_stampFormatLock);
    return m_stampFormat;
}

String FrameBuffer::getElementName(int element) const {
    if (element == ELEMENT_ALPHA) {
        return String(u"Alpha");
    }
    if (element == ELEMENT_BEAUTY) {
        return String(u"BEAUTY");
    }
    if (element < 0 || element >= getElementCount()) {
        return String();
    }
    return m_elements[std::size_t(element)]->getInstanceName();
}

bool FrameBuffer::isElementColorMapped(int element) const {
    if (element == ELEMENT_ALPHA) {
        return false;
    }
    if (element == ELEMENT_BEAUTY) {
        return true;
    }
    if (element < 0 || element >= getElementCount()) {
        return false;
    }
    return m_elements[std::size_t(element)]->isColorMapped();
}

std::int64_t FrameBuffer::memoryUsage() const {
    const std::int64_t frame = std::int64_t(m_size.x) * m_size.y;
    const SharedPtr<const StampCanvas::Snapshot> stamp = m_stamp.snapshot();
    const std::int64_t canvas = stamp ? std::int64_t(stamp->coverage.width) * stamp->coverage.height : 0;
    const std::int64_t splats = m_hasSplats ? frame : 0;
    std::int64_t sent = 4 * m_sentAlphaSums.size();
    for (const auto& pixels : m_sentPixels) {
        sent += 16 * pixels.size();
    }
    return (16 * frame + 72) * std::int64_t(m_buffers.size()) + 4 * (canvas + frame) + 16 * splats + sent + 400;
}

void FrameBuffer::addSample(const Pixel& pixel, const Float4& beauty, float coverage, float weight,
                            const Float4* elementValues) {
    // Pixels outside the frame, non-finite values and non-positive weights would corrupt the
    // running means for good: such samples are counted and dropped.
    if (!inFrame(pixel) || !finite3(beauty) || !(weight > 0.f && weight <= std::numeric_limits<float>::max()) ||
        !std::isfinite(coverage)) {
        m_rejected.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const std::int64_t i = indexOf(pixel);
    m_buffers[0].accumulate(i, beauty, weight);
    if (elementValues != nullptr) {
        for (std::size_t b = 1; b < m_buffers.size(); ++b) {
            ElementBuffer& buffer = m_buffers[b];
            const Float4& value = elementValues[buffer.elementIndex];
            if (value[3] > 0.f) {
                if (finite3(value)) {
                    buffer.accumulate(i, value, weight);
                } else {
                    m_rejected.fetch_add(1, std::memory_order_relaxed);
                }
            }
        }
    }
    std::atomic_ref<float>(m_alphaSums[i]).fetch_add(coverage * weight, std::memory_order_relaxed);
}

void FrameBuffer::addSplat(const Pixel& pixel, const Float4& value) {
    if (!m_hasSplats) {
        return;
    }
    if (!inFrame(pixel) || !finite3(value)) {
        m_rejected.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    float* lanes = reinterpret_cast<float*>(&m_splats[indexOf(pixel)]);
    for (int c = 0; c < 3; ++c) {
        std::atomic_ref<float>(lanes[c]).fetch_add(value[c], std::memory_order_relaxed);
    }
}

float FrameBuffer::alphaSum(const Pixel& pixel) const {
    float& sum = const_cast<float&>(m_alphaSums[indexOf(pixel)]);
    return std::atomic_ref<float>(sum).load(std::memory_order_relaxed);
}

Float4 FrameBuffer::splat(const Pixel& pixel) const {
    return m_hasSplats ? ElementBuffer::loadRelaxed(m_splats[indexOf(pixel)]) : Float4();
}

Array<SharedPtr<IRenderElement>> FrameBuffer::getElements() const {
    Array<SharedPtr<IRenderElement>> all;
    all.reallocate(int(m_elements.size() + m_sideElements.size()), false);
    int k = 0;
    for (const SharedPtr<IRenderElement>& e : m_elements) {
        all[k++] = e;
    }
    for (const SharedPtr<IRenderElement>& e : m_sideElements) {
        all[k++] = e;
    }
    return all;
}

int FrameBuffer::findSideElementIndex(const String& name) const {
    for (std::size_t i = 0; i < m_sideElements.size(); ++i) {
        if (m_sideElements[i]->getInstanceName() == name) {
            return int(m_elements.size() + i);
        }
    }
    return NOT_FOUND;
}

void FrameBuffer::storeDenoised(const Bitmap<Float4, 1>& image, const PixelRect& region) {
    if (m_denoisedBuffer < 0) {
        return;
    }
    ElementBuffer& buffer = m_buffers[std::size_t(m_denoisedBuffer)];
    const PixelRect r = outputRegion(region);
    const FrameRows rows = FrameRows::of(r, false);
    const int width = std::min(r.width(), image.getWidth());
    const int height = std::min(r.height(), image.getHeight());
    for (int row = 0; row < height; ++row) {
        const int y = rows.frameRow(row);
        for (int x = 0; x < width; ++x) {
            Float4 value = image(x, row) & xyzMask();
            value.set(3, 1.f);
            buffer.store(buffer.indexOf(r.x0 + x, y), value);
        }
    }
    setDenoisedValid(true);
}

FrameBuffer* FrameBuffer::makeSnapshotShell() const {
    FrameBuffer* copy = new FrameBuffer(m_stats, m_drSlave);
    try {
        copy->m_elements = m_elements;
        copy->m_sideElements = m_sideElements;
        copy->m_size = m_size;
        copy->m_postProcess = m_postProcess;
        copy->m_bufferMap = m_bufferMap;
        copy->m_denoisedBuffer = m_denoisedBuffer;
        copy->setDenoisedValid(isDenoisedValid());
        // The copy shows the stamp whenever the shared post-processing turns it on.
        m_stamp.draw();
        copy->m_stamp.adopt(m_stamp.snapshot());
        copy->m_hasSplats = m_hasSplats;
        copy->setSplatScale(imageSplatScale());
        copy->m_buffers.resize(m_buffers.size());
        for (std::size_t b = 0; b < m_buffers.size(); ++b) {
            const ElementBuffer& from = m_buffers[b];
            ElementBuffer& to = copy->m_buffers[b];
            to.elementIndex = from.elementIndex;
            to.name = from.name;
        }
    } catch (...) {
        delete copy;
        throw;
    }
    return copy;
}

FrameBuffer* FrameBuffer::makeHistoryCopy() const {
    FrameBuffer* copy = makeSnapshotShell();
    try {
        for (std::size_t b = 0; b < m_buffers.size(); ++b) {
            const ElementBuffer& from = m_buffers[b];
            ElementBuffer& to = copy->m_buffers[b];
            to.width = from.width;
            to.height = from.height;
            to.pixels.reallocate(from.pixels.size(), false);
            for (std::int64_t i = 0; i < from.pixels.size(); ++i) {
                to.pixels[i] = from.load(i);
            }
        }
        copy->m_alphaSums.reallocate(m_alphaSums.size(), false);
        for (std::int64_t i = 0; i < m_alphaSums.size(); ++i) {
            copy->m_alphaSums[i] =
                std::atomic_ref<float>(const_cast<float&>(m_alphaSums[i])).load(std::memory_order_relaxed);
        }
        copy->m_splats.reallocate(m_splats.size(), false);
        for (std::int64_t i = 0; i < m_splats.size(); ++i) {
            copy->m_splats[i] = ElementBuffer::loadRelaxed(m_splats[i]);
        }
    } catch (...) {
        delete copy;
        throw;
    }
    return copy;
}

void FrameBuffer::allocateSnapshotBuffers() {
    const std::int64_t count = std::int64_t(m_size.x) * m_size.y;
    for (ElementBuffer& buffer : m_buffers) {
        buffer.width = m_size.x;
        buffer.height = m_size.y;
        buffer.pixels.reallocate(count, false);
        buffer.pixels.fill(Float4());
    }
    m_alphaSums.reallocate(count, false);
    m_alphaSums.fill(0.f);
    if (m_hasSplats) {
        m_splats.reallocate(count, false);
        m_splats.fill(Float4());
    }
}

void FrameBuffer::releaseSnapshotBuffers() {
    for (ElementBuffer& buffer : m_buffers) {
        buffer.pixels.reallocate(0, false);
        buffer.width = 0;
        buffer.height = 0;
    }
    m_alphaSums.reallocate(0, false);
    m_splats.reallocate(0, false);
}

bool FrameBuffer::hasPixels() const {
    return !m_buffers.empty() && m_buffers[0].pixels.size() > 0 &&
           m_buffers[0].pixels.size() == std::int64_t(m_size.x) * m_size.y;
}

String FrameBuffer::makeUniqueName(const String& base, const std::unordered_set<String>& names) {
    if (names.find(base) == names.end()) {
        return base;
    }
    for (std::uint64_t k = 0;; ++k) {
        String candidate = base + u"-" + toString(k);
        if (names.find(candidate) == names.end()) {
            return candidate;
        }
    }
}

} // namespace Velmix
