#pragma once
// Helpers for the scheduler tests: tasks made from lambdas and a gate that blocks until opened.

#include "base/common/SharedPtr.h"
#include "base/thread/Task.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace Velmix::Testing {

/// A task whose body is a lambda taking the task; the protected helpers are public here.
template <typename Body>
class LambdaTask final : public Task {
public:
    explicit LambdaTask(Body body) : m_body(std::move(body)) {}

    SharedPtr<Task> run() override { return m_body(*this); }

    using Task::getWorkerThreadIndex;
    using Task::isRoot;
    using Task::waitForAllSubtasks;
    using Task::yield;

private:
    Body m_body;
};

/// A task running body(task) and returning no follow-up.
template <typename Body>
SharedPtr<LambdaTask<Body>> makeTask(Body body) {
    return makeShared<LambdaTask<Body>>(std::move(body));
}

/// Blocks waiters until opened; generous time limits keep a broken scheduler from hanging a test.
class Gate {
public:
    void open() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_open = true;
        m_signal.notify_all();
    }

    /// Returns whether the gate opened within the limit.
    bool waitOpen(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_signal.wait_for(guard, limit, [this] { return m_open; });
    }

    bool isOpen() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_open;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_signal;
    bool m_open = false;
};

} // namespace Velmix::Testing
