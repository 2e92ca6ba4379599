/*
 * Tests both ways parallelFor can run: the plain loop on the calling thread and the split into
 * tasks on the workers of a Scheduler. BlockedScheduler isolates the first by holding up the only
 * active worker, so whatever completes in the meantime was done by the caller. The other tests use
 * free workers and count calls, add up indices or record which ranges the tasks took. Bodies that
 * run on workers report through atomics, a mutex or a slot per worker, because they are called
 * concurrently.
 */
#include "base/thread/ParallelFor.h"

#include "base/common/Exception.h"
#include "base/thread/TaskTesting.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace Velmix {
namespace {

using Testing::Gate;
using Testing::makeTask;

// A scheduler whose only active worker is blocked until release(): anything that reaches a worker
// waits, so whatever completes meanwhile ran on the calling thread.
class BlockedScheduler {
public:
    BlockedScheduler() {
        // Must come before the submit: the call waits until no worker is awake, which would not
        // happen while the blocker sits at the closed gate.
        scheduler.setParallelWorkerThreadsCount(1);
        m_blocker = makeTask([this](auto&) {
            m_gate.waitOpen();
            return SharedPtr<Task>();
        });
        scheduler.submit(m_blocker, TASK_PRIORITY_HIGHEST);
        m_blocker->waitTillStarted(60000);
    }
    // The scheduler's destructor joins its workers and would hang if one still waited at the gate.
    ~BlockedScheduler() { release(); }

    // May be called more than once: a test can release early and the destructor does so again.
    void release() {
        m_gate.open();
        // Members are destroyed in reverse order, the gate before the scheduler, so the blocker
        // must be done with the gate by then.
        m_blocker->wait();
    }

    Scheduler scheduler;

private:
    Gate m_gate;
    SharedPtr<Task> m_blocker;
};

TEST(ParallelForTest, SmallRangesRunInlineInOrder) {
    BlockedScheduler blocked;
    struct Case {
        int first;
        int last;
        std::uint64_t grain;
    };
    // The sizes are 0, 8, 1 and 10, none above its grain; the second and last equal it, which is
    // the largest range that still runs inline.
    for (const Case& c : {Case{5, 5, 1}, Case{0, 8, 8}, Case{3, 4, 1}, Case{-4, 6, 10}}) {
        std::vector<int> calls;
        parallelFor(c.first, c.last, c.grain, 2, blocked.scheduler, Optional<int>(), [&](int i) {
            EXPECT_FALSE(Scheduler::isWorkerThread());
            calls.push_back(i);
        });
        std::vector<int> expected;
        for (int i = c.first; i < c.last; ++i) {
            expected.push_back(i);
        }
        EXPECT_EQ(calls, expected) << c.first << ".." << c.last << " grain " << c.grain;
    }
}

// The range must be larger than the grain: a smaller one runs on the caller and fails the worker
// count at the end.
template <typename Index>
void checkEveryIndexOnce(Scheduler& scheduler, Index first, Index last, std::uint64_t grain) {
    const std::size_t count = std::size_t(last - first);
    std::unique_ptr<std::atomic<int>[]> calls(new std::atomic<int>[count]);
    for (std::size_t i = 0; i < count; ++i) {
        // Before C++20 a default-constructed atomic holds no defined value, so each counter is set
        // explicitly.
        calls[i] = 0;
    }
    std::atomic<int> onWorkers{0};
    parallelFor(first, last, grain, 2, scheduler, Optional<int>(), [&](Index i) {
        calls[std::size_t(i - first)].fetch_add(1);
        if (Scheduler::isWorkerThread()) {
            onWorkers.fetch_add(1);
        }
    });
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(calls[i].load(), 1) << "index " << i;
    }
    EXPECT_EQ(onWorkers.load(), int(count)) << "split ranges run on the workers";
}

TEST(ParallelForTest, EveryIndexRunsExactlyOnce) {
    Scheduler scheduler;
    checkEveryIndexOnce<int>(scheduler, 0, 1000, 1);
    checkEveryIndexOnce<int>(scheduler, -500, 20011, 7);
    // The smallest range that is split at all: two leaves of one index each.
    checkEveryIndexOnce<std::uint64_t>(scheduler, 0, 2, 1);
    // Starts at 2^40, so an index narrowed to 32 bits anywhere in the tasks would be noticed.
    checkEveryIndexOnce<std::uint64_t>(scheduler, (std::uint64_t(1) << 40), (std::uint64_t(1) << 40) + 100003, 64);
}

