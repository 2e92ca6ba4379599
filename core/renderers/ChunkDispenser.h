#pragma once
// Hands out consecutive chunks of [0, end) to any number of tasks with one atomic add per chunk.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>

namespace Velmix {

class ChunkDispenser {
public:
    ChunkDispenser(std::int64_t end, std::int64_t chunkSize) : m_end(end), m_chunkSize(std::max<std::int64_t>(chunkSize, 1)) {}

    /// The next chunk [k, min(k + size, end)); false when k >= end.
    bool next(std::int64_t& begin, std::int64_t& end) {
        const std::int64_t k = m_next.fetch_add(m_chunkSize, std::memory_order_relaxed);
        // Past the end the counter may keep growing; it stays far below overflow for any budget
        // below 2^62, and an unlimited budget is never reached.
        if (k >= m_end || k < 0) {
            return false;
        }
        begin = k;
        end = m_end - k > m_chunkSize ? k + m_chunkSize : m_end;
        return true;
    }

private:
    std::atomic<std::int64_t> m_next{0};
    std::int64_t m_end;
    std::int64_t m_chunkSize;
};

} // namespace Velmix
