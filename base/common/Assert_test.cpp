#include "base/common/Assert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Velmix {
namespace {

// What the hooks saw, in order: "trap" or "prompt:<report text>".
std::mutex g_eventsLock;
std::vector<std::string> g_events;
std::vector<Detail::AssertChoice> g_answers; // given in turn; DISMISS when exhausted
std::size_t g_nextAnswer = 0;
bool g_debuggerAttached = false;

void record(const std::string& event) {
    std::lock_guard<std::mutex> guard(g_eventsLock);
    g_events.push_back(event);
}

Detail::AssertChoice scriptedPrompt(const String& text) {
    record("prompt:" + text.toUtf8());
    std::lock_guard<std::mutex> guard(g_eventsLock);
    return g_nextAnswer < g_answers.size() ? g_answers[g_nextAnswer++] : Detail::AssertChoice::DISMISS;
}

bool debuggerAttached() {
    return g_debuggerAttached;
}

void countTrap() {
    record("trap");
}

class AssertTest : public ::testing::Test {
protected:
    void SetUp() override {
        Detail::resetAssertState();
        Detail::setAssertHooks(&scriptedPrompt, &debuggerAttached, &countTrap);
        g_events.clear();
        g_answers.clear();
        g_nextAnswer = 0;
        g_debuggerAttached = false;
    }
    void TearDown() override {
        Detail::setAssertHooks(nullptr, nullptr, nullptr);
        Detail::resetAssertState();
        Detail::unregisterAssertWindow();
    }
    static std::vector<std::string> events() {
        std::lock_guard<std::mutex> guard(g_eventsLock);
        return g_events;
    }
    static void fail(int line) { assertImpl("base/x.cpp", line, "a < b", String()); }
};

TEST_F(AssertTest, ReportTextNamesFileLineConditionAndMessage) {
    assertImpl("base/x.cpp", 42, "a < b", String(u"größer 大"));
    assertImpl("base/x.cpp", 43, "a < b", String());
    EXPECT_EQ(events(), (std::vector<std::string>{"prompt:File: base/x.cpp\nLine: 42\nCondition: a < b\ngrößer 大",
                                                  "prompt:File: base/x.cpp\nLine: 43\nCondition: a < b"}));
}

TEST_F(AssertTest, NumbersAppearOnlyWhenPresent) {
    struct Case {
        double value1, value2;
        const char* tail;
    };
    const Case cases[] = {
        {ASSERT_NO_VALUE, ASSERT_NO_VALUE, ""},
        {1.5, ASSERT_NO_VALUE, "\nVar 1: 1.5 "},
        {ASSERT_NO_VALUE, 2.0, "\nVar 2: 2"},
        {1.5, -3.0, "\nVar 1: 1.5 Var 2: -3"},
        {std::nan(""), ASSERT_NO_VALUE, "\nVar 1: nan "},
    };
    int line = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        g_events.clear();
        assertImpl("f.cpp", line, "ok", c.value1, c.value2);
        ASSERT_EQ(events().size(), 1u);
        EXPECT_EQ(events()[0], "prompt:File: f.cpp\nLine: " + std::to_string(line) + "\nCondition: ok" + c.tail);
        ++line;
    }
}

TEST_F(AssertTest, ChoicesDecideWhatLaterFailuresShow) {
    g_answers = {Detail::AssertChoice::DISMISS, Detail::AssertChoice::IGNORE_THIS};
    fail(1);
    fail(1); // dismissed before: shows again, this time ignored
    fail(1); // ignored: nothing
    fail(2); // another site still shows
    EXPECT_EQ(events().size(), 3u);

    g_answers.push_back(Detail::AssertChoice::IGNORE_ALL);
    fail(3);
    fail(3);
    fail(4);
    fail(2);
    EXPECT_EQ(events().size(), 4u);
}

TEST_F(AssertTest, SitesWithTheSameFileTextAtAnotherAddressAreOneSite) {
    g_answers = {Detail::AssertChoice::IGNORE_THIS};
    const std::string copy = "base/x.cpp";
    assertImpl("base/x.cpp", 7, "c", String());
    assertImpl(copy.c_str(), 7, "c", String());
    assertImpl("base/y.cpp", 7, "c", String());
    EXPECT_EQ(events().size(), 2u);
}