// Leaves are found through the body's per-task copy: a by-value member set at a leaf's first call.
TEST(ParallelForTest, RangesAreHalvedDownToTheGrain) {
    Scheduler scheduler;
    struct Case {
        int count;
        std::uint64_t grain;
        std::vector<std::pair<int, int>> leaves;
    };
    // The middle is rounded down, so the lower half is the smaller one. For 7 indices and grain 2
    // the first cut is at 3; 0..3 is cut at 1 and 3..7 at 5, which gives sizes 1, 2, 2 and 2.
    const Case cases[] = {
        {11, 10, {{0, 5}, {5, 11}}},
        {20, 5, {{0, 5}, {5, 10}, {10, 15}, {15, 20}}},
        {7, 2, {{0, 1}, {1, 3}, {3, 5}, {5, 7}}},
        {3, 1, {{0, 1}, {1, 2}, {2, 3}}},
    };
    for (const Case& c : cases) {
        std::mutex lock;
        std::map<int, int> leafEnd;
        // A task either splits or calls its body, so the copies passed on to the halves still hold
        // -1 and a leaf's first call can be told from the later ones. This needs indices that are
        // not negative; every case starts at 0.
        parallelFor(0, c.count, c.grain, 2, scheduler, Optional<int>(), [&, leafFirst = -1, previous = -1](int i) mutable {
            if (leafFirst < 0) {
                leafFirst = i;
            } else {
                EXPECT_EQ(i, previous + 1) << "increasing order inside a leaf";
            }
            previous = i;
            std::lock_guard<std::mutex> guard(lock);
            // Overwritten at each call, so the leaf's last index decides its end. The map orders
            // leaves by their start, whatever order they finished in.
            leafEnd[leafFirst] = i + 1;
        });
        std::vector<std::pair<int, int>> leaves(leafEnd.begin(), leafEnd.end());
        EXPECT_EQ(leaves, c.leaves) << c.count << " indices, grain " << c.grain;
    }
}

TEST(ParallelForTest, AnExceptionArrivesAfterAllOtherIndices) {
    Scheduler scheduler;
    std::atomic<int> processed{0};
    try {
        parallelFor(0, 500, 1, 2, scheduler, Optional<int>(), [&](int i) {
            if (i == 17) {
                throw Exception(String(u"index 17"));
            }
            // Keeps other indices unfinished when index 17 throws, so a parallelFor that returned
            // too early would leave the count short.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            processed.fetch_add(1);
        });
        FAIL() << "no exception";
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "index 17");
    }
    // With grain 1 each leaf is a single index, so the exception costs only index 17 itself.
    EXPECT_EQ(processed.load(), 499);

    // Inline, the loop ends at the failing index.
    std::vector<int> calls;
    EXPECT_THROW(parallelFor(0, 10, 10, 2, scheduler, Optional<int>(),
                             [&](int i) {
                                 calls.push_back(i);
                                 if (i == 3) {
                                     throw Exception(String(u"inline"));
                                 }
                             }),
                 Exception);
    EXPECT_EQ(calls, (std::vector<int>{0, 1, 2, 3}));
}

TEST(ParallelForTest, TimeoutWithBusyWorkersRunsEverythingOnTheCaller) {
    BlockedScheduler blocked;
    std::vector<int> calls;
    std::atomic<int> total{0};
    // The range is above the grain, so a root task is submitted but cannot start; after the
    // timeout it is cancelled and the caller runs the loop. Only the calling thread touches calls,
    // so it needs no lock.
    parallelFor(0, 100, 1, 2, blocked.scheduler, Optional<int>(20), [&](int i) {
        total.fetch_add(1);
        if (!Scheduler::isWorkerThread()) {
            calls.push_back(i);
        }
    });
    std::vector<int> expected;
    for (int i = 0; i < 100; ++i) {
        expected.push_back(i);
    }
    EXPECT_EQ(calls, expected);
    // Let the cancelled root be taken: a task queued behind it at the same priority runs after it.
    blocked.release();
    auto after = makeTask([](auto&) { return SharedPtr<Task>(); });
    blocked.scheduler.submit(after, 2);
    after->wait();
    EXPECT_EQ(total.load(), 100) << "no index ran twice";
}

