/*
 * Moves tasks through a ring whose live elements run from m_head for m_count slots. Pushing and
 * the pops change both under m_lock, and the pops first look at the count without it, so an idle
 * queue costs no locking. Masking with m_capacity - 1 replaces a modulo, which needs a
 * power-of-two capacity.
 */
#include "base/thread/TaskQueue.h"

#include "base/thread/Task.h"

#include <utility>

namespace Velmix::Detail {

// Runs with m_lock held. On the first growth the count is 0, so the loop never touches the missing
// buffer.
void TaskQueue::grow() {
    const std::uint64_t capacity = m_capacity == 0 ? 16 : m_capacity * 2;
    std::unique_ptr<SharedPtr<Task>[]> buffer(new SharedPtr<Task>[capacity]);
    const std::uint64_t count = m_count.load(std::memory_order_relaxed);
    // Elements keep their queue order and start at index 0.
    for (std::uint64_t i = 0; i < count; ++i) {
        // With capacity 16 and m_head 14, element 2 comes from slot 16 & 15 = 0.
        buffer[i] = std::move(m_buffer[(m_head + i) & (m_capacity - 1)]);
    }
    m_buffer = std::move(buffer);
    m_capacity = capacity;
    m_head = 0;
}

void TaskQueue::pushBack(const SharedPtr<Task>& task) {
    std::lock_guard<SpinLock> guard(m_lock);
    const std::uint64_t count = m_count.load(std::memory_order_relaxed);
    if (count == m_capacity) {
        grow();
    }
    m_buffer[(m_head + count) & (m_capacity - 1)] = task;
    m_count.store(count + 1, std::memory_order_relaxed);
}

SharedPtr<Task> TaskQueue::popBack() {
    if (looksEmpty()) {
        return SharedPtr<Task>();
    }
    std::lock_guard<SpinLock> guard(m_lock);
    // Counted again under the lock, since another thread may have taken the last task after the
    // hint.
    const std::uint64_t count = m_count.load(std::memory_order_relaxed);
    if (count == 0) {
        return SharedPtr<Task>();
    }
    SharedPtr<Task> task = std::move(m_buffer[(m_head + count - 1) & (m_capacity - 1)]);
    m_count.store(count - 1, std::memory_order_relaxed);
    return task;
}

SharedPtr<Task> TaskQueue::popFront() {
    if (looksEmpty()) {
        return SharedPtr<Task>();
    }
    std::lock_guard<SpinLock> guard(m_lock);
    return popFrontLocked();
}

SharedPtr<Task> TaskQueue::tryPopFront() {
    if (looksEmpty()) {
        return SharedPtr<Task>();
    }
    std::unique_lock<SpinLock> guard(m_lock, std::try_to_lock);
    // Empty here means busy, not that no task is left.
    if (!guard.owns_lock()) {
        return SharedPtr<Task>();
    }
    return popFrontLocked();
}

SharedPtr<Task> TaskQueue::popFrontLocked() {
    const std::uint64_t count = m_count.load(std::memory_order_relaxed);
    if (count == 0) {
        return SharedPtr<Task>();
    }
    SharedPtr<Task> task = std::move(m_buffer[m_head]);
    m_head = (m_head + 1) & (m_capacity - 1);
    m_count.store(count - 1, std::memory_order_relaxed);
    return task;
}

} // namespace Velmix::Detail
