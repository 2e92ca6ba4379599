#pragma once
// parallelFor: runs a loop body over an index range on the workers of a Scheduler. The range is
// cut by recursive halving down to a grain: each task submits its upper half to the scheduler of
// the worker running it (a subtask, taken by that worker or stolen by an idle one) and goes on
// with its lower half as its follow-up, so one worker descends depth-first while the upper
// halves wait in its queue, largest first for thieves.
//
// Thread rules: callable from any thread. The body is called concurrently with distinct indices;
// every task holds its own copy of the body, so state it holds by value is per task and state it
// reaches by reference is shared. An exception thrown by the body reaches the caller once every
// other index has been processed (on the inline paths it ends the loop at once).

#include "base/common/Optional.h"
#include "base/common/SharedPtr.h"
#include "base/thread/Scheduler.h"
#include "base/thread/Task.h"

#include <cstdint>
#include <type_traits>
#include <utility>

namespace Velmix {

namespace Detail {

template <typename Index, typename Body>
class ParallelForTask final : public Task {
public:
    ParallelForTask(Index first, Index last, const Body& body, std::uint64_t grain)
        : m_first(first), m_last(last), m_body(body), m_grain(grain) {}

    SharedPtr<Task> run() override {
        const Index size = Index(m_last - m_first);
        if (std::uint64_t(size) <= m_grain) {
            for (Index i = m_first; i < m_last; ++i) {
                m_body(i);
            }
            return SharedPtr<Task>();
        }
        const Index mid = Index(m_first + size / 2);
        Scheduler::getWorkerThreadScheduler()->submit(
            makeShared<ParallelForTask>(mid, m_last, m_body, m_grain), TASK_PRIORITY_DEFAULT);
        return makeShared<ParallelForTask>(m_first, mid, m_body, m_grain);
    }

private:
    Index m_first;
    Index m_last;
    Body m_body;
    std::uint64_t m_grain;
};

} // namespace Detail

/// Calls body(i) once for every i in [first, last) and returns when all calls have finished.
/// Ranges of at most grain indices run inline on the calling thread. Otherwise a root task is
/// submitted at priority; with a timeout, when no worker has started it within timeout
/// milliseconds it is cancelled and the calling thread runs the whole range itself, in order.
template <typename Index, typename Body>
void parallelFor(Index first, Index last, std::uint64_t grain, TaskPriority priority, Scheduler& scheduler,
                 Optional<int> timeout, Body body) {
    static_assert(std::is_integral_v<Index>, "parallelFor needs an integral index");
    const Index size = Index(last - first);
    if (std::uint64_t(size) <= grain) {
        for (Index i = first; i < last; ++i) {
            body(i);
        }
        return;
    }
    SharedPtr<Task> root = makeShared<Detail::ParallelForTask<Index, Body>>(first, last, body, grain);
    scheduler.submit(root, priority);
    if (timeout.hasValue()) {
        try {
            root->waitFor(*timeout);
        } catch (...) {
            // The root's body failed, so it has started: the wait below reports the failure once
            // no task of the loop runs any more.
        }
        if (root->cancel()) {
            for (Index i = first; i < last; ++i) {
                body(i);
            }
            return;
        }
    }
    root->wait();
}

} // namespace Velmix
