/*
 * Drives a StandbyThread with real jobs and checks when invoke, waitForThis and the destructor
 * return, how the thread is set up, and what happens to exceptions. Invoke returns when a job is
 * taken, not when it has ended, so the tests call waitForThis before reading a job's plain
 * variables; the lock behind that call orders the accesses. Locals declared after the
 * StandbyThread are destroyed before it, so no job that uses them may still run at the end of
 * their scope.
 */
#include "base/thread/StandbyThread.h"

#include "base/common/Exception.h"
#include "base/thread/TaskTesting.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace Velmix {
namespace {

using Testing::Gate;

// I/O class of the calling thread (ioprio_get): 3 is the idle class of background mode.
int ioClassOfThisThread() {
    // The arguments 1 and 0 select the calling thread. The class sits above 13 bits of priority
    // data: 3 << 13 = 24576 shifts down to 3, while a failed call gives -1, which cannot pass for
    // the idle class.
    const long value = syscall(SYS_ioprio_get, 1, 0);
    return int(value >> 13);
}

template <typename Lambda>
StandbyThread::Job job(Lambda lambda) {
    return makeFunction<void()>(std::move(lambda));
}

TEST(StandbyThreadTest, IdleBeforeTheFirstJob) {
    StandbyThread thread;
    EXPECT_FALSE(thread.isRunning());
    thread.waitForThis();
    // Invoke returns on an empty job before it makes a thread, so the state stays idle.
    thread.invoke(StandbyThread::Job(), false);
    EXPECT_FALSE(thread.isRunning()) << "an empty job is ignored";
}

TEST(StandbyThreadTest, RunsJobsOneAfterAnotherOnOnePersistentThread) {
    StandbyThread thread;
    std::atomic<bool> firstEnded{false};
    std::vector<pthread_t> threads;
    thread.invoke(job([&] {
                      threads.push_back(pthread_self());
                      // Keeps the first job running when the second invoke arrives, which then has
                      // to wait for idle.
                      std::this_thread::sleep_for(std::chrono::milliseconds(30));
                      firstEnded = true;
                  }),
                  false);
    std::atomic<bool> secondStarted{false};
    // Holds the second job open so that isRunning has a certain answer; it must be opened before
    // waitForThis, which would otherwise never return.
    Gate releaseSecond;
    thread.invoke(job([&] {
                      threads.push_back(pthread_self());
                      secondStarted = true;
                      releaseSecond.waitOpen();
                  }),
                  false);
    // The second invoke returned only after the first job ended and the thread took the second.
    EXPECT_TRUE(firstEnded.load());
    EXPECT_TRUE(thread.isRunning());
    releaseSecond.open();
    thread.waitForThis();
    EXPECT_FALSE(thread.isRunning());
    EXPECT_TRUE(secondStarted.load());
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_TRUE(pthread_equal(threads[0], threads[1]));
    EXPECT_FALSE(pthread_equal(threads[0], pthread_self()));
}

TEST(StandbyThreadTest, ConfigurationAppliesWhenTheThreadIsMade) {
    StandbyThread thread;
    thread.configure(0x100000, String(u"_VELMIX_DrDiscoveryThread"));
    char name[32] = {};
    std::size_t stackSize = 0;
    unsigned mxcsr = 0;
    auto inspect = job([&] {
        pthread_getname_np(pthread_self(), name, sizeof(name));
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stackSize);
        pthread_attr_destroy(&attributes);
        mxcsr = _mm_getcsr();
    });
    thread.invoke(inspect, false);
    thread.waitForThis();
    // Linux keeps 15 characters of a thread name: 8 for _VELMIX_ and 7 for DrDisco. The name is
    // set before the job is handed over, so the job cannot see an earlier one.
    EXPECT_STREQ(name, "_VELMIX_DrDisco");
    EXPECT_GE(stackSize, std::size_t(0x100000));
    const std::size_t firstStackSize = stackSize;
    // Bits 15 and 6 of MXCSR are flush-to-zero and denormals-are-zero, which run() turns on before
    // its first job.
    EXPECT_EQ(mxcsr & 0x8040u, 0x8040u);

    // Too late for an existing thread.
    thread.configure(0x800000, String(u"renamed"));
    thread.invoke(inspect, false);
    thread.waitForThis();
    EXPECT_STREQ(name, "_VELMIX_DrDisco");
    EXPECT_EQ(stackSize, firstStackSize);
}

