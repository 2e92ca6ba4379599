#pragma once
// Internal state of a Scheduler and its workers; seen only by the scheduler and task sources.

#include "base/common/String.h"
#include "base/thread/Scheduler.h"
#include "base/thread/Task.h"
#include "base/thread/TaskQueue.h"
#include "base/thread/Thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Velmix::Detail {

using SteadyTime = std::chrono::steady_clock::time_point;

/// One per worker. The blocks at both ends keep neighbouring workers' data on separate cache lines.
struct alignas(64) WorkerSlot {
    char leadingPad[64];
    std::unique_ptr<TaskQueue> queues[TASK_PRIORITY_COUNT];
    int index = 0;
    // The task whose body this worker runs; null between tasks. Touched by this worker only.
    SharedPtr<Task> current;
    Scheduler* owner = nullptr;
    SchedulerState* state = nullptr;
    char trailingPad[64];
};

/// The calling thread's worker slot; null on threads that are not workers.
WorkerSlot* currentWorkerSlot() noexcept;

struct SchedulerState {
    // Written for every task: a cache line of their own.
    alignas(64) std::atomic<std::int64_t> queued[TASK_PRIORITY_COUNT] = {};
    std::atomic<std::int64_t> queuedTotal{0};

    // Read for every task, written seldom.
    alignas(64) std::atomic<int> parallelCount{0};
    std::atomic<bool> stopping{false};
    // Workers not waiting on the work signal.
    std::atomic<int> awakeWorkers{-1};
    std::atomic<int> sleepingHelpers{0};
    int workerCount = 0;
    std::unique_ptr<WorkerSlot[]> workers;
    std::unique_ptr<TaskQueue> globalQueues[TASK_PRIORITY_COUNT];

    // Guards sleeping and waking of workers and helpers.
    alignas(64) std::mutex lock;
    // Idle workers that may run tasks wait on it.
    std::condition_variable workSignal;
    // Workers at or above the parallel count wait on it.
    std::condition_variable parkedSignal;
    // Notified each time a worker goes to sleep (setParallelWorkerThreadsCount waits on it) and
    // when a worker has finished its start-up steps.
    std::condition_variable idleSignal;
    // Workers that wait for a task inside a body sleep on it once they have nothing to run.
    std::condition_variable helpSignal;
    int startedWorkers = 0;

    String name;
    Scheduler* owner = nullptr;
    std::atomic<int> workerPriority{0};
    std::vector<Thread> threads;

    void workerMain(int index);
    /// Takes and runs one task of at least minPriority; false when none was found.
    bool runOneTask(WorkerSlot& slot, int minPriority);
    SharedPtr<Task> findTask(WorkerSlot& slot, int minPriority, int& foundPriority);
    /// Runs the slot's current task and the chain of its follow-ups.
    void execute(WorkerSlot& slot);
    bool hasWorkAtOrAbove(int minPriority) const;
    /// An idle worker's short look for new work before sleeping; true when work came.
    bool spinForWork();
    /// Wakes idle workers when tasks remain queued while some of them sleep.
    void wakeWorkersIfNeeded();

    /// On a worker: runs tasks (at least the current task's priority) until done() holds or the
    /// deadline passes; sleeps when there is nothing to run. Returns done().
    template <typename Done>
    bool helpUntil(WorkerSlot& slot, Task& awaited, Done done, const SteadyTime* deadline);

    void stop();
    /// Finishes every task still queued, unrun.
    void dropQueuedTasks();
};

/// Rounds of looking for work before a waiting worker goes to sleep.
constexpr int kHelperSpinRounds = 256;
/// How long an idle worker keeps looking for new work before it goes to sleep: a submit that
/// comes within it needs no wake-up.
constexpr std::chrono::microseconds kIdleSpinTime(50);

void cpuRelax() noexcept;
/// Pauses longer the more attempts in a row found no task.
void backOff(int misses) noexcept;

template <typename Done>
bool SchedulerState::helpUntil(WorkerSlot& slot, Task& awaited, Done done, const SteadyTime* deadline) {
    const int minPriority = slot.current ? slot.current->m_priority : TASK_PRIORITY_LOWEST;
    int misses = 0;
    while (!done()) {
        if (deadline && std::chrono::steady_clock::now() >= *deadline) {
            return false;
        }
        if (runOneTask(slot, minPriority)) {
            misses = 0;
            continue;
        }
        if (++misses < kHelperSpinRounds) {
            backOff(misses);
            continue;
        }
        misses = 0;
        // Nothing to run: sleep until the awaited task changes or work of our priority arrives.
        {
            std::lock_guard<std::mutex> guard(awaited.m_lock);
            if (done()) {
                break;
            }
            awaited.m_sleepingHelpers.push_back(this);
            awaited.m_blockedWaiters.fetch_add(1);
        }
        {
            std::unique_lock<std::mutex> guard(lock);
            sleepingHelpers.fetch_add(1);
            while (!done() && !hasWorkAtOrAbove(minPriority)) {
                if (!deadline) {
                    helpSignal.wait(guard);
                } else if (helpSignal.wait_until(guard, *deadline) == std::cv_status::timeout) {
                    break;
                }
            }
            sleepingHelpers.fetch_sub(1);
        }
        {
            std::lock_guard<std::mutex> guard(awaited.m_lock);
            auto& helpers = awaited.m_sleepingHelpers;
            for (auto it = helpers.begin(); it != helpers.end(); ++it) {
                if (*it == this) {
                    helpers.erase(it);
                    break;
                }
            }
            awaited.m_blockedWaiters.fetch_sub(1);
        }
    }
    return true;
}

} // namespace Velmix::Detail