TEST_F(AssertTest, ExceptionsReplaceTheReportAndLeaveTheLockAlone) {
    enableAssertExceptions(true);
    try {
        assertImpl("base/z.cpp", 9, "x != 0", String(u"message"));
        FAIL() << "no exception";
    } catch (const AssertException& e) {
        EXPECT_STREQ(e.file, "base/z.cpp");
        EXPECT_EQ(e.line, 9);
        EXPECT_STREQ(e.condition, "x != 0");
        EXPECT_STREQ(e.what(), "Unknown exception");
    }
    EXPECT_THROW(assertImpl("base/z.cpp", 10, "y", 1.0, 2.0), AssertException);
    EXPECT_TRUE(events().empty());

    // Another thread can still take the lock and report.
    enableAssertExceptions(false);
    auto other = std::async(std::launch::async, [] { fail(11); });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(events().size(), 1u);
}

TEST_F(AssertTest, AttachedDebuggerTrapsBeforeTheWindowOnSitesNotIgnored) {
    g_debuggerAttached = true;
    g_answers = {Detail::AssertChoice::IGNORE_THIS};
    fail(1);
    fail(1);
    EXPECT_EQ(events(), (std::vector<std::string>{"trap", "prompt:File: base/x.cpp\nLine: 1\nCondition: a < b"}));

    // preAssert alone: true for a site not ignored, false once ignored or after ignore-all.
    EXPECT_TRUE(preAssert("p.cpp", 5, "c"));
    Detail::leaveAssertLock();
    EXPECT_FALSE(preAssert("base/x.cpp", 1, "a < b"));
    Detail::leaveAssertLock();
    g_debuggerAttached = false;
    EXPECT_FALSE(preAssert("p.cpp", 5, "c"));
    Detail::leaveAssertLock();
}

TEST_F(AssertTest, WithoutStartUpTheReportGoesToStandardErrorOnce) {
    Detail::setAssertHooks(nullptr, &debuggerAttached, &countTrap);
    testing::internal::CaptureStderr();
    fail(21);
    fail(21);
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("Lib::startup() was probably not called at application start. The original assert was:\n\n "
                          "File: base/x.cpp\nLine: 21\nCondition: a < b"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("Line: 21", output.find("Line: 21") + 1), std::string::npos) << output;
}

TEST_F(AssertTest, StartedWithoutAWindowTheReportGoesToStandardError) {
    Detail::setAssertHooks(nullptr, &debuggerAttached, &countTrap);
    Detail::registerAssertWindow();
    testing::internal::CaptureStderr();
    fail(31);
    fail(31);
    fail(32);
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(output.find("Lib::startup()"), std::string::npos) << output;
    EXPECT_NE(output.find("File: base/x.cpp\nLine: 31\nCondition: a < b"), std::string::npos) << output;
    EXPECT_NE(output.find("Line: 32"), std::string::npos) << output;
    EXPECT_EQ(output.find("Line: 31", output.find("Line: 31") + 1), std::string::npos) << output;
}

// A prompt that stays open until released, to see a second thread wait for it.
std::mutex g_gateLock;
std::condition_variable g_gate;
bool g_firstOpen = false;
bool g_releaseFirst = false;
std::atomic<int> g_prompts{0};

Detail::AssertChoice gatedPrompt(const String&) {
    if (g_prompts.fetch_add(1) == 0) {
        std::unique_lock<std::mutex> guard(g_gateLock);
        g_firstOpen = true;
        g_gate.notify_all();
        g_gate.wait(guard, [] { return g_releaseFirst; });
    }
    return Detail::AssertChoice::DISMISS;
}

TEST_F(AssertTest, ASecondThreadWaitsWhileAWindowIsOpen) {
    Detail::setAssertHooks(&gatedPrompt, &debuggerAttached, &countTrap);
    std::thread first([] { fail(41); });
    {
        std::unique_lock<std::mutex> guard(g_gateLock);
        g_gate.wait(guard, [] { return g_firstOpen; });
    }
    std::thread second([] { fail(42); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(g_prompts.load(), 1);
    {
        std::lock_guard<std::mutex> guard(g_gateLock);
        g_releaseFirst = true;
    }
    g_gate.notify_all();
    first.join();
    second.join();
    EXPECT_EQ(g_prompts.load(), 2);
}

TEST_F(AssertTest, MacroChecksOnlyInDevelopmentBuilds) {
    int evaluated = 0;
    VELMIX_ASSERT(++evaluated == 2);
#ifdef NDEBUG
    EXPECT_EQ(evaluated, 0);
    EXPECT_TRUE(events().empty());
#else
    EXPECT_EQ(evaluated, 1);
    ASSERT_EQ(events().size(), 1u);
    EXPECT_NE(events()[0].find("Condition: ++evaluated == 2"), std::string::npos);
#endif
}

} // namespace
} // namespace Velmix