TEST(ParallelForTest, TimeoutWithFreeWorkersRunsOnTheWorkers) {
    Scheduler scheduler;
    std::atomic<int> total{0};
    // The long timeout lets a free worker start the root first, so the caller must not run the
    // range as well; that would push the total past 1000.
    parallelFor(0, 1000, 4, 2, scheduler, Optional<int>(60000), [&](int) { total.fetch_add(1); });
    EXPECT_EQ(total.load(), 1000);
}

TEST(ParallelForTest, NestedLoopsInsideTasksDoNotDeadlock) {
    Scheduler scheduler;
    std::atomic<std::int64_t> sum{0};
    std::vector<SharedPtr<Task>> roots;
    for (int r = 0; r < 4; ++r) {
        // Every inner loop is waited for on a worker, so the test hangs unless waiting workers go
        // on running queued tasks.
        roots.push_back(makeTask([&](auto&) {
            parallelFor(0, 16, 1, 2, *Scheduler::getWorkerThreadScheduler(), Optional<int>(), [&](int) {
                parallelFor(0, 16, 1, 3, *Scheduler::getWorkerThreadScheduler(), Optional<int>(), [&](int) {
                    parallelFor(0, 64, 2, 2, *Scheduler::getWorkerThreadScheduler(), Optional<int>(),
                                [&](int k) { sum.fetch_add(k); });
                });
            });
            return SharedPtr<Task>();
        }));
        // The roots get priorities 0 to 3, and a subtask is raised to at least its parent's
        // priority, so the nested loops mix several levels.
        scheduler.submit(roots.back(), r);
    }
    for (const auto& root : roots) {
        ASSERT_TRUE(root->waitFor(120000)) << "nested loops hang";
    }
    // One innermost loop adds 0 + ... + 63 = 2016, and it runs 4 * 16 * 16 = 1024 times.
    EXPECT_EQ(sum.load(), std::int64_t(4) * 16 * 16 * (64 * 63 / 2));

    // The same with one active worker, which must run everything itself while it waits.
    scheduler.setParallelWorkerThreadsCount(1);
    sum = 0;
    auto single = makeTask([&](auto&) {
        parallelFor(0, 8, 1, 2, scheduler, Optional<int>(), [&](int) {
            parallelFor(0, 8, 1, 2, scheduler, Optional<int>(), [&](int k) { sum.fetch_add(k); });
        });
        return SharedPtr<Task>();
    });
    scheduler.submit(single, 2);
    ASSERT_TRUE(single->waitFor(120000));
    // Each of the 8 inner loops adds 0 + ... + 7 = 28.
    EXPECT_EQ(sum.load(), 8 * 28);
}

TEST(ParallelForTest, ParallelSumOfAHundredMillionEqualsTheSerialSum) {
    constexpr std::uint64_t count = 100000000;
    auto value = [](std::uint64_t i) { return (i ^ (i >> 7)) % 977u; };
    Scheduler scheduler;
    const int workers = scheduler.maxParallelWorkerThreadsCount();
    std::unique_ptr<std::uint64_t[]> partial(new std::uint64_t[workers * 8]());
    // Eleven rounds of halving bring the range down to 2048 leaves of about 48828 indices, below
    // the grain of 65536. The range is split, so the body runs only on workers and the worker
    // index has a value.
    parallelFor(std::uint64_t(0), count, 1 << 16, 2, scheduler, Optional<int>(), [&](std::uint64_t i) {
        // Per-worker sums, a cache line apart.
        partial[*Scheduler::getWorkerThreadIndex() * 8] += value(i);
    });
    std::uint64_t parallel = 0;
    for (int w = 0; w < workers; ++w) {
        parallel += partial[w * 8];
    }
    std::uint64_t serial = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        serial += value(i);
    }
    // Integer addition gives the same sum in any order, so the results must match exactly however
    // the leaves were spread over the workers.
    EXPECT_EQ(parallel, serial);
}

} // namespace
} // namespace Velmix
