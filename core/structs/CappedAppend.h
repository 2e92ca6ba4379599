#pragma once
// The bounded store shared by the point sets that workers fill at once and a point kd-tree then
// indexes (photons, virtual point lights, VCM's light vertices): every append takes one lock,
// adds what still fits under the limit and remembers that the rest was dropped.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace Velmix {

class CappedAppend {
public:
    explicit CappedAppend(std::int64_t limit) : m_limit(limit) {}

    /// Under the lock: n = min(count, limit - size()) entries are added through appendN(n) (when
    /// n > 0); the rest are dropped. True when all count fitted.
    template <typename Size, typename AppendN>
    bool append(std::int64_t count, Size&& size, AppendN&& appendN) {
        std::lock_guard<std::mutex> lock(m_lock);
        const std::int64_t n = std::clamp<std::int64_t>(m_limit - std::int64_t(size()), 0, count);
        if (n > 0) {
            appendN(n);
        }
        if (n < count) {
            m_dropped.store(true, std::memory_order_relaxed);
            return false;
        }
        return true;
    }

    /// Entries were dropped since the last reset; may be read while workers append.
    bool dropped() const { return m_dropped.load(std::memory_order_relaxed); }
    void resetDropped() { m_dropped.store(false, std::memory_order_relaxed); }
    std::int64_t limit() const { return m_limit; }

private:
    const std::int64_t m_limit;
    std::mutex m_lock;
    std::atomic<bool> m_dropped{false};
};

} // namespace Velmix
