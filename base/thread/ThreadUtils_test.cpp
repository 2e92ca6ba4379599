/*
 * Checks the thread utilities against what the kernel, pthreads and the CPU's control register
 * report, rather than against the utilities alone. Work that changes or inspects per-thread state
 * runs in a short-lived Thread that writes into locals of the test. Those locals are read only
 * after join, which orders the writes before the checks.
 */
#include "base/thread/ThreadUtils.h"

#include "base/system/TestTiming.h"
#include "base/thread/Thread.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <cstring>
#include <string>

namespace Velmix {
namespace {

TEST(ThreadUtilsTest, LogicalProcessorCountFollowsTheAffinitySet) {
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
    EXPECT_EQ(Utils::getLogicalProcessorCount(), CPU_COUNT(&set));
    // The second call is answered from the cached count and must agree with the first.
    EXPECT_EQ(Utils::getLogicalProcessorCount(), Utils::getLogicalProcessorCount());
}

TEST(ThreadUtilsTest, MainThreadAndThreadIds) {
    EXPECT_TRUE(Utils::isMainThread());
    // On Linux the main thread's kernel id equals the process id.
    EXPECT_EQ(Utils::getThreadId(), std::uint32_t(getpid())) << "the test's main thread";
    // Both start at values that fail the checks below, so a body that never ran would be noticed.
    bool otherIsMain = true;
    std::uint32_t otherId = 0;
    Thread other(0, [&] {
        otherIsMain = Utils::isMainThread();
        otherId = Utils::getThreadId();
    });
    other.join();
    EXPECT_FALSE(otherIsMain);
    EXPECT_NE(otherId, 0u);
    EXPECT_NE(otherId, Utils::getThreadId());
}

TEST(ThreadUtilsTest, ShortThreadNamesKeep15BytesAndWholeCharacters) {
    struct Case {
        std::string name;
        std::string kept;
    };
    const Case cases[] = {
        {"", ""},
        {"worker", "worker"},
        {"exactly15bytes_", "exactly15bytes_"},
        {"_VELMIX_Global_Scheduler_WorkerThread", "_VELMIX_Global_"},
        // "ä" is two bytes: 14 ASCII bytes and then a split character would exceed the limit.
        {"abcdefghijklmn\xC3\xA4z", "abcdefghijklmn"},
        {"abcdefghijklm\xC3\xA4z", "abcdefghijklm\xC3\xA4"},
        // A three-byte character (U+20AC) straddling the limit is dropped whole.
        {"abcdefghijklm\xE2\x82\xAC", "abcdefghijklm"},
    };
    // In the split "ä" case the cut starts at byte 15, a continuation byte, and backs off to 14.
    // With 13 letters before it the character ends exactly at 15 and stays. The three-byte
    // character backs off twice, to 13.
    for (const Case& c : cases) {
        EXPECT_EQ(Detail::shortThreadName(c.name), c.kept) << c.name;
    }
}

TEST(ThreadUtilsTest, SetThreadNameNamesTheGivenThread) {
    struct Case {
        String name;
        const char* seen;
    };
    const Case cases[] = {
        {String(u"_VELMIX_STANDALONE_Thread"), "_VELMIX_STANDAL"},
        {String(u"short"), "short"},
        {String(), ""},
    };
    for (const Case& c : cases) {
        // The preset text differs from the expected names, so the empty name passes only if it was
        // really read back.
        char seen[32] = "unset";
        Thread named(0, [&] {
            Utils::setThreadName(ThreadHandle::current(), c.name);
            pthread_getname_np(pthread_self(), seen, sizeof(seen));
        });
        named.join();
        EXPECT_STREQ(seen, c.seen);
    }
    // From another thread, through the handle.
    char seen[32] = {};
    // Keeps the thread alive until its name has been set from outside, and makes it read the name
    // only afterwards.
    std::atomic<bool> named{false};
    Thread thread(0, [&] {
        while (!named.load()) {
            Utils::yield();
        }
        pthread_getname_np(pthread_self(), seen, sizeof(seen));
    });
    Utils::setThreadName(thread.handle(), String(u"from outside"));
    named = true;
    thread.join();
    EXPECT_STREQ(seen, "from outside");
}

TEST(ThreadUtilsTest, DenormalsAreFlushedOnceSet) {
    unsigned mxcsr = 0;
    float result = 1.0f;
    Thread thread(0, [&] {
        Detail::setDenormalsFlushedToZero();
        mxcsr = _mm_getcsr();
        // Volatile keeps the product from being computed at compile time. 1e-30 times 1e-10 is
        // 1e-40, below the smallest normal float of about 1.18e-38, so it would be a nonzero
        // denormal without the flush.
        volatile float tiny = 1e-30f;
        volatile float scale = 1e-10f;
        result = tiny * scale;
    });
    thread.join();
    // 0x8040 joins the two bits the function sets, 0x8000 and 0x0040; the other bits of the
    // register are ignored.
    EXPECT_EQ(mxcsr & 0x8040u, 0x8040u);
    EXPECT_EQ(result, 0.0f) << "a denormal product is flushed";
}

// A sleep lasts at least the time asked for; none or a negative time does not wait (a negative
// count taken as a huge unsigned one would never return: the bound is generous, only to tell).
TEST(ThreadUtilsTest, SleepWaitsAtLeastTheTimeAskedForAndNotForNoTime) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point start = Clock::now();
    Utils::sleep(30);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(30));

    // The clock restarts so that the 30 ms sleep does not count towards the upper bound.
    start = Clock::now();
    Utils::sleep(0);
    Utils::sleep(-5);
    Utils::sleep(std::numeric_limits<int>::min());
    Utils::yield();
    EXPECT_LT(Clock::now() - start, Testing::allowedTime(std::chrono::seconds(20)));
}

} // namespace
} // namespace Velmix
