#include "base/thread/Scheduler.h"

#include "base/common/Exception.h"
#include "base/common/Stack.h"
#include "base/thread/SchedulerState.h"
#include "base/thread/ThreadUtils.h"

#include <immintrin.h>
#include <sched.h>

#include <algorithm>
#include <utility>

namespace Velmix {

namespace Detail {

namespace {

thread_local WorkerSlot* t_workerSlot = nullptr;

constexpr std::size_t kWorkerStackSize = 0x300000;

// Operating-system levels of the worker priorities -2 .. 2.
int osPriorityLevel(int priority) {
    switch (priority) {
    case Scheduler::PRIORITY_IDLE:
        return -15;
    case Scheduler::PRIORITY_BELOW_NORMAL:
        return -1;
    case Scheduler::PRIORITY_NORMAL:
        return 0;
    case Scheduler::PRIORITY_ABOVE_NORMAL:
        return 1;
    case Scheduler::PRIORITY_HIGHEST:
        return 2;
    default:
        VELMIX_STOP();
    }
}

std::atomic<Scheduler*> s_highPriorityInstance{nullptr};

} // namespace

WorkerSlot* currentWorkerSlot() noexcept {
    return t_workerSlot;
}

void cpuRelax() noexcept {
    _mm_pause();
}

void backOff(int misses) noexcept {
    // Workers that found nothing look less often, so that the queues and counters they read stay
    // with the threads that write them; after a while they yield the processor, which may be
    // needed by the thread that holds the work (the machine may run more threads than it has
    // processors).
    if (misses < 8) {
        const int pauses = 1 << misses;
        for (int i = 0; i < pauses; ++i) {
            _mm_pause();
        }
    } else {
        sched_yield();
    }
}

void SchedulerState::workerMain(int index) {
    WorkerSlot& slot = workers[index];
    Utils::setThreadName(ThreadHandle::current(), name);
    setDenormalsFlushedToZero();
    setBackgroundMode(true);
    setThreadPriority(ThreadHandle::current(), 0);
    t_workerSlot = &slot;

    std::unique_lock<std::mutex> guard(lock);
    ++startedWorkers;
    idleSignal.notify_all();
    while (!stopping.load()) {
        awakeWorkers.fetch_sub(1);
        idleSignal.notify_all();
        for (;;) {
            if (stopping.load()) {
                break;
            }
            // Workers left out by the parallel count wait apart, so that waking the others for
            // new work does not wake them too.
            if (index >= parallelCount.load()) {
                parkedSignal.wait(guard);
            } else if (queuedTotal.load() < 1) {
                workSignal.wait(guard);
            } else {
                break;
            }
        }
        awakeWorkers.fetch_add(1);
        if (stopping.load()) {
            break;
        }
        guard.unlock();
        for (;;) {
            // Keep looking as long as anything is queued: the counters are raised around the
            // push, so a task may be counted a moment before it can be taken.
            int misses = 0;
            while (!stopping.load(std::memory_order_relaxed) && queuedTotal.load(std::memory_order_relaxed) > 0) {
                if (runOneTask(slot, TASK_PRIORITY_LOWEST)) {
                    misses = 0;
                } else {
                    backOff(misses++);
                }
            }
            if (!spinForWork()) {
                break;
            }
        }
        guard.lock();
    }
}

bool SchedulerState::spinForWork() {
    const auto end = std::chrono::steady_clock::now() + kIdleSpinTime;
    for (;;) {
        for (int i = 0; i < 32; ++i) {
            if (stopping.load(std::memory_order_relaxed)) {
                return false;
            }
            if (queuedTotal.load(std::memory_order_relaxed) > 0) {
                return true;
            }
            cpuRelax();
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
    }
}

bool SchedulerState::hasWorkAtOrAbove(int minPriority) const {
    for (int p = TASK_PRIORITY_HIGHEST; p >= minPriority; --p) {
        if (queued[p].load() > 0) {
            return true;
        }
    }
    return false;
}

SharedPtr<Task> SchedulerState::findTask(WorkerSlot& slot, int minPriority, int& foundPriority) {
    for (int p = TASK_PRIORITY_HIGHEST; p >= minPriority; --p) {
        if (queued[p].load(std::memory_order_relaxed) <= 0) {
            continue;
        }
        foundPriority = p;
        if (SharedPtr<Task> task = slot.queues[p]->popBack()) {
            return task;
        }
        // Steal the oldest task of the other active workers, starting with the next one.
        const int count = parallelCount.load(std::memory_order_relaxed);
        for (int k = 1; k < count; ++k) {
            const int victim = (slot.index + k) % count;
            if (SharedPtr<Task> task = workers[victim].queues[p]->tryPopFront()) {
                return task;
            }
        }
        if (SharedPtr<Task> task = globalQueues[p]->tryPopFront()) {
            return task;
        }
    }
    return SharedPtr<Task>();
}

void SchedulerState::wakeWorkersIfNeeded() {
    // A submit wakes the workers only when the scheduler was empty; one that came while the last
    // task was being taken would otherwise wait for a busy worker while others sleep.
    if (queuedTotal.load() > 0 && awakeWorkers.load() < parallelCount.load()) {
        std::lock_guard<std::mutex> guard(lock);
        workSignal.notify_all();
    }
}

bool SchedulerState::runOneTask(WorkerSlot& slot, int minPriority) {
    if (minPriority > TASK_PRIORITY_HIGHEST) {
        return false;
    }
    int priority = minPriority;
    SharedPtr<Task> task = findTask(slot, minPriority, priority);
    if (!task) {
        return false;
    }
    queued[priority].fetch_sub(1);
    queuedTotal.fetch_sub(1);
    wakeWorkersIfNeeded();

    SharedPtr<Task> saved = std::move(slot.current);
    slot.current = std::move(task);
    execute(slot);
    slot.current = std::move(saved);
    return true;
}

void SchedulerState::execute(WorkerSlot& slot) {
    for (;;) {
        Task* task = slot.current.get();
        SharedPtr<Task> result;
        if (task->markStarted()) {
            try {
                result = task->run();
            } catch (...) {
                task->storeException(std::current_exception());
                result.reset();
            }
        }
        if (!result) {
            Task::finishOne(task);
            return;
        }
        if (result.get() == task) {
            continue;
        }
        // A follow-up is not queued: it runs here at once and its completion stands in for the
        // body of the task that returned it.
        Task* next = result.get();
        next->m_priority = task->m_priority;
        next->m_rootId = task->m_rootId;
        next->m_parent = std::move(slot.current);
        slot.current = std::move(result);
    }
}

void SchedulerState::stop() {
    std::lock_guard<std::mutex> guard(lock);
    stopping.store(true);
    workSignal.notify_all();
    parkedSignal.notify_all();
    helpSignal.notify_all();
}

void SchedulerState::dropQueuedTasks() {
    auto drop = [this](TaskQueue& queue) {
        while (SharedPtr<Task> task = queue.popFront()) {
            const int priority = task->m_priority;
            queued[priority].fetch_sub(1);
            queuedTotal.fetch_sub(1);
            int state = Task::NOT_STARTED;
            if (task->m_runState.compare_exchange_strong(state, Task::CANCELLED)) {
                task->storeException(std::make_exception_ptr(
                    Exception(String(u"Task not run: its scheduler was destroyed"))));
            }
            Task::finishOne(task.get());
        }
    };
    for (int i = 0; i < workerCount; ++i) {
        for (auto& queue : workers[i].queues) {
            drop(*queue);
        }
    }
    for (auto& queue : globalQueues) {
        drop(*queue);
    }
}

} // namespace Detail

using Detail::SchedulerState;
using Detail::WorkerSlot;

Scheduler::Scheduler(const String& name, WorkerThreadPriority priority) : m_state(new SchedulerState()) {
    SchedulerState& state = *m_state;
    state.name = name;
    state.owner = this;
    for (auto& queue : state.globalQueues) {
        queue.reset(new Detail::TaskQueue());
    }
    const int count = std::max(1, Utils::getLogicalProcessorCount());
    state.workerCount = count;
    state.parallelCount.store(count);
    state.awakeWorkers.store(count);
    try {
        state.workers.reset(new WorkerSlot[count]);
        for (int i = 0; i < count; ++i) {
            WorkerSlot& slot = state.workers[i];
            slot.index = i;
            slot.owner = this;
            slot.state = m_state;
            for (auto& queue : slot.queues) {
                queue.reset(new Detail::TaskQueue());
            }
        }
        SchedulerState* shared = m_state;
        Thread::startMany(state.threads, count, Detail::kWorkerStackSize, [shared](int i) { shared->workerMain(i); });
        Stack<ThreadHandle> handles;
        for (const Thread& thread : state.threads) {
            handles.push(thread.handle());
        }
        Utils::assignThreadsToProcessors(handles);
        // Workers put themselves into background mode at normal priority first; the priority
        // asked for must be the one in force when the constructor returns.
        {
            std::unique_lock<std::mutex> guard(state.lock);
            state.idleSignal.wait(guard, [&] { return state.startedWorkers == count; });
        }
        setWorkerThreadsPriority(priority);
    } catch (...) {
        state.stop();
        for (Thread& thread : state.threads) {
            thread.join();
        }
        delete m_state;
        throw;
    }
}

Scheduler::~Scheduler() {
    m_state->stop();
    for (Thread& thread : m_state->threads) {
        thread.join();
    }
    m_state->dropQueuedTasks();
    delete m_state;
}

void Scheduler::submit(const SharedPtr<Task>& task, TaskPriority priority) {
    if (!task || priority < TASK_PRIORITY_LOWEST || priority > TASK_PRIORITY_HIGHEST) {
        VELMIX_STOP();
    }
    SchedulerState& state = *m_state;
    WorkerSlot* slot = Detail::t_workerSlot;
    // Only a worker of this scheduler links the task to its current task; a worker of another
    // scheduler submits like any other thread, so the task lands in queues this scheduler's
    // workers look at.
    const bool subtask = slot && slot->state == m_state && slot->current;

    std::unique_lock<std::mutex> guard(state.lock, std::defer_lock);
    // From empty to non-empty: wake the workers, unless none that may run sleeps (a worker going
    // to sleep lowers the awake count before it looks at the queued total once more).
    if (state.queuedTotal.fetch_add(1) == 0 && state.awakeWorkers.load() < state.parallelCount.load()) {
        guard.lock();
        state.workSignal.notify_all();
    }
    Task& added = *task;
    if (subtask) {
        Task& parent = *slot->current;
        priority = std::max(priority, parent.m_priority);
        parent.m_unfinished.fetch_add(1);
        added.m_parent = slot->current;
        added.m_rootId = parent.m_rootId;
        added.m_priority = priority;
        slot->queues[priority]->pushBack(task);
    } else {
        added.m_priority = priority;
        state.globalQueues[priority]->pushBack(task);
    }
    state.queued[priority].fetch_add(1);
    if (state.sleepingHelpers.load() > 0) {
        if (!guard.owns_lock()) {
            guard.lock();
        }
        state.helpSignal.notify_all();
    }
}

int Scheduler::maxParallelWorkerThreadsCount() const {
    return m_state->workerCount;
}

int Scheduler::parallelWorkerThreadsCount() const {
    return m_state->parallelCount.load();
}

void Scheduler::setParallelWorkerThreadsCount(int n) {
    SchedulerState& state = *m_state;
    if (n == state.parallelCount.load()) {
        return;
    }
    WorkerSlot* slot = Detail::t_workerSlot;
    if (slot && slot->state == m_state) {
        // It would wait for itself to go idle.
        VELMIX_STOP();
    }
    std::unique_lock<std::mutex> guard(state.lock);
    state.idleSignal.wait(guard, [&] { return state.awakeWorkers.load() == 0; });
    const int clamped = std::min(state.workerCount, n);
    state.parallelCount.store(clamped <= 0 ? 1 : clamped);
    state.parkedSignal.notify_all();
    if (state.queuedTotal.load() > 0) {
        state.workSignal.notify_all();
    }
}

void Scheduler::resetParallelWorkerThreadsCount() {
    setParallelWorkerThreadsCount(m_state->workerCount);
}

void Scheduler::setWorkerThreadsPriority(WorkerThreadPriority priority) {
    SchedulerState& state = *m_state;
    if (priority == state.workerPriority.load()) {
        return;
    }
    const int level = Detail::osPriorityLevel(priority);
    for (Thread& thread : state.threads) {
        Detail::setThreadPriority(thread.handle(), level);
    }
    state.workerPriority.store(priority);
}

Scheduler::WorkerThreadPriority Scheduler::workerThreadsPriority() const {
    return WorkerThreadPriority(m_state->workerPriority.load());
}

Optional<int> Scheduler::getWorkerThreadIndex() {
    if (WorkerSlot* slot = Detail::t_workerSlot) {
        return Optional<int>(slot->index);
    }
    return Optional<int>();
}

Scheduler* Scheduler::getWorkerThreadScheduler() {
    WorkerSlot* slot = Detail::t_workerSlot;
    return slot ? slot->owner : nullptr;
}

bool Scheduler::isWorkerThread() {
    return Detail::t_workerSlot != nullptr;
}

void Scheduler::yieldToHigherTasksPriority() {
    WorkerSlot* slot = Detail::t_workerSlot;
    if (!slot || !slot->current) {
        return;
    }
    const int minPriority = slot->current->m_priority + 1;
    while (slot->state->runOneTask(*slot, minPriority)) {
    }
}

Scheduler& Scheduler::highPriorityInstance() {
    Scheduler* instance = Detail::s_highPriorityInstance.load();
    if (!instance) {
        VELMIX_STOP();
    }
    return *instance;
}

void Scheduler::createHighPriorityInstance() {
    if (Detail::s_highPriorityInstance.load()) {
        return;
    }
    Detail::s_highPriorityInstance.store(
        new Scheduler(String(u"_VELMIX_Global_Scheduler_WorkerThread"), PRIORITY_NORMAL));
}

void Scheduler::destroyHighPriorityInstance() {
    delete Detail::s_highPriorityInstance.exchange(nullptr);
}

} // namespace Velmix
