#include "base/system/LowSystemMemoryChecker.h"

#include "base/io/TestDirectory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace Velmix {
namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_callsLock;
std::vector<Clock::time_point> g_calls;

void recordCall() {
    std::lock_guard<std::mutex> guard(g_callsLock);
    g_calls.push_back(Clock::now());
}

std::vector<Clock::time_point> calls() {
    std::lock_guard<std::mutex> guard(g_callsLock);
    return g_calls;
}

std::string meminfo(std::uint64_t totalKb, std::uint64_t availableKb) {
    return "MemTotal:       " + std::to_string(totalKb) + " kB\nMemFree:          1000 kB\nMemAvailable:   " +
           std::to_string(availableKb) + " kB\n";
}

TEST(LowSystemMemoryTest, LowMeansBelowATwentiethOfMemoryCappedAtOneGibibyte) {
    struct Case {
        std::string text;
        bool low;
    };
    const Case cases[] = {
        {meminfo(16u << 20, 500u << 10), true},     // 16 GiB, 500 MiB free: below 819 MiB
        {meminfo(16u << 20, 900u << 10), false},
        {meminfo(64u << 20, 1000u << 10), true},    // 64 GiB: the cap of 1 GiB holds
        {meminfo(64u << 20, 1100u << 10), false},
        {meminfo(2u << 20, 100u << 10), true},      // 2 GiB: below 102 MiB
        {meminfo(2u << 20, 110u << 10), false},
        {"MemTotal: 1000 kB\nMemFree: 1 kB\n", false},
        {"garbage\n\x01\x02", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Detail::isMemoryLow(c.text), c.low) << c.text;
    }
}

class LowSystemMemoryCheckerTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::lock_guard<std::mutex> guard(g_callsLock);
        g_calls.clear();
    }
    void setLow(bool low) {
        std::ofstream((m_dir / u"meminfo").nativeUtf8()) << meminfo(16u << 20, low ? (100u << 10) : (8u << 20));
    }
    TestDirectory m_dir;
};

TEST_F(LowSystemMemoryCheckerTest, CallsOncePerIntervalWhileMemoryIsLow) {
    constexpr int INTERVAL = 100;
    setLow(true);
    LowSystemMemoryChecker checker(INTERVAL, m_dir / u"meminfo", 5);
    const Clock::time_point started = Clock::now();
    checker.start(&recordCall);
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    setLow(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * INTERVAL));
    const std::size_t afterRecovery = calls().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * INTERVAL));
    checker.stop();

    const std::vector<Clock::time_point> seen = calls();
    EXPECT_EQ(seen.size(), afterRecovery) << "called after memory recovered";
    ASSERT_GE(seen.size(), 2u);
    EXPECT_LE(seen.size(), 5u);
    EXPECT_LT(seen[0] - started, std::chrono::milliseconds(INTERVAL));
    for (std::size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GE(seen[i] - seen[i - 1], std::chrono::milliseconds(INTERVAL - 1));
    }
}

TEST_F(LowSystemMemoryCheckerTest, StopWakesTheWatcherFromItsPause) {
    setLow(true);
    LowSystemMemoryChecker checker(60000, m_dir / u"meminfo", 5);
    checker.start(&recordCall);
    while (calls().empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const Clock::time_point stopping = Clock::now();
    checker.stop();
    EXPECT_LT(Clock::now() - stopping, std::chrono::seconds(5));
    EXPECT_EQ(calls().size(), 1u);
}

TEST_F(LowSystemMemoryCheckerTest, NullCallbackStopsAndRestartWorks) {
    setLow(true);
    LowSystemMemoryChecker checker(20, m_dir / u"meminfo", 5);
    checker.stop(); // idle: returns at once
    checker.start(&recordCall);
    while (calls().empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    checker.start(nullptr);
    const std::size_t stopped = calls().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(calls().size(), stopped);

    checker.start(&recordCall);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GT(calls().size(), stopped);
}

TEST(LowSystemMemoryCheckerLiveTest, DestructorStopsAWatcherOnTheRealMeminfo) {
    const Clock::time_point begin = Clock::now();
    {
        LowSystemMemoryChecker checker;
        checker.start(&recordCall);
    }
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(5));
}

} // namespace
} // namespace Velmix
