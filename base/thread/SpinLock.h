#pragma once
// A lock for holds of a few instructions, taken often by many threads (a task queue, an append to
// a shared array): it spins, yielding the processor after a while in case the holder was
// preempted, instead of putting the waiter to sleep in the kernel, which std::mutex does at once
// and which would cost a wake-up per hold. Meets the Lockable requirements.

#include <atomic>

#include <immintrin.h>
#include <sched.h>

namespace Velmix {

class SpinLock {
public:
    void lock() noexcept {
        for (int attempt = 0;; ++attempt) {
            if (try_lock()) {
                return;
            }
            pause(attempt);
        }
    }

    bool try_lock() noexcept {
        return !m_locked.load(std::memory_order_relaxed) && !m_locked.exchange(true, std::memory_order_acquire);
    }

    void unlock() noexcept { m_locked.store(false, std::memory_order_release); }

private:
    static void pause(int attempt) noexcept {
        if (attempt < 64) {
            _mm_pause();
        } else {
            sched_yield();
        }
    }

    std::atomic<bool> m_locked{false};
};

} // namespace Velmix
