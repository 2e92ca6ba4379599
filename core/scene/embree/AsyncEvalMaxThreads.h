#pragma once
// asyncEvalMaxThreads: runs a body once on every parallel worker of a scheduler, for work that
// needs all workers to take part at the same time (a multi-threaded commit). A spawner task
// submits n - 1 copies of the body as tasks and runs the last copy itself as its follow-up;
// submitted from a worker the copies are its subtasks, so waiting on the returned task waits for
// all n calls.
//
// Thread rules: callable from any thread; the body must be safe to run on n workers at once.

#include "base/common/SharedPtr.h"
#include "base/thread/Scheduler.h"
#include "base/thread/Task.h"

#include <utility>

namespace Velmix {

namespace Detail {

template <typename Body>
class CallableWrapper final : public Task {
public:
    explicit CallableWrapper(const Body& body) : m_body(body) {}

    SharedPtr<Task> run() override {
        m_body();
        return SharedPtr<Task>();
    }

private:
    Body m_body;
};

template <typename Body>
class TaskSpawner final : public Task {
public:
    TaskSpawner(const Body& body, int count, Scheduler& scheduler)
        : m_body(body), m_count(count), m_scheduler(scheduler) {}

    SharedPtr<Task> run() override {
        for (int i = 1; i < m_count; ++i) {
            m_scheduler.submit(makeShared<CallableWrapper<Body>>(m_body), TASK_PRIORITY_DEFAULT);
        }
        return makeShared<CallableWrapper<Body>>(m_body);
    }

private:
    Body m_body;
    int m_count;
    Scheduler& m_scheduler;
};

} // namespace Detail

/// Submits the spawner at the priority and returns it; wait on it for all calls of the body.
template <typename Body>
SharedPtr<Task> asyncEvalMaxThreads(TaskPriority priority, Scheduler& scheduler, Body body) {
    const int count = scheduler.parallelWorkerThreadsCount();
    SharedPtr<Task> spawner = makeShared<Detail::TaskSpawner<Body>>(body, count, scheduler);
    scheduler.submit(spawner, priority);
    return spawner;
}

} // namespace Velmix
