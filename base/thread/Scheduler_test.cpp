/*
 * Runs small tasks on real schedulers and checks what the submitting threads can observe: order,
 * priorities, thread identity, results, errors and CPU use. Bodies report through locals captured
 * by reference, and the tests mostly read these after waiting on the task that writes them. Where
 * order matters, a test limits the pool to one active worker and holds a body at a Gate until the
 * other tasks are queued, so the outcome does not depend on timing. Two helpers serve several
 * tests: one turns a thrown Exception into its message, the other measures the process's CPU time
 * while the pool should be asleep.
 */
#include "base/thread/Scheduler.h"

#include "base/common/Exception.h"
#include "base/thread/ParallelFor.h"
#include "base/thread/TaskTesting.h"
#include "base/thread/ThreadUtils.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace Velmix {
namespace {

using Testing::Gate;
using Testing::makeTask;

// Hands back a marker text when nothing is thrown, so comparing with an expected message also
// fails if the call succeeds. Exceptions not derived from Exception pass through to the caller.
std::string messageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const Exception& error) {
        return error.what();
    }
    return "(no exception)";
}

TEST(SchedulerTest, StartsOneNamedWorkerPerLogicalProcessor) {
    Scheduler scheduler(String(u"_VELMIX_Test_Scheduler_WorkerThread"));
    const int count = Utils::getLogicalProcessorCount();
    EXPECT_EQ(scheduler.maxParallelWorkerThreadsCount(), count);
    EXPECT_EQ(scheduler.parallelWorkerThreadsCount(), count);
    EXPECT_EQ(scheduler.workerThreadsPriority(), Scheduler::PRIORITY_NORMAL);

    char name[32] = {};
    unsigned mxcsr = 0;
    std::size_t stackSize = 0;
    Optional<int> index;
    Scheduler* owner = nullptr;
    // The body has to collect these values itself, because the name, MXCSR, stack and worker slot
    // all belong to the thread that runs it. The locals are plain variables, so they may be read
    // only after the wait below.
    auto task = makeTask([&](auto&) {
        pthread_getname_np(pthread_self(), name, sizeof(name));
        mxcsr = _mm_getcsr();
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stackSize);
        pthread_attr_destroy(&attributes);
        index = Scheduler::getWorkerThreadIndex();
        owner = Scheduler::getWorkerThreadScheduler();
        return SharedPtr<Task>();
    });
    scheduler.submit(task, 2);
    task->wait();
    // Linux keeps at most 15 characters of a thread name plus the terminator, so the 35-character
    // name given above comes back cut after "Sc".
    EXPECT_STREQ(name, "_VELMIX_Test_Sc");
    // Bit 15 (0x8000) is flush-to-zero and bit 6 (0x0040) is denormals-are-zero. The mask leaves
    // out the other bits, such as the sticky exception flags, which earlier arithmetic may have
    // set.
    EXPECT_EQ(mxcsr & 0x8040u, 0x8040u) << "flush-to-zero and denormals-are-zero";
    // 0x300000 is 3 * 1048576 bytes, the 3 MB stack. The check is a lower bound, so a larger stack
    // passes too.
    EXPECT_GE(stackSize, std::size_t(0x300000));
    // Stops the test here if the index is empty, since the next two lines dereference it.
    ASSERT_TRUE(index.hasValue());
    EXPECT_GE(*index, 0);
    EXPECT_LT(*index, count);
    EXPECT_EQ(owner, &scheduler);

    // The thread that made the scheduler is no worker.
    EXPECT_FALSE(Scheduler::getWorkerThreadIndex().hasValue());
    EXPECT_EQ(Scheduler::getWorkerThreadScheduler(), nullptr);
    EXPECT_FALSE(Scheduler::isWorkerThread());
}

TEST(SchedulerTest, DefaultNameAndRejectedArguments) {
    Scheduler scheduler;
    char name[32] = {};
    auto task = makeTask([&](auto&) {
        pthread_getname_np(pthread_self(), name, sizeof(name));
        return SharedPtr<Task>();
    });
    scheduler.submit(task, 0);
    task->wait();
    EXPECT_STREQ(name, "_VELMIX_Schedul");

    // 5 and -1 lie just outside the valid range 0 to 4 on either side; a null task is refused as
    // well, even at a valid priority.
    EXPECT_THROW(scheduler.submit(makeTask([](auto&) { return SharedPtr<Task>(); }), 5), Exception);
    EXPECT_THROW(scheduler.submit(makeTask([](auto&) { return SharedPtr<Task>(); }), -1), Exception);
    EXPECT_THROW(scheduler.submit(SharedPtr<Task>(), 2), Exception);
}

