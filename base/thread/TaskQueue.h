#pragma once
// Double-ended ring buffer of tasks under its own lock. The owner worker pushes and pops at the
// back (newest first); thieves and the global queue's readers pop at the front (oldest first).
// The capacity is 0 until the first push, then 16, and doubles whenever a push finds it full.

#include "base/common/SharedPtr.h"
#include "base/thread/SpinLock.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace Velmix {

class Task;

namespace Detail {

class TaskQueue {
public:
    TaskQueue() = default;
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    void pushBack(const SharedPtr<Task>& task);
    /// The newest task, or an empty pointer.
    SharedPtr<Task> popBack();
    /// The oldest task, or an empty pointer.
    SharedPtr<Task> popFront();
    /// As popFront, but gives up at once when another thread holds the queue: a thief skips a
    /// queue that someone is already taking from instead of queueing up behind them.
    SharedPtr<Task> tryPopFront();

    /// A hint read without the lock: the queue may change at once.
    bool looksEmpty() const noexcept { return m_count.load(std::memory_order_relaxed) == 0; }
    std::uint64_t capacity() const noexcept { return m_capacity; }

private:
    void grow();
    SharedPtr<Task> popFrontLocked();

    /// Held for a few instructions, taken for every task by up to every worker.
    SpinLock m_lock;
    std::unique_ptr<SharedPtr<Task>[]> m_buffer;
    std::uint64_t m_capacity = 0;
    std::uint64_t m_head = 0;
    // Written under the lock; read without it only as a hint.
    std::atomic<std::uint64_t> m_count{0};
};

} // namespace Detail

} // namespace Velmix
