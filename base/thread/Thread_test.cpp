#include "base/thread/Thread.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace Velmix {
namespace {

std::size_t stackSizeOfThisThread() {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    std::size_t size = 0;
    pthread_attr_getstacksize(&attributes, &size);
    pthread_attr_destroy(&attributes);
    return size;
}

TEST(ThreadTest, RunsTheCallableWithItsOwnCopiesOfTheArguments) {
    std::string seen;
    int value = 0;
    {
        std::string text = "copied";
        auto owned = std::make_unique<int>(42);
        Thread thread(
            0,
            [&](std::string copy, std::unique_ptr<int> moved) {
                seen = copy;
                value = *moved;
            },
            text, std::move(owned));
        // The constructor returned after the thread took its copies: changing the original is safe.
        text = "changed";
        EXPECT_TRUE(thread.isJoinable());
        EXPECT_TRUE(thread.join());
        EXPECT_FALSE(thread.isJoinable());
    }
    EXPECT_EQ(seen, "copied");
    EXPECT_EQ(value, 42);
}

TEST(ThreadTest, StartManyRunsEachIndexOnItsOwnThreadWithItsStack) {
    for (const int count : {0, 1, 9}) {
        std::vector<Thread> threads;
        threads.emplace_back(0, [] {});
        std::vector<std::atomic<int>> runs(std::size_t(count + 1));
        std::vector<pid_t> ids(std::size_t(count + 1), 0);
        std::vector<std::size_t> stacks(std::size_t(count + 1), 0);
        // The callable is copied into every thread: the original may go at once.
        {
            const auto body = [&](int i) {
                runs[std::size_t(i)].fetch_add(1);
                ids[std::size_t(i)] = ::gettid();
                stacks[std::size_t(i)] = stackSizeOfThisThread();
            };
            Thread::startMany(threads, count, 0x200000, body);
        }
        // Appended after what the vector held, in index order, with their kernel ids known.
        ASSERT_EQ(threads.size(), std::size_t(count + 1));
        for (Thread& thread : threads) {
            EXPECT_TRUE(thread.isJoinable());
            EXPECT_GT(thread.handle().kernelId(), 0);
        }
        std::vector<pid_t> handleIds;
        for (std::size_t k = 1; k < threads.size(); ++k) {
            handleIds.push_back(threads[k].handle().kernelId());
        }
        for (Thread& thread : threads) {
            EXPECT_TRUE(thread.join());
        }
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(runs[std::size_t(i)].load(), 1) << i;
            EXPECT_EQ(ids[std::size_t(i)], handleIds[std::size_t(i)]) << i;
            EXPECT_GE(stacks[std::size_t(i)], std::size_t(0x200000)) << i;
        }
    }
}

TEST(ThreadTest, StackSizes) {
    struct Case {
        std::size_t requested;
        std::size_t atLeast;
    };
    for (const Case& c : {Case{0x300000, 0x300000}, Case{0x100000, 0x100000}, Case{1, 16384}}) {
        std::size_t size = 0;
        Thread thread(c.requested, [&] { size = stackSizeOfThisThread(); });
        thread.join();
        // glibc may hand out a larger cached stack, never a smaller one.
        EXPECT_GE(size, c.atLeast) << c.requested;
    }
}

TEST(ThreadTest, JoinWithALimit) {
    std::atomic<bool> release{false};
    Thread thread(0, [&] {
        while (!release.load()) {
            sched_yield();
        }
    });
    const ThreadHandle handle = thread.handle();
    EXPECT_TRUE(handle.isValid());
    EXPECT_NE(handle.kernelId(), 0);
    for (int limit : {0, -1, 5}) {
        EXPECT_FALSE(thread.join(limit)) << limit;
        EXPECT_TRUE(thread.isJoinable());
        EXPECT_EQ(thread.handle(), handle);
    }
    release = true;
    EXPECT_TRUE(thread.join(60000));
    EXPECT_FALSE(thread.isJoinable());
    EXPECT_FALSE(thread.handle().isValid());
    EXPECT_TRUE(thread.join()) << "nothing left to wait for";
}

TEST(ThreadTest, MoveAndDetach) {
    std::atomic<int> runs{0};
    Thread first(0, [&] { runs.fetch_add(1); });
    Thread second(std::move(first));
    EXPECT_FALSE(first.isJoinable());
    EXPECT_TRUE(second.isJoinable());
    Thread third;
    EXPECT_FALSE(third.isJoinable());
    third = std::move(second);
    EXPECT_FALSE(second.isJoinable());
    EXPECT_TRUE(third.join());

    std::atomic<bool> finished{false};
    Thread detached(0, [&] { finished = true; });
    detached.detach();
    EXPECT_FALSE(detached.isJoinable());
    while (!finished.load()) {
        sched_yield();
    }
    EXPECT_EQ(runs.load(), 1);
}

TEST(ThreadDeathTest, DestroyingOrOverwritingAJoinableThreadEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            Thread thread(0, [] { pause(); });
        },
        "");
    EXPECT_DEATH(
        {
            Thread thread(0, [] { pause(); });
            thread = Thread(0, [] {});
        },
        "");
}

} // namespace
} // namespace Velmix