// A subtask never runs below its parent: ten subtasks submitted at priority 0 from a priority-3
// body run at 3, and the parent stays unfinished until its body and all of them have finished.
TEST(SchedulerTest, SubtasksInheritPriorityAndKeepTheParentUnfinished) {
    Scheduler scheduler;
    Gate release;
    Gate bodyReturned;
    std::atomic<int> subtasksDone{0};
    std::vector<SharedPtr<Task>> subtasks;
    int countAfterSubmit = 0;
    std::uint64_t parentId = 0;

    auto parent = makeTask([&](auto& self) {
        for (int i = 0; i < 10; ++i) {
            // Each subtask blocks on the gate, so none can finish before the test thread opens it.
            // This keeps the unfinished count and the parent's state fixed while they are checked.
            auto subtask = makeTask([&](auto&) {
                release.waitOpen();
                subtasksDone.fetch_add(1);
                return SharedPtr<Task>();
            });
            subtasks.push_back(subtask);
            // Submitting from inside the body, to the scheduler that runs it, is what makes these
            // tasks subtasks. The same call from the test thread would create root tasks with
            // priority 0.
            Scheduler::getWorkerThreadScheduler()->submit(subtask, 0);
        }
        // Counts the parent itself plus its ten held subtasks, hence 11. The count has to be taken
        // before the gate opens, or finished subtasks would already have lowered it.
        countAfterSubmit = self.unfinishedCount();
        bodyReturned.open();
        return SharedPtr<Task>();
    });
    parentId = parent->id();
    scheduler.submit(parent, 3);
    // Once this gate is open the body has filled subtasks and countAfterSubmit, so the test thread
    // may read both without a lock.
    ASSERT_TRUE(bodyReturned.waitOpen());
    EXPECT_EQ(countAfterSubmit, 11);
    EXPECT_EQ(parent->priority(), 3);
    for (const auto& subtask : subtasks) {
        EXPECT_EQ(subtask->priority(), 3);
        EXPECT_EQ(subtask->rootTaskId(), parentId);
    }
    EXPECT_FALSE(parent->isFinished());
    // Twenty milliseconds pass without the parent finishing, although its body has nothing left to
    // do: the held subtasks alone keep it open.
    EXPECT_FALSE(parent->waitFor(20));
    release.open();
    parent->wait();
    EXPECT_EQ(subtasksDone.load(), 10);
    EXPECT_EQ(parent->unfinishedCount(), 0);
    EXPECT_EQ(parent->rootTaskId(), parentId);
}

// With one active worker: a priority-1 task from outside waits until the running priority-2 task
// has finished, even while that task waits (the waiting worker only helps with priority >= 2).
TEST(SchedulerTest, WaitingWorkerNeverRunsLowerPriorityTasks) {
    Scheduler scheduler;
    // With a single active worker, the child below can run only if that worker takes it while
    // waiting inside the body of high.
    scheduler.setParallelWorkerThreadsCount(1);
    Gate lowSubmitted;
    std::mutex orderLock;
    std::vector<std::string> order;
    auto record = [&](const char* event) {
        std::lock_guard<std::mutex> guard(orderLock);
        order.push_back(event);
    };

    auto high = makeTask([&](auto&) {
        // Holds the body until low is in the global queue. Otherwise low might arrive after the
        // wait, and the test would not show that the waiting worker passes it over.
        lowSubmitted.waitOpen();
        auto child = makeTask([&](auto&) {
            record("child");
            return SharedPtr<Task>();
        });
        Scheduler::getWorkerThreadScheduler()->submit(child, 2);
        // The wait accepts tasks of at least the current task's priority, 2. The child at 2
        // qualifies and runs inside this call; low at 1 does not, so it stays queued until high
        // has returned.
        child->wait();
        record("high done");
        return SharedPtr<Task>();
    });
    auto low = makeTask([&](auto&) {
        record("low");
        return SharedPtr<Task>();
    });
    scheduler.submit(high, 2);
    ASSERT_TRUE(high->waitTillStarted(60000));
    scheduler.submit(low, 1);
    lowSubmitted.open();
    high->wait();
    low->wait();
    EXPECT_EQ(order, (std::vector<std::string>{"child", "high done", "low"}));
}

TEST(SchedulerTest, CancelBeforeAndAfterStart) {
    Scheduler scheduler;
    // The blocker occupies the only active worker, so the second task is certain to be still
    // queued when it is cancelled.
    scheduler.setParallelWorkerThreadsCount(1);
    Gate release;
    auto blocker = makeTask([&](auto&) {
        release.waitOpen();
        return SharedPtr<Task>();
    });
    std::atomic<bool> ran{false};
    auto queued = makeTask([&](auto&) {
        ran = true;
        return SharedPtr<Task>();
    });
    scheduler.submit(blocker, 2);
    ASSERT_TRUE(blocker->waitTillStarted(60000));
    scheduler.submit(queued, 2);

    EXPECT_TRUE(queued->cancel());
    EXPECT_TRUE(queued->cancel()) << "stays cancelled";
    EXPECT_FALSE(queued->isFinished()) << "finished only once a worker has taken it";
    EXPECT_FALSE(blocker->cancel()) << "already started";
    // A cancelled task never counts as started, so this gives up after its 10 ms, and so does the
    // same call after the task has finished.
    EXPECT_FALSE(queued->waitTillStarted(10));
    release.open();
    // Waiting on a task cancelled by cancel() returns normally. This differs from a task dropped
    // by a destroyed scheduler, whose wait throws.
    queued->wait();
    EXPECT_TRUE(queued->isFinished());
    EXPECT_FALSE(ran.load());
    EXPECT_FALSE(queued->waitTillStarted(10));
    blocker->wait();
}

