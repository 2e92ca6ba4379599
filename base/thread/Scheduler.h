#pragma once
// A pool of worker threads, one per logical processor, that run Tasks from priority queues with
// work stealing. Each worker has its own queue per priority (subtasks go to the submitting
// worker's queue, taken newest first by it and oldest first by thieves); tasks submitted from
// other threads go to the scheduler's global queue of their priority. Idle workers sleep.
//
// Thread rules: submit and the queries may be called from any thread. setParallelWorkerThreadsCount
// waits until every worker is idle, so it must not be called from a worker of this scheduler.
// Destroying the scheduler stops and joins its workers; tasks still queued then never run: they
// finish as cancelled, and waiting on one rethrows an Exception saying so.

#include "base/common/Memory.h"
#include "base/common/Optional.h"
#include "base/common/SharedPtr.h"
#include "base/common/String.h"
#include "base/thread/Task.h"

namespace Velmix {

namespace Detail {
struct SchedulerState;
}

class Scheduler : public Noncopyable {
public:
    /// Priorities of the worker threads.
    enum WorkerThreadPriority : int {
        PRIORITY_IDLE = -2,
        PRIORITY_BELOW_NORMAL = -1,
        PRIORITY_NORMAL = 0,
        PRIORITY_ABOVE_NORMAL = 1,
        PRIORITY_HIGHEST = 2,
    };

    /// Starts one worker per logical processor, all named name, with a 3 MB stack, flush-to-zero
    /// and denormals-are-zero, in background mode, at the given priority. If a worker cannot be
    /// started, those already started are stopped and the exception passes on.
    explicit Scheduler(const String& name = String(u"_VELMIX_Scheduler_WorkerThread"),
                       WorkerThreadPriority priority = PRIORITY_NORMAL);
    ~Scheduler();

    /// Queues a task at a priority from 0 to 4 (anything else throws the STOP exception). From a
    /// worker of this scheduler that runs a task c, the task becomes a subtask of c, runs at no
    /// less than c's priority and goes to that worker's own queue; from anywhere else (a worker of
    /// another scheduler too) it is a root task in the global queue.
    void submit(const SharedPtr<Task>& task, TaskPriority priority);

    /// Number of workers.
    int maxParallelWorkerThreadsCount() const;
    /// How many workers may run tasks; those with a higher index sleep.
    int parallelWorkerThreadsCount() const;
    /// Waits until all workers are idle, then lets n of them run (clamped to 1 .. the worker count).
    /// Returns at once when n is the current count.
    void setParallelWorkerThreadsCount(int n);
    void resetParallelWorkerThreadsCount();

    /// Applies a priority to every worker (anything but -2 .. 2 throws the STOP exception and
    /// changes nothing). Raising a priority needs privileges on Linux; a refusal is ignored.
    void setWorkerThreadsPriority(WorkerThreadPriority priority);
    WorkerThreadPriority workerThreadsPriority() const;

    /// The calling worker's index; empty on threads that are not workers.
    static Optional<int> getWorkerThreadIndex();
    /// The scheduler of the calling worker; null on threads that are not workers.
    static Scheduler* getWorkerThreadScheduler();
    static bool isWorkerThread();

    /// On a worker inside a task: runs queued tasks of a higher priority than the current task's
    /// until none is left. Does nothing elsewhere.
    static void yieldToHigherTasksPriority();

    /// The library's global scheduler, "_VELMIX_Global_Scheduler_WorkerThread". It exists from the
    /// library's start-up to its shut-down; asking for it outside that time throws the STOP exception.
    static Scheduler& highPriorityInstance();
    /// Made by the library's start-up (nothing if it exists) and destroyed by its shut-down.
    static void createHighPriorityInstance();
    static void destroyHighPriorityInstance();

private:
    Detail::SchedulerState* m_state;
};

} // namespace Velmix
