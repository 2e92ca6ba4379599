#pragma once
// A unit of parallel work run by a Scheduler. Tasks are always owned through SharedPtr<Task>
// (make them with makeShared): queues, workers, parents and waiters share ownership.
//
// A task counts as unfinished while its own body or any of its subtasks (tasks submitted from
// its body on a worker of the same scheduler, and follow-ups its body returns) has not finished.
// An exception escaping a body is kept with the task and handed up the parent chain, so that
// waiting on any task of a tree rethrows the first failure of the tree below it.
//
// Thread rules: cancel, wait, waitFor, waitTillStarted, isFinished and rootTaskId may be called
// from any thread. waitForAllSubtasks, yield and getWorkerThreadIndex are for the body only.

#include "base/common/Memory.h"
#include "base/common/SharedPtr.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

namespace Velmix {

/// Task priorities, 0 to 4: a higher value is served first. A subtask never runs below its parent.
using TaskPriority = int;
constexpr TaskPriority TASK_PRIORITY_LOWEST = 0;
constexpr TaskPriority TASK_PRIORITY_DEFAULT = 2;
constexpr TaskPriority TASK_PRIORITY_HIGHEST = 4;
constexpr int TASK_PRIORITY_COUNT = 5;

class Scheduler;

namespace Detail {
struct SchedulerState;
struct WorkerSlot;
} // namespace Detail

class Task : public Polymorphic, public Noncopyable, public EnableSharedFromThis<Task> {
public:
    Task();
    ~Task() override;

    /// The body. Returns an optional follow-up task (empty: none), which the same worker runs at
    /// once, at this task's priority, as a subtask of this task. Returning the task itself runs
    /// the body again.
    virtual SharedPtr<Task> run() = 0;

    /// Marks the task cancelled unless its body has started; a cancelled body never runs and the
    /// task finishes when a worker takes it. Returns whether the task is cancelled.
    bool cancel();

    /// Waits until the task and its subtasks have finished, then rethrows the first exception of
    /// the task or of its subtasks. On a worker it runs other tasks of at least its current
    /// task's priority meanwhile.
    void wait();

    /// As wait, for at most ms milliseconds; returns whether the task has finished. Rethrows the
    /// task's own exception whenever it is set, a subtask's once the task has finished. With ms 0
    /// or less it returns isFinished() at once and rethrows nothing.
    bool waitFor(int ms);

    /// Waits until the body has started or ms milliseconds have passed; returns whether it started.
    bool waitTillStarted(int ms);

    bool isFinished() const noexcept { return m_unfinished.load() == 0; }

    /// 1 for the body plus 1 per subtask not yet finished (0: finished); a snapshot.
    int unfinishedCount() const noexcept { return m_unfinished.load(); }

    /// The priority the task was queued with (after raising to its parent's).
    TaskPriority priority() const noexcept { return m_priority; }

    std::uint64_t id() const noexcept { return m_id; }

    /// Id of the root of the task's parent chain.
    std::uint64_t rootTaskId() const noexcept { return m_rootId; }

protected:
    /// Index of the worker running the body; throws Exception "bad_optional_access" elsewhere.
    int getWorkerThreadIndex() const;

    bool isRoot() const noexcept { return m_rootId == m_id; }

    /// Waits (running other tasks) until only this body is unfinished, then rethrows the first
    /// exception of a subtask.
    void waitForAllSubtasks();

    /// Runs queued tasks of a higher priority than this one before going on.
    void yield();

private:
    friend class Scheduler;
    friend struct Detail::SchedulerState;

    enum RunState : int { NOT_STARTED = 0, STARTED = 1, CANCELLED = 2 };

    /// Marks the body started unless the task is cancelled; returns whether the body may run.
    bool markStarted();
    /// Keeps an exception that escaped the body, and hands it to the parent.
    void storeException(std::exception_ptr error);
    /// Keeps the first exception of a subtask.
    void storeSubtaskException(const std::exception_ptr& error);
    /// Counts one unit (the body or a subtask) as finished, going up the parent chain for every
    /// task that this finishes.
    static void finishOne(Task* task);
    /// Wakes blocked waiters after a change they may wait for.
    void notifyWaiters();
    /// Blocks the calling thread (not helping any scheduler) until done() or the deadline.
    template <typename Done, typename Deadline>
    bool blockUntil(Done done, const Deadline* deadline);
    /// Waits on a worker or blocks elsewhere until done() or the deadline.
    template <typename Done, typename Deadline>
    bool waitUntil(Done done, const Deadline* deadline);
    void rethrowIfFailed(bool includeSubtasks);

    SharedPtr<Task> m_parent;
    std::atomic<std::int32_t> m_unfinished{1};
    std::exception_ptr m_exception;
    std::exception_ptr m_subtaskException;
    // Set (under m_lock) once either exception is kept, so that finishing looks at them only then.
    std::atomic<bool> m_failed{false};
    TaskPriority m_priority = TASK_PRIORITY_DEFAULT;
    std::atomic<int> m_runState{NOT_STARTED};
    std::uint64_t m_id;
    std::uint64_t m_rootId;

    // Guards the exceptions and the list of sleeping helpers, and pairs with the signal.
    std::mutex m_lock;
    std::condition_variable m_signal;
    // Threads blocked on this task (changed under m_lock); finishing and starting skip the
    // lock and the notification while it is 0.
    std::atomic<int> m_blockedWaiters{0};
    // Schedulers whose workers sleep waiting for this task; woken through their own signal.
    std::vector<Detail::SchedulerState*> m_sleepingHelpers;
};

} // namespace Velmix