TEST(SchedulerTest, WaitForWithoutTimeReturnsAtOnceAndNeverRethrows) {
    Scheduler scheduler;
    // The return type is spelled out because a body that only throws would otherwise be deduced to
    // return void, not a task.
    auto failing = makeTask([](auto&) -> SharedPtr<Task> { throw Exception(String(u"failed")); });
    scheduler.submit(failing, 2);
    EXPECT_EQ(messageOf([&] { failing->wait(); }), "failed");
    // A zero or negative time only asks whether the task is finished: true here although it
    // failed, with no exception. The positive time further down does rethrow the failure.
    for (int ms : {0, -5}) {
        EXPECT_TRUE(failing->waitFor(ms));
    }
    EXPECT_EQ(messageOf([&] { failing->waitFor(1000); }), "failed");

    Gate release;
    auto blocked = makeTask([&](auto&) {
        release.waitOpen();
        return SharedPtr<Task>();
    });
    scheduler.submit(blocked, 2);
    // The same question about an unfinished task gives false without blocking, which matters
    // because the gate is opened only later on this same thread.
    for (int ms : {0, -5}) {
        EXPECT_FALSE(blocked->waitFor(ms));
    }
    EXPECT_FALSE(blocked->waitFor(5));
    release.open();
    EXPECT_TRUE(blocked->waitFor(60000));
}

// A body that returns a follow-up: the follow-up runs at once on the same thread at the body's
// priority, as a subtask; waiting on the first task waits for the whole chain.
TEST(SchedulerTest, FollowUpsRunOnTheSameThreadAtTheBodysPriority) {
    Scheduler scheduler;
    struct Step {
        pthread_t thread;
        int priority;
    };
    // No lock guards steps or chain: the bodies of one chain run one after another, and the test
    // thread reads both only after waiting on the first task.
    std::vector<Step> steps;
    std::vector<SharedPtr<Task>> chain;
    std::uint64_t firstId = 0;
    // Held in a named std::function so that the inner body can call it again to build the next
    // step. It is captured by reference and must outlive the whole chain, which the wait ensures.
    std::function<SharedPtr<Task>(int)> makeStep = [&](int left) -> SharedPtr<Task> {
        // left is captured by value because the makeStep call that owns it has returned by the
        // time the body runs.
        auto task = makeTask([&, left](auto& self) -> SharedPtr<Task> {
            // The pause gives other idle workers time to take a follow-up, so one that was queued
            // instead of run in place would probably show up on another thread.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            steps.push_back({pthread_self(), self.priority()});
            return left > 0 ? makeStep(left - 1) : SharedPtr<Task>();
        });
        chain.push_back(task);
        return task;
    };
    SharedPtr<Task> first = makeStep(3);
    firstId = first->id();
    scheduler.submit(first, 4);
    first->wait();
    // makeStep(3) yields bodies with left 3, 2, 1 and 0, so four steps. The check stops the test
    // before steps[0] is used on an empty vector.
    ASSERT_EQ(steps.size(), 4u);
    for (const Step& step : steps) {
        EXPECT_TRUE(pthread_equal(step.thread, steps[0].thread));
        EXPECT_EQ(step.priority, 4);
    }
    for (const auto& task : chain) {
        EXPECT_TRUE(task->isFinished());
        EXPECT_EQ(task->rootTaskId(), firstId);
    }
}

// A body that returns itself runs again; a very long chain of follow-ups neither recurses on
// finishing nor on release.
TEST(SchedulerTest, RepeatedBodiesAndLongFollowUpChains) {
    Scheduler scheduler;
    int runs = 0;
    auto repeating = makeTask([&](auto& self) -> SharedPtr<Task> {
        // Runs one to four return the task itself and so repeat it; the fifth finds 5 < 5 false
        // and returns null, which ends the chain.
        return ++runs < 5 ? self.sharedFromThis() : SharedPtr<Task>();
    });
    scheduler.submit(repeating, 2);
    repeating->wait();
    EXPECT_EQ(runs, 5);

    // Builds its successor only when it runs, so the chain grows link by link instead of existing
    // up front. The shared counter can be a plain int because the links run in turn.
    struct ChainTask : Task {
        explicit ChainTask(int left, int* count) : left(left), count(count) {}
        SharedPtr<Task> run() override {
            ++*count;
            return left > 0 ? makeShared<ChainTask>(left - 1, count) : SharedPtr<Task>();
        }
        int left;
        int* count;
    };
    int count = 0;
    // Links with left from 300000 down to 0 make 300001 runs. If finishing or releasing them
    // recursed once per link, a 3 MB worker stack would leave only about ten bytes per level and
    // overflow.
    SharedPtr<Task> head = makeShared<ChainTask>(300000, &count);
    scheduler.submit(head, 2);
    head->wait();
    EXPECT_EQ(count, 300001);
}