TEST(StandbyThreadTest, DefaultNameAndStackSize) {
    StandbyThread thread;
    char name[32] = {};
    std::size_t stackSize = 0;
    thread.invoke(job([&] {
                      pthread_getname_np(pthread_self(), name, sizeof(name));
                      pthread_attr_t attributes;
                      pthread_getattr_np(pthread_self(), &attributes);
                      pthread_attr_getstacksize(&attributes, &stackSize);
                      pthread_attr_destroy(&attributes);
                  }),
                  false);
    thread.waitForThis();
    EXPECT_STREQ(name, "__VELMIX_standb");
    EXPECT_GE(stackSize, std::size_t(0x500000));
}

TEST(StandbyThreadTest, BackgroundModeIsEnteredAndLeftPerJob) {
    StandbyThread thread;
    std::vector<int> classes;
    auto record = job([&] { classes.push_back(ioClassOfThisThread()); });
    // Covers staying in and switching between both modes: run() starts with inBackground false, so
    // it calls setBackgroundMode only for the second and the fourth job.
    for (bool background : {false, true, true, false}) {
        thread.invoke(record, background);
        thread.waitForThis();
    }
    ASSERT_EQ(classes.size(), 4u);
    EXPECT_NE(classes[0], 3);
    EXPECT_EQ(classes[1], 3);
    EXPECT_EQ(classes[2], 3);
    EXPECT_NE(classes[3], 3);
}

TEST(StandbyThreadTest, AFailingJobIsReportedAndTheThreadLivesOn) {
    StandbyThread thread;
    testing::internal::CaptureStderr();
    thread.invoke(job([] { throw Exception(String(u"render failed")); }), false);
    thread.waitForThis();
    // An int is no std::exception, so this one takes the catch-all branch with its fixed text.
    thread.invoke(job([] { throw 7; }), false);
    thread.waitForThis();
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("WTF: render failed"), std::string::npos) << reported;
    EXPECT_NE(reported.find("WTF: unknown exception"), std::string::npos) << reported;

    bool ran = false;
    thread.invoke(job([&] { ran = true; }), false);
    thread.waitForThis();
    EXPECT_TRUE(ran);
}

TEST(StandbyThreadTest, ConcurrentInvokesRunOneJobAtATime) {
    StandbyThread thread;
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::atomic<int> runs{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < 4; ++c) {
        callers.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                thread.invoke(job([&] {
                                  const int now = inside.fetch_add(1) + 1;
                                  int seen = most.load();
                                  // Raises most to now unless it is already as high; a failed
                                  // exchange reloads seen, so the comparison is made against the
                                  // current maximum.
                                  while (now > seen && !most.compare_exchange_weak(seen, now)) {
                                  }
                                  std::this_thread::sleep_for(std::chrono::microseconds(100));
                                  inside.fetch_sub(1);
                                  runs.fetch_add(1);
                              }),
                              false);
            }
        });
    }
    for (auto& caller : callers) {
        caller.join();
    }
    // With the callers joined, the last job may still be running, as its invoke returned when it
    // was taken. Only after this wait are all 4 * 25 = 100 runs counted.
    thread.waitForThis();
    EXPECT_EQ(runs.load(), 100);
    EXPECT_EQ(most.load(), 1);
}

TEST(StandbyThreadTest, DestructorWaitsForTheRunningJob) {
    // Declared outside the inner scope to outlive the thread. The job sets it some 30 ms after
    // being taken, so it shows whether the destructor waited.
    std::atomic<bool> finished{false};
    {
        StandbyThread thread;
        thread.invoke(job([&] {
                          std::this_thread::sleep_for(std::chrono::milliseconds(30));
                          finished = true;
                      }),
                      false);
    }
    EXPECT_TRUE(finished.load());
}

TEST(StandbyThreadTest, AJobWaitingForItsOwnThreadDoesNotHang) {
    StandbyThread thread;
    bool returned = false;
    thread.invoke(job([&] {
                      // The job itself keeps the state from being idle, so this call returns only
                      // because waitForThis recognises its own thread.
                      thread.waitForThis();
                      returned = true;
                  }),
                  false);
    thread.waitForThis();
    EXPECT_TRUE(returned);
}

} // namespace
} // namespace Velmix
