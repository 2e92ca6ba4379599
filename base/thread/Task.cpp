/*
 * Carries a task from start or cancellation to its end, passes failures up to its parents and lets
 * threads wait for each step. m_runState decides between starting and cancelling, while finishOne
 * counts m_unfinished down and, at 0, goes on to the parent. Waiters sleep on m_signal or, on a
 * worker thread, go through the scheduler's helpUntil; a state change must come before
 * notifyWaiters. The first exception stored is kept and rethrown to whoever waits.
 */
#include "base/thread/Task.h"

#include "base/thread/Scheduler.h"
#include "base/thread/SchedulerState.h"

#include <chrono>
#include <utility>

namespace Velmix {

namespace {

std::atomic<std::uint64_t> s_nextTaskId{0};

} // namespace

// A new task is its own root. Members are initialised in the order the class declares them, so
// m_id has to be declared before m_rootId.
Task::Task() : m_id(s_nextTaskId.fetch_add(1)), m_rootId(m_id) {}

Task::~Task() = default;

// Only NOT_STARTED can change to CANCELLED. The state is read again for the result, so a second
// cancel also returns true, and a started task gives false.
bool Task::cancel() {
    int state = NOT_STARTED;
    m_runState.compare_exchange_strong(state, CANCELLED);
    return m_runState.load() == CANCELLED;
}

bool Task::markStarted() {
    int state = NOT_STARTED;
    if (!m_runState.compare_exchange_strong(state, STARTED)) {
        // Already started: a body that returned its own task runs again.
        return state == STARTED;
    }
    notifyWaiters();
    return true;
}

// The own lock is released before the parent's is taken, so two task locks are never held together
// here. Must run before the task's last finishOne, which gives up m_parent.
void Task::storeException(std::exception_ptr error) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_exception) {
            m_exception = error;
        }
        m_failed.store(true);
    }
    if (m_parent) {
        m_parent->storeSubtaskException(error);
    }
}

void Task::storeSubtaskException(const std::exception_ptr& error) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_subtaskException) {
        m_subtaskException = error;
    }
    m_failed.store(true);
}

void Task::notifyWaiters() {
    // Skipping the lock is sound because a blocked waiter raises the count before it checks its
    // condition again: either the count is seen here or the waiter sees the new state.
    if (m_blockedWaiters.load() == 0) {
        return;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_signal.notify_all();
    // Sleeping helpers are workers that stay registered (under this lock) until they are awake
    // again, so their schedulers outlive this notification.
    for (Detail::SchedulerState* state : m_sleepingHelpers) {
        // Lock order is the task first, then the scheduler state; code holding a state's lock must
        // not wait for m_lock.
        std::lock_guard<std::mutex> stateGuard(state->lock);
        state->helpSignal.notify_all();
    }
}

void Task::finishOne(Task* task) {
    // Going up iteratively: a long chain of follow-ups must not recurse. Each finished task
    // gives up its parent link, so a finished chain is released link by link.
    SharedPtr<Task> holder;
    while (task) {
        // fetch_sub returns the old count: 3 leaves 2 and just returns, 2 leaves 1 and wakes
        // waiters for subtasks, 1 leaves 0 and finishes the task. The caller must keep the first
        // task alive, as it is still used after that.
        const std::int32_t left = task->m_unfinished.fetch_sub(1) - 1;
        if (left > 0) {
            // Waiters for the subtasks care about the step to 1.
            if (left == 1) {
                task->notifyWaiters();
            }
            return;
        }
        SharedPtr<Task> parent = std::move(task->m_parent);
        if (parent && task->m_failed.load()) {
            // Hand the first failure of this subtree up before the parent may finish.
            std::exception_ptr failure;
            {
                std::lock_guard<std::mutex> guard(task->m_lock);
                failure = task->m_exception ? task->m_exception : task->m_subtaskException;
            }
            if (failure) {
                parent->storeSubtaskException(failure);
            }
        }
        task->notifyWaiters();
        // Drops the previous holder, possibly the last reference to the task just finished, so its
        // waiters have to be notified before this.
        holder = std::move(parent);
        task = holder.get();
    }
}

// The condition runs with m_lock held while waiting, so it must not take that lock itself. False
// means the deadline passed with the condition still unmet.
template <typename Done, typename Deadline>
bool Task::blockUntil(Done done, const Deadline* deadline) {
    if (done()) {
        return true;
    }
    std::unique_lock<std::mutex> guard(m_lock);
    m_blockedWaiters.fetch_add(1);
    bool result;
    if (deadline) {
        result = m_signal.wait_until(guard, *deadline, done);
    } else {
        m_signal.wait(guard, done);
        result = true;
    }
    m_blockedWaiters.fetch_sub(1);
    return result;
}

template <typename Done, typename Deadline>
bool Task::waitUntil(Done done, const Deadline* deadline) {
    if (Detail::WorkerSlot* slot = Detail::currentWorkerSlot()) {
        return slot->state->helpUntil(*slot, *this, done, deadline);
    }
    return blockUntil(done, deadline);
}

void Task::rethrowIfFailed(bool includeSubtasks) {
    std::exception_ptr failure;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        failure = m_exception;
        if (!failure && includeSubtasks) {
            failure = m_subtaskException;
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void Task::wait() {
    // The cast gives the template a type to deduce for Deadline; a null pointer means no time
    // limit.
    waitUntil([this] { return isFinished(); }, static_cast<const Detail::SteadyTime*>(nullptr));
    rethrowIfFailed(true);
}

bool Task::waitFor(int ms) {
    if (ms <= 0) {
        return isFinished();
    }
    const Detail::SteadyTime deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    waitUntil([this] { return isFinished(); }, &deadline);
    const bool finished = isFinished();
    // After a timeout only the task's own exception is thrown; a subtask's is held back until
    // everything has finished. With ms at 0 or below, the early return throws neither.
    rethrowIfFailed(finished);
    return finished;
}

bool Task::waitTillStarted(int ms) {
    // A cancelled task never meets this condition, so the result for it is false.
    auto started = [this] { return m_runState.load() == STARTED; };
    if (ms > 0) {
        const Detail::SteadyTime deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        waitUntil(started, &deadline);
    }
    return started();
}

int Task::getWorkerThreadIndex() const {
    return Scheduler::getWorkerThreadIndex().get();
}

void Task::waitForAllSubtasks() {
    // The limit is 1, not 0: a body that calls this still holds its own share of the count and
    // would otherwise wait for itself.
    waitUntil([this] { return m_unfinished.load() <= 1; }, static_cast<const Detail::SteadyTime*>(nullptr));
    std::exception_ptr failure;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        failure = m_subtaskException;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void Task::yield() {
    Scheduler::yieldToHigherTasksPriority();
}

} // namespace Velmix