TEST(SchedulerTest, SubtaskExceptionsReachEveryWaiterUpTheTree) {
    Scheduler scheduler;
    std::string fromSubtaskWait;
    std::string fromWaitForAll;
    auto parent = makeTask([&](auto& self) {
        Scheduler& own = *Scheduler::getWorkerThreadScheduler();
        auto first = makeTask([](auto&) -> SharedPtr<Task> { throw Exception(String(u"first")); });
        own.submit(first, 2);
        // The wait rethrows inside the body, but messageOf catches it, so the body carries on and
        // returns normally. What the parent's waiter sees later therefore comes from the failed
        // subtasks, not from the body.
        fromSubtaskWait = messageOf([&] { first->wait(); });
        auto second = makeTask([](auto&) -> SharedPtr<Task> { throw Exception(String(u"second")); });
        own.submit(second, 2);
        fromWaitForAll = messageOf([&] { self.waitForAllSubtasks(); });
        return SharedPtr<Task>();
    });
    scheduler.submit(parent, 2);
    // The parent reports "first" even though its own body threw nothing, because a subtask's
    // failure is passed up to its parent.
    EXPECT_EQ(messageOf([&] { parent->wait(); }), "first");
    EXPECT_EQ(fromSubtaskWait, "first");
    EXPECT_EQ(fromWaitForAll, "first") << "a second failure does not replace the first";

    // A failure three levels down, inside a follow-up, reaches the root's waiter.
    auto root = makeTask([](auto&) -> SharedPtr<Task> {
        // The leaf is a subtask of the follow-up, which is a subtask of middle, which is a subtask
        // of root. The error has to climb through all of them, although each of those bodies
        // returned normally.
        auto middle = makeTask([](auto&) -> SharedPtr<Task> {
            return makeTask([](auto&) -> SharedPtr<Task> {
                auto leaf = makeTask([](auto&) -> SharedPtr<Task> { throw Exception(String(u"deep")); });
                Scheduler::getWorkerThreadScheduler()->submit(leaf, 2);
                return SharedPtr<Task>();
            });
        });
        Scheduler::getWorkerThreadScheduler()->submit(middle, 2);
        return SharedPtr<Task>();
    });
    scheduler.submit(root, 2);
    EXPECT_EQ(messageOf([&] { root->wait(); }), "deep");
    // A second wait throws again, so the stored failure is kept and not used up by the first
    // waiter.
    EXPECT_EQ(messageOf([&] { root->waitFor(1000); }), "deep");

    // Workers survive failing bodies.
    std::atomic<int> done{0};
    std::vector<SharedPtr<Task>> tasks;
    for (int i = 0; i < 200; ++i) {
        // i is captured by value, since the loop moves on before the body runs. The counter is
        // raised before the throw, so failing bodies are counted as well.
        tasks.push_back(makeTask([&, i](auto&) -> SharedPtr<Task> {
            done.fetch_add(1);
            if (i % 2) {
                throw std::runtime_error("odd");
            }
            return SharedPtr<Task>();
        }));
        scheduler.submit(tasks.back(), 2);
    }
    int failures = 0;
    for (const auto& task : tasks) {
        // The original exception type survives the trip through the task, so std::runtime_error
        // can be caught as such. The 100 odd values of i from 1 to 199 account for the failures.
        try {
            task->wait();
        } catch (const std::runtime_error&) {
            ++failures;
        }
    }
    EXPECT_EQ(failures, 100);
    EXPECT_EQ(done.load(), 200);
}

