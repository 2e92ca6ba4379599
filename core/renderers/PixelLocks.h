#pragma once
// One spin flag per pixel of a render region, so that two tasks never sample one pixel at the
// same time: a pixel's sampler is a sequence that only one thread may advance. Tasks hold at most
// one pixel at a time, so waiting cannot deadlock; it happens only when a region has fewer pixels
// than the tasks have samples in flight.
//
// Thread rules: lock and unlock from any number of tasks; the flags order the pixel's sampler
// state between them (acquire on lock, release on unlock).

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace Velmix {

class PixelLocks {
public:
    explicit PixelLocks(std::int64_t count = 0) { reset(count); }

    void reset(std::int64_t count) {
        m_flags.reset(count > 0 ? new std::atomic<std::uint8_t>[std::size_t(count)] : nullptr);
        for (std::int64_t i = 0; i < count; ++i) {
            m_flags[std::size_t(i)].store(0, std::memory_order_relaxed);
        }
    }

    void lock(std::int64_t index) {
        std::atomic<std::uint8_t>& flag = m_flags[std::size_t(index)];
        while (flag.exchange(1, std::memory_order_acquire) != 0) {
            while (flag.load(std::memory_order_relaxed) != 0) {
                std::this_thread::yield();
            }
        }
    }

    void unlock(std::int64_t index) { m_flags[std::size_t(index)].store(0, std::memory_order_release); }

private:
    std::unique_ptr<std::atomic<std::uint8_t>[]> m_flags;
};

/// Holds one pixel's flag for a scope.
class PixelLockGuard {
public:
    PixelLockGuard(PixelLocks& locks, std::int64_t index) : m_locks(locks), m_index(index) { m_locks.lock(index); }
    ~PixelLockGuard() { m_locks.unlock(m_index); }
    PixelLockGuard(const PixelLockGuard&) = delete;
    PixelLockGuard& operator=(const PixelLockGuard&) = delete;

private:
    PixelLocks& m_locks;
    std::int64_t m_index;
};

} // namespace Velmix
