/*
 * Keeps one weight per region pixel and refreshes the weights from a list of modifiers. A
 * modifier's notification only raises m_dirty through the shared callback; the next update or
 * updateNow sees the flag and runs rebuild on its caller's thread. The rebuild multiplies into a
 * temporary bitmap and then copies the result into the atomic array that at() reads.
 */
#include "core/renderers/ImportanceMap.h"

#include "core/api/PixelRect.h"
#include "core/common/SteadyClock.h"
#include "core/components/adaptivity/ImportanceModifier.h"

#include <algorithm>

namespace Velmix {

ImportanceMap::ImportanceMap(const Pixel& regionStart, const Pixel& regionEnd, Clock clock)
    : m_start(regionStart), m_end(regionEnd), m_clock(clock ? clock : steadyMilliseconds) {
    // The callback captures this, so the map keeps the owning reference and hands the modifiers
    // weak ones.
    m_observer = makeFunction<void()>([this] { m_dirty.store(true, std::memory_order_relaxed); });
    m_lastUpdate = m_clock();
}

ImportanceMap::~ImportanceMap() {
    // Modifiers that outlive the map find their weak references expired.
    m_observer.reset();
}

void ImportanceMap::addModifier(const SharedPtr<Abstract::ImportanceModifier>& modifier) {
    m_modifiers.push(modifier);
    Abstract::ImportanceModifier::addObserver(modifier->observers, WeakPtr<Function<void()>>(m_observer));
    if (!m_map) {
        m_width = std::max(0, m_end.x - m_start.x);
        m_height = std::max(0, m_end.y - m_start.y);
        const std::size_t count = std::size_t(m_width) * std::size_t(m_height);
        m_map.reset(new std::atomic<float>[count]);
        for (std::size_t i = 0; i < count; ++i) {
            m_map[i].store(1.f, std::memory_order_relaxed);
        }
    }
    m_dirty.store(true, std::memory_order_relaxed);
    // Backdates the last rebuild beyond the 250 ms interval; otherwise a second modifier added
    // right after the first would have to wait for a later update.
    m_lastUpdate = m_clock() - 1001;
    update();
}

void ImportanceMap::update() {
    if (m_modifiers.size() == 0 || !m_dirty.load(std::memory_order_relaxed)) {
        return;
    }
    if (m_clock() - m_lastUpdate < REBUILD_INTERVAL_MS) {
        return;
    }
    rebuild();
}

void ImportanceMap::updateNow() {
    if (m_modifiers.size() == 0 || !m_dirty.load(std::memory_order_relaxed)) {
        return;
    }
    rebuild();
}

void ImportanceMap::rebuild() {
    // Lowered before the modifiers run, so that a change reported meanwhile is not lost.
    m_dirty.store(false, std::memory_order_relaxed);
    Bitmap<float, 1> temporary(m_width, m_height);
    temporary.fill(1.f);
    const PixelRect region(m_start.x, m_start.y, m_end.x, m_end.y);
    for (int i = 0; i < m_modifiers.size(); ++i) {
        m_modifiers[i]->apply(region, temporary);
    }
    // Written as a negation because a NaN sum fails the comparison too and must also fall back to
    // ones.
    if (!(sumPixels(temporary) >= 1e-6f)) {
        temporary.fill(1.f);
    }
    // The bitmap holds region pixel (x, y) at (x, y); the map is stored row after row.
    for (int x = 0; x < m_width; ++x) {
        for (int y = 0; y < m_height; ++y) {
            // Same index as indexOf gives: in the region (2, 3) to (6, 5), frame pixel (5, 4) is
            // bitmap pixel (3, 1) and lands at 1 * 4 + 3 = 7.
            m_map[std::size_t(y) * std::size_t(m_width) + std::size_t(x)].store(temporary(x, y),
                                                                                 std::memory_order_relaxed);
        }
    }
    m_lastUpdate = m_clock();
}

float ImportanceMap::sumPixels(const Bitmap<float, 1>& map) {
    float sum = 0.f;
    for (std::int64_t i = 0; i < map.getElementsCount(); ++i) {
        sum += map.data()[i];
    }
    return sum;
}

} // namespace Velmix