TEST(SchedulerTest, ParallelCountIsClampedAndLimitsTheWorkersThatRun) {
    Scheduler scheduler;
    const int workers = scheduler.maxParallelWorkerThreadsCount();
    struct Case {
        int requested;
        int expected;
    };
    // 0 and -3 are raised to 1, and a request of seven more than the pool has is lowered to its
    // size; 2 and 1 are taken as they are.
    for (const Case& c : {Case{0, 1}, Case{-3, 1}, Case{workers + 7, workers}, Case{2, 2}, Case{1, 1}}) {
        scheduler.setParallelWorkerThreadsCount(c.requested);
        EXPECT_EQ(scheduler.parallelWorkerThreadsCount(), c.expected) << "requested " << c.requested;
    }

    // With one active worker nothing is stolen: every task and subtask runs on worker 0; with two,
    // only workers 0 and 1 run.
    for (int active : {1, 2}) {
        scheduler.setParallelWorkerThreadsCount(active);
        std::mutex lock;
        std::set<int> seen;
        parallelFor(0, 2000, 1, 2, scheduler, Optional<int>(), [&](int) {
            std::lock_guard<std::mutex> guard(lock);
            // The index is dereferenced without a check, so this relies on every iteration running
            // on a worker. On any other thread the Optional would be empty.
            seen.insert(*Scheduler::getWorkerThreadIndex());
        });
        for (int index : seen) {
            // Only the upper bound is checked: with two active workers it is fine if worker 0
            // happens to do everything.
            EXPECT_LT(index, active);
        }
    }
    scheduler.resetParallelWorkerThreadsCount();
    EXPECT_EQ(scheduler.parallelWorkerThreadsCount(), workers);

    // The same count returns at once, even while a worker is busy.
    Gate release;
    auto busy = makeTask([&](auto&) {
        release.waitOpen();
        return SharedPtr<Task>();
    });
    scheduler.submit(busy, 2);
    ASSERT_TRUE(busy->waitTillStarted(60000));
    // If this call waited for idle workers it would never return, because the busy task is
    // released only by the next line on this same thread.
    scheduler.setParallelWorkerThreadsCount(workers);
    release.open();
    busy->wait();

    // From one of its own workers it would wait for itself.
    auto inside = makeTask([&](auto&) {
        // The call throws inside the body, and the exception reaches the test thread through the
        // wait on the task.
        scheduler.setParallelWorkerThreadsCount(1);
        return SharedPtr<Task>();
    });
    scheduler.submit(inside, 2);
    EXPECT_THROW(inside->wait(), Exception);
}

