#pragma once
// An engine's per-pixel sample multiplier over the render region: the product of what its
// registered importance modifiers (the adaptivity, a window's region selection) say, rebuilt
// after a modifier reports a change. With no modifier every pixel has weight 1.
//
// Thread rules: addModifier runs while the engine is set up; update runs on one thread (the
// progressive engine's main task), updateNow between the engine's runs, when no task runs; at()
// is read by every task at once, also while update rewrites the map, so a pass may mix the old
// and the new weights of a change from outside the engine (a window's region). The map's size
// is fixed by the first modifier. The change callback only raises a flag and may run on any
// thread.

#include "base/common/Function.h"
#include "base/common/Memory.h"
#include "base/common/Prefetch.h"
#include "base/common/SharedPtr.h"
#include "base/common/Stack.h"
#include "base/geometry/Bitmap.h"
#include "base/geometry/Pixel.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace Velmix {

namespace Abstract {
class ImportanceModifier;
}

class ImportanceMap : public Noncopyable {
public:
    /// Milliseconds of a monotonic clock.
    using Clock = std::int64_t (*)();

    /// Least time between two rebuilds.
    static constexpr std::int64_t REBUILD_INTERVAL_MS = 250;

    /// Empty map for the region (start, end exclusive); clock null is the steady clock.
    ImportanceMap(const Pixel& regionStart, const Pixel& regionEnd, Clock clock = nullptr);
    ~ImportanceMap();

    /// Appends the modifier, registers the change callback with it, sizes the map to the region
    /// when it is still empty and rebuilds at once.
    void addModifier(const SharedPtr<Abstract::ImportanceModifier>& modifier);
    /// Rebuilds the map when a modifier changed and the last rebuild is at least 250 ms old:
    /// 1 everywhere, times every modifier's factors in order; back to 1 everywhere when the sum
    /// is below 1e-6 (or not a number).
    void update();
    /// Rebuilds the map at once when a modifier changed, however recent the last rebuild: for a
    /// change the engine itself made between two runs (the adaptivity's update), which the next
    /// run takes from its first sample whatever the time the runs took.
    void updateNow();

    /// Whether the map means anything (a modifier is registered).
    bool hasModifiers() const { return m_modifiers.size() > 0; }
    /// The weight of frame pixel (x, y) of the region; only valid with modifiers.
    float at(int x, int y) const { return m_map[indexOf(x, y)].load(std::memory_order_relaxed); }
    /// Starts loading the weight of frame pixel (x, y) of the region into the cache, ahead of at().
    void prefetch(int x, int y) const {
        if (m_map) {
            prefetchLine(&m_map[indexOf(x, y)]);
        }
    }
    /// Whether a modifier reported a change since the last rebuild.
    bool isDirty() const { return m_dirty.load(std::memory_order_relaxed); }
    int width() const { return m_width; }
    int height() const { return m_height; }

    /// The sum of all pixels in storage order, in single precision.
    static float sumPixels(const Bitmap<float, 1>& map);

private:
    /// 1 everywhere, times every modifier's factors; the clock of the last rebuild.
    void rebuild();
    /// The storage index of frame pixel (x, y) of the region.
    std::size_t indexOf(int x, int y) const {
        return std::size_t(y - m_start.y) * std::size_t(m_width) + std::size_t(x - m_start.x);
    }

    Stack<SharedPtr<Abstract::ImportanceModifier>> m_modifiers;
    std::unique_ptr<std::atomic<float>[]> m_map;
    int m_width = 0;
    int m_height = 0;
    SharedPtr<Function<void()>> m_observer;
    std::int64_t m_lastUpdate = 0;
    Pixel m_start;
    Pixel m_end;
    std::atomic<bool> m_dirty{false};
    Clock m_clock;
};

} // namespace Velmix
