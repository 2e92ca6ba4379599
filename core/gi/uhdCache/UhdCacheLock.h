#pragma once
// The reader/writer lock of the UHD cache's precomputation. Every worker looks the cache up
// (shared) millions of times a second in all, and now and then appends a record (exclusive, a
// few microseconds). A lock word shared by all readers would bounce between the processors'
// caches on every lookup, and sleeping in the kernel around every append would stall all workers
// thousands of times a second. So readers count themselves in padded slots (a thread uses the slot
// it was given on first use), a writer raises a flag and waits for the slots to empty, and both
// sides wait by spinning, then yielding, since every hold is short.
//
// Readers and writers pair through sequentially consistent operations on the flag and the
// counters: a reader either sees the flag raised and steps back, or the writer sees its count.
// Writers take turns through a mutex. Meets the SharedMutex requirements (std::shared_lock,
// std::unique_lock). Not recursive: a thread holding it shared must not lock it exclusively.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include <immintrin.h>

namespace Velmix {

class UhdCacheLock {
public:
    static constexpr int SLOTS = 64;

    UhdCacheLock() = default;
    UhdCacheLock(const UhdCacheLock&) = delete;
    UhdCacheLock& operator=(const UhdCacheLock&) = delete;

    void lock() {
        m_writers.lock();
        m_writing.store(true);
        // Only the slots handed out so far can hold readers: a thread given a slot after this
        // load counts itself there after the flag was raised, so it sees the flag and steps back.
        const unsigned used = std::min(s_nextSlot.load(), unsigned(SLOTS));
        for (unsigned i = 0; i < used; ++i) {
            for (int spins = 0; m_slots[i].readers.load() != 0; ++spins) {
                pause(spins);
            }
        }
    }
    void unlock() {
        m_writing.store(false);
        m_writers.unlock();
    }
    void lock_shared() {
        std::atomic<std::int32_t>& readers = m_slots[slotOfThread()].readers;
        for (;;) {
            readers.fetch_add(1);
            if (!m_writing.load()) {
                return;
            }
            readers.fetch_sub(1);
            for (int spins = 0; m_writing.load(); ++spins) {
                pause(spins);
            }
        }
    }
    void unlock_shared() { m_slots[slotOfThread()].readers.fetch_sub(1); }

    /// One wait step of a spin: a pause, after 256 of them a yield.
    static void pause(int spins) {
        if (spins < 256) {
            _mm_pause();
        } else {
            std::this_thread::yield();
        }
    }

    /// The calling thread's slot, 0 to SLOTS - 1, handed out round robin on its first use.
    static int slotOfThread() {
        thread_local const int slot = int(s_nextSlot.fetch_add(1) % SLOTS);
        return slot;
    }

private:
    struct alignas(64) Slot {
        std::atomic<std::int32_t> readers{0};
    };

    /// Slots handed out so far (of every lock: a thread keeps its slot number for all of them).
    static inline std::atomic<unsigned> s_nextSlot{0};

    Slot m_slots[SLOTS];
    alignas(64) std::atomic<bool> m_writing{false};
    std::mutex m_writers;
};

} // namespace Velmix