TEST(SchedulerTest, WorkerPriorities) {
    Scheduler scheduler(String(u"prio"), Scheduler::PRIORITY_BELOW_NORMAL);
    EXPECT_EQ(scheduler.workerThreadsPriority(), Scheduler::PRIORITY_BELOW_NORMAL);
    auto nicesOfWorkers = [&] {
        std::mutex lock;
        std::set<int> nices;
        parallelFor(0, 512, 1, 2, scheduler, Optional<int>(), [&](int) {
            // On Linux nice values belong to single threads, and an id of 0 means the calling one,
            // so this reads the value of the worker that runs the iteration.
            const int nice = getpriority(PRIO_PROCESS, 0);
            std::lock_guard<std::mutex> guard(lock);
            nices.insert(nice);
            // Keeps each iteration long enough for other workers to join the loop. The lock is
            // still held here, but nice was read before taking it.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        });
        return nices;
    };
    // Lowering needs no privileges: in force when the constructor returns.
    EXPECT_EQ(nicesOfWorkers(), std::set<int>{Detail::niceForPriority(-1)});

    // rfind with start position 0 can match only at the very beginning, so it returns 0 exactly
    // when the message starts with this prefix. The rest, which follows the opening parenthesis,
    // is left open.
    EXPECT_EQ(messageOf([&] { scheduler.setWorkerThreadsPriority(Scheduler::WorkerThreadPriority(3)); })
                  .rfind("STOP@base/thread/Scheduler.cpp(", 0),
              0u);
    EXPECT_EQ(scheduler.workerThreadsPriority(), Scheduler::PRIORITY_BELOW_NORMAL);

    // Goes from below normal to idle, a further lowering, so it takes effect without privileges.
    // 19 is the weakest nice value Linux has.
    scheduler.setWorkerThreadsPriority(Scheduler::PRIORITY_IDLE);
    EXPECT_EQ(scheduler.workerThreadsPriority(), Scheduler::PRIORITY_IDLE);
    EXPECT_EQ(nicesOfWorkers(), std::set<int>{19});
}

TEST(SchedulerTest, NiceValuesOfTheWorkerPriorities) {
    const int base = getpriority(PRIO_PROCESS, 0);
    struct Case {
        int level;
        int nice;
    };
    // Expected values are relative to this thread's own nice value and limited to -20 .. 19. With
    // a base of 0 they are 19, 5, 0, -5 and -10; with a base of 18, level -1 would give 23 and is
    // cut to 19.
    for (const Case& c : {Case{-15, 19}, Case{-1, base + 5}, Case{0, base}, Case{1, base - 5}, Case{2, base - 10}}) {
        EXPECT_EQ(Detail::niceForPriority(c.level), std::clamp(c.nice, -20, 19)) << c.level;
    }
}

TEST(SchedulerTest, YieldRunsHigherPriorityTasksFirst) {
    Scheduler scheduler;
    scheduler.setParallelWorkerThreadsCount(1);
    Gate submitted;
    std::vector<std::string> order;
    auto urgent = makeTask([&](auto&) {
        order.push_back("urgent");
        return SharedPtr<Task>();
    });
    auto sameLevel = makeTask([&](auto&) {
        order.push_back("same level");
        return SharedPtr<Task>();
    });
    // Held at the gate until both other tasks are queued. The yield then takes only priorities
    // above 2, so urgent at 4 runs inside it, while sameLevel at 2 has to wait until this body has
    // returned.
    auto body = makeTask([&](auto& self) {
        submitted.waitOpen();
        self.yield();
        order.push_back("after yield");
        return SharedPtr<Task>();
    });
    scheduler.submit(body, 2);
    ASSERT_TRUE(body->waitTillStarted(60000));
    scheduler.submit(sameLevel, 2);
    scheduler.submit(urgent, 4);
    submitted.open();
    body->wait();
    sameLevel->wait();
    urgent->wait();
    EXPECT_EQ(order, (std::vector<std::string>{"urgent", "after yield", "same level"}));

    // Outside a worker it does nothing.
    Scheduler::yieldToHigherTasksPriority();
}

TEST(SchedulerTest, WorkerThreadIndexInsideAndOutsideTasks) {
    Scheduler scheduler;
    int index = -1;
    auto task = makeTask([&](auto& self) {
        index = self.getWorkerThreadIndex();
        // EXPECT works inside a body, but ASSERT would not compile here: on failure it returns
        // without a value, and this lambda must return a task.
        EXPECT_TRUE(self.isRoot());
        return SharedPtr<Task>();
    });
    scheduler.submit(task, 2);
    task->wait();
    EXPECT_GE(index, 0);
    auto outside = makeTask([](auto&) { return SharedPtr<Task>(); });
    // This task was never submitted, and the calling thread has no worker index, so reading the
    // index throws.
    EXPECT_EQ(messageOf([&] { outside->getWorkerThreadIndex(); }), "bad_optional_access");
}

// A worker of one scheduler submits to another and waits: the task is a root task there, run by
// that scheduler's workers, and the wait returns.
TEST(SchedulerTest, SubmittingToAnotherSchedulerFromAWorker) {
    Scheduler first(String(u"first"));
    Scheduler second(String(u"second"));
    Scheduler* ranOn = nullptr;
    bool wasRoot = false;
    std::uint64_t outerRoot = 0;
    auto outer = makeTask([&](auto&) {
        auto inner = makeTask([&](auto& self) {
            ranOn = Scheduler::getWorkerThreadScheduler();
            wasRoot = self.isRoot();
            return SharedPtr<Task>();
        });
        // Here the worker's own scheduler is first, not second, so the task does not become a
        // subtask of outer.
        second.submit(inner, 1);
        inner->wait();
        // A root task's root id is its own id; a subtask would show the id of the task at the top
        // of its tree.
        outerRoot = inner->rootTaskId() == inner->id() ? 1 : 0;
        return SharedPtr<Task>();
    });
    first.submit(outer, 3);
    // The time limit turns a wait that never wakes up across schedulers into a test failure
    // instead of a hang.
    ASSERT_TRUE(outer->waitFor(60000));
    EXPECT_EQ(ranOn, &second);
    EXPECT_TRUE(wasRoot);
    EXPECT_EQ(outerRoot, 1u);

    // Loops that cross the two schedulers both ways.
    std::atomic<std::int64_t> sum{0};
    parallelFor(0, 64, 1, 2, first, Optional<int>(), [&](int i) {
        // i * 100 + j takes each value from 0 to 6399 exactly once, so the sum must be 6400 * 6399
        // / 2 = 20476800. A lost or repeated iteration would normally change it.
        parallelFor(0, 100, 4, 2, second, Optional<int>(), [&](int j) { sum.fetch_add(i * 100 + j); });
    });
    EXPECT_EQ(sum.load(), std::int64_t(6400) * 6399 / 2);
}

TEST(SchedulerTest, DestroyingWithQueuedTasksFinishesThemUnrun) {
    auto scheduler = std::make_unique<Scheduler>();
    scheduler->setParallelWorkerThreadsCount(1);
    Gate release;
    auto blocker = makeTask([&](auto&) {
        release.waitOpen();
        return SharedPtr<Task>();
    });
    scheduler->submit(blocker, 2);
    ASSERT_TRUE(blocker->waitTillStarted(60000));
    std::atomic<int> ran{0};
    std::vector<SharedPtr<Task>> queued;
    // Twenty tasks go to each of the five priorities, all behind the blocker, which holds the only
    // active worker.
    for (int i = 0; i < 100; ++i) {
        queued.push_back(makeTask([&](auto&) {
            ran.fetch_add(1);
            return SharedPtr<Task>();
        }));
        scheduler->submit(queued.back(), i % 5);
    }
    // A thread that waits on the last one must wake up when the scheduler goes.
    std::string waiterResult;
    std::thread waiter([&] {
        try {
            queued.back()->wait();
            waiterResult = "ran";
        } catch (const Exception& error) {
            waiterResult = error.what();
        }
    });
    // The destructor joins the workers, and one of them is held by the gate that this thread opens
    // below. Called directly from here, it would never return.
    std::thread destroyer([&] { scheduler.reset(); });
    // Gives the destructor time to begin and the waiter time to block. Nothing depends on it
    // strictly: the checks below accept a task that ran as well as one that was dropped.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    release.open();
    destroyer.join();
    waiter.join();

    int dropped = 0;
    for (const auto& task : queued) {
        // The tasks outlive their scheduler through the pointers in queued, so they can still be
        // queried and waited on after it has gone.
        EXPECT_TRUE(task->isFinished());
        try {
            task->wait();
        } catch (const Exception& error) {
            EXPECT_STREQ(error.what(), "Task not run: its scheduler was destroyed");
            ++dropped;
        }
    }
    // Each task must either have run or report that it was dropped, so the two counts add up to
    // 100 however the destruction was timed.
    EXPECT_EQ(ran.load() + dropped, 100);
    EXPECT_TRUE(waiterResult == "ran" || waiterResult == "Task not run: its scheduler was destroyed")
        << waiterResult;
}

/// The CPU time the whole process uses while the calling thread sleeps for half a second (after
/// 50 ms for the others to settle).
double cpuSecondsOfHalfASecond() {
    // This clock adds up the CPU time of all threads in the process, so a spinning worker shows up
    // even though the measuring thread is asleep.
    const auto cpuSeconds = [] {
        timespec now;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double before = cpuSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return cpuSeconds() - before;
}

TEST(SchedulerTest, IdleWorkersSleep) {
    Scheduler scheduler;
    std::atomic<std::int64_t> sum{0};
    // Puts the workers to work first, so the measurement covers going back to sleep after a loop
    // and not just a pool that was never used.
    parallelFor(0, 100000, 16, 2, scheduler, Optional<int>(), [&](int i) { sum.fetch_add(i); });
    // The sum is 4999950000, which does not fit in 32 bits; the cast comes first so that the
    // multiplication is done in 64 bits as well.
    EXPECT_EQ(sum.load(), std::int64_t(100000) * 99999 / 2);
    const double used = cpuSecondsOfHalfASecond();
    // Spinning workers would burn about 0.5 s each.
    EXPECT_LT(used, 0.25) << "CPU seconds used by an idle pool";
}

// A worker that waits for a task it cannot help with (here one on another scheduler) sleeps too.
TEST(SchedulerTest, WaitingWorkersSleepWhenThereIsNothingToRun) {
    Scheduler first(String(u"first"));
    Scheduler second(String(u"second"));
    second.setParallelWorkerThreadsCount(1);
    Gate release;
    auto blocker = makeTask([&](auto&) {
        release.waitOpen();
        return SharedPtr<Task>();
    });
    second.submit(blocker, 2);
    ASSERT_TRUE(blocker->waitTillStarted(60000));
    // Queued behind the blocker on the only active worker of second, so it cannot run until the
    // gate opens.
    auto awaited = makeTask([](auto&) { return SharedPtr<Task>(); });
    second.submit(awaited, 2);
    std::atomic<int> waiting{0};
    std::vector<SharedPtr<Task>> waiters;
    for (int i = 0; i < 8; ++i) {
        waiters.push_back(makeTask([&](auto&) {
            waiting.fetch_add(1);
            // The worker belongs to first and cannot run this task itself. It looks for work for a
            // limited number of rounds, then sleeps until the task changes or work of its priority
            // arrives.
            awaited->wait();
            return SharedPtr<Task>();
        }));
        first.submit(waiters.back(), 2);
    }
    // All eight start even with fewer than eight workers: a waiting worker helps with queued tasks
    // of priority 2 or more, so it can start another waiter inside its own wait.
    for (const auto& waiterTask : waiters) {
        ASSERT_TRUE(waiterTask->waitTillStarted(60000));
    }
    const double used = cpuSecondsOfHalfASecond();
    EXPECT_LT(used, 0.25) << "CPU seconds used by 8 waiting workers";
    // Releases the whole chain: the blocker returns, the worker of second takes the awaited task,
    // and its finishing wakes the sleeping waiters.
    release.open();
    for (const auto& waiterTask : waiters) {
        waiterTask->wait();
    }
    EXPECT_EQ(waiting.load(), 8);
}

// A task split recursively into subtasks that each sum their half; every level joins its
// subtasks with waitForAllSubtasks.
class SumTask final : public Task {
public:
    // The range is half-open: first is included, last is not. result is not owned and must stay
    // valid until the task has finished.
    SumTask(std::uint64_t first, std::uint64_t last, std::uint64_t* result) : m_first(first), m_last(last), m_result(result) {}

    // Deterministic but uneven values below 1000003, for example value(1) = 2654435761 % 1000003 =
    // 427799. For i below 100000000 the product stays under 2.7e17, so 64 bits hold it.
    static std::uint64_t value(std::uint64_t i) { return (i * 2654435761u) % 1000003u; }

    SharedPtr<Task> run() override {
        // Ranges of up to 200000 are summed directly. Starting from 100000000, eight halvings give
        // 390625, still too long, and the ninth gives 195312 or 195313, so the tree ends in 512
        // leaves.
        if (m_last - m_first <= 200000) {
            std::uint64_t sum = 0;
            for (std::uint64_t i = m_first; i < m_last; ++i) {
                sum += value(i);
            }
            *m_result = sum;
            return SharedPtr<Task>();
        }
        const std::uint64_t mid = m_first + (m_last - m_first) / 2;
        // The subtasks write into these locals of the running body, so the body must not read them
        // or return before both subtasks have finished. The join below guarantees that.
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        // Null on threads that are not workers, so this task has to be submitted; calling run
        // directly on a range long enough to split would fail here.
        Scheduler& scheduler = *Scheduler::getWorkerThreadScheduler();
        scheduler.submit(makeShared<SumTask>(m_first, mid, &low), 2);
        scheduler.submit(makeShared<SumTask>(mid, m_last, &high), 2);
        waitForAllSubtasks();
        *m_result = low + high;
        return SharedPtr<Task>();
    }

private:
    std::uint64_t m_first;
    std::uint64_t m_last;
    // Points into the parent task's stack frame, or to the test's local for the root. It is
    // written once, after the whole range has been summed.
    std::uint64_t* m_result;
};

TEST(SchedulerTest, RecursiveParallelSumEqualsTheSerialSum) {
    constexpr std::uint64_t count = 100000000;
    Scheduler scheduler;
    std::uint64_t parallel = 0;
    auto root = makeShared<SumTask>(0, count, &parallel);
    scheduler.submit(root, 2);
    root->wait();
    std::uint64_t serial = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        // Unsigned addition gives the same result in any order, so the split sum must match this
        // one exactly, without a tolerance.
        serial += SumTask::value(i);
    }
    EXPECT_EQ(parallel, serial);
}

TEST(SchedulerTest, ManyThreadsSubmittingAtOnce) {
    Scheduler scheduler;
    std::atomic<std::int64_t> total{0};
    std::vector<std::thread> submitters;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop variable changes while the thread starts; total
        // is shared by all threads and therefore atomic.
        submitters.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                std::vector<SharedPtr<Task>> tasks;
                for (int i = 0; i < 20; ++i) {
                    tasks.push_back(makeTask([&](auto&) {
                        for (int k = 0; k < 4; ++k) {
                            auto leaf = makeTask([&](auto&) {
                                total.fetch_add(1);
                                return SharedPtr<Task>();
                            });
                            // k runs from 0 to 3 while the parent's priority is anywhere from 0 to
                            // 4, so some leaves keep their own priority and others are raised to
                            // the parent's.
                            Scheduler::getWorkerThreadScheduler()->submit(leaf, k);
                        }
                        return SharedPtr<Task>();
                    }));
                    scheduler.submit(tasks.back(), (t + i) % 5);
                }
                // Only the outer tasks are waited on. Each finishes after its four leaves, so once
                // the threads are joined the total is complete: 8 * 50 * 20 * 4 = 32000.
                for (const auto& task : tasks) {
                    task->wait();
                }
            }
        });
    }
    for (auto& thread : submitters) {
        thread.join();
    }
    EXPECT_EQ(total.load(), 8 * 50 * 20 * 4);
}

TEST(SchedulerTest, HighPriorityInstanceLivesBetweenCreateAndDestroy) {
    // Removes an instance that may already exist, so the test begins from the state in which
    // asking for one throws.
    Scheduler::destroyHighPriorityInstance();
    EXPECT_THROW(Scheduler::highPriorityInstance(), Exception);
    Scheduler::createHighPriorityInstance();
    // Kept only to compare addresses: the second create must leave the existing instance in place.
    // The pointer is not used after the instance is destroyed.
    Scheduler* first = &Scheduler::highPriorityInstance();
    Scheduler::createHighPriorityInstance();
    EXPECT_EQ(&Scheduler::highPriorityInstance(), first) << "made once";
    char name[32] = {};
    auto task = makeTask([&](auto&) {
        pthread_getname_np(pthread_self(), name, sizeof(name));
        return SharedPtr<Task>();
    });
    Scheduler::highPriorityInstance().submit(task, 4);
    task->wait();
    EXPECT_STREQ(name, "_VELMIX_Global_");
    Scheduler::destroyHighPriorityInstance();
    EXPECT_THROW(Scheduler::highPriorityInstance(), Exception);
}

} // namespace
} // namespace Velmix
