/*
 * Runs RenderDriver against a core that logs its session calls, and checks the order of those
 * calls, the thread the render runs on and what reaches the caller. ScriptedCore answers for the
 * session itself and passes scene and frame buffer work on to a real core. A test puts the
 * behaviour of the render into the core's render function, calls driver.run and compares calls()
 * with the expected list. The log is shared between threads and kept under a mutex. The fixture
 * wires the job to the core, settings and logger before a test body starts.
 */
#include "standalone/RenderDriver.h"

#include "base/common/Exception.h"
#include "core/api/FrameShape.h"
#include "core/api/ICore.h"
#include "core/api/IFrameBuffer.h"
#include "core/api/IStats.h"
#include "core/api/SettingIds.h"
#include "core/common/TestingHosts.h"
#include "standalone/StandaloneDescriptors.h"
#include "standalone/StandaloneJob.h"
#include "standalone/StandaloneSettings.h"
#include "standalone/frameBuffers/NoFbWindow.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Velmix {
namespace {

/// A core that records the session calls and renders what the test says, over a real core for
/// everything else.
class ScriptedCore : public ICore {
public:
    // The real core is borrowed: the fixture creates and destroys it, so it must outlive every
    // call passed on to it.
    explicit ScriptedCore(ICore* real) : m_real(real) {}

    IStats* getStats() override { return m_real->getStats(); }
    IWxVfb* getVfb() override { return m_real->getVfb(); }
    Scheduler* getScheduler() override { return m_real->getScheduler(); }
    IDistributedRender* getDistributedRender() override { return m_real->getDistributedRender(); }
    IScene* createScene() override { return m_real->createScene(); }
    void destroyScene(IScene* scene) override { m_real->destroyScene(scene); }
    IFrameBuffer* createFrameBuffer() override { return m_real->createFrameBuffer(); }
    void destroyFrameBuffer(IFrameBuffer* frameBuffer) override { m_real->destroyFrameBuffer(frameBuffer); }
    SharedPtr<IRenderElement> createRenderElement(const RenderElementData& data) override {
        return m_real->createRenderElement(data);
    }
    FrameShape setupFrame(Abstract::Settings* settings, IFrameBuffer* frameBuffer,
                          const Array<SharedPtr<IRenderElement>>& elements, Abstract::Logger* logger) override {
        return m_real->setupFrame(settings, frameBuffer, elements, logger);
    }
    // The real core never gets a session, so the arguments go unused. Clearing the flag here keeps
    // a cancel in one run from marking the next run as cancelled.
    void beginSession(IScene*, Abstract::Settings*, IFrameBuffer*, Abstract::Logger*, const HostRenderInfo&) override {
        record("beginSession");
        m_cancelled = false;
    }
    // The call is logged before the script runs, so a render that throws still shows in calls().
    // The thread's name is stored without the lock and is read by the test only after run() has
    // returned.
    void renderFrame() override {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        renderThreadName = name;
        record("renderFrame");
        render();
    }
    void cancelRender() override {
        record("cancelRender");
        m_cancelled = true;
    }
    // Only logged: the script is not interrupted, so a render that was told to stop still runs to
    // its own end.
    void stopRender() override { record("stopRender"); }
    bool isCancelled() const override { return m_cancelled; }
    bool isStopRequested() const override { return false; }
    void resetStop() override {
        record("resetStop");
        m_cancelled = false;
    }
    bool isInRenderFrame() const override { return false; }
    void endSession() override { record("endSession"); }
    void checkSettings(Abstract::Settings*) override { record("checkSettings"); }
    void checkScene(IScene*) override {}
    void setupMaterialPreview(const MaterialPreviewParams&, IScene*, Abstract::Settings*) override {}
    void showErrorWindow(const LogMessage&) override {}
    void setErrorFilter(ErrorFilter) override {}
    ErrorFilter getErrorFilter() const override { return m_real->getErrorFilter(); }
    void clearIgnoredMessages() override {}

    std::vector<std::string> calls() {
        std::lock_guard lock(m_lock);
        return m_calls;
    }
    void clearCalls() {
        std::lock_guard lock(m_lock);
        m_calls.clear();
    }

    // Runs on the render thread. What a test's lambda captures by reference has to live until
    // run() returns.
    std::function<void()> render = [] {};
    std::string renderThreadName;

private:
    // The lock is needed because entries come from the main thread, the render thread and, in the
    // stop test, a third thread.
    void record(const char* call) {
        std::lock_guard lock(m_lock);
        m_calls.push_back(call);
    }

    ICore* m_real;
    std::atomic<bool> m_cancelled{false};
    std::mutex m_lock;
    std::vector<std::string> m_calls;
};

class RenderDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        real = ICore::createInstance(u"DriverTest");
        core = std::make_unique<ScriptedCore>(real);
        job.core = core.get();
        job.settings = &settings;
        job.logger = &logger;
        job.frameBuffer = core->createFrameBuffer();
        settings.set(Setting::IMAGE_WIDTH, PropertyValue(16));
        settings.set(Setting::IMAGE_HEIGHT, PropertyValue(8));
        core->setupFrame(&settings, job.frameBuffer, job.renderElements, &logger);
        driver.job = &job;
    }
    // The frame buffer came from the real core through the wrapper, so it goes back before that
    // core is destroyed.
    void TearDown() override {
        core->destroyFrameBuffer(job.frameBuffer);
        ICore::destroyInstance(real);
    }

    ICore* real = nullptr;
    std::unique_ptr<ScriptedCore> core;
    StandaloneSettings settings;
    Testing::RecordingLogger logger;
    StandaloneJob job;
    // Declared after the core, settings and job, so it is destroyed before them and they are still
    // there when its thread is joined.
    RenderDriver driver;
    NoFbWindow window;
};

TEST_F(RenderDriverTest, SilentRenderIsOneSessionOnTheRenderThread) {
    driver.run(window, true);
    const std::vector<std::string> expected = {"checkSettings", "beginSession", "renderFrame", "endSession"};
    EXPECT_EQ(core->calls(), expected);
    // Linux keeps 15 characters of a thread name, so "_VELMIX_STANDALONE_Thread" is expected here
    // cut off after "STANDAL".
    EXPECT_EQ(core->renderThreadName, "_VELMIX_STANDAL");
    EXPECT_TRUE(logger.messages.empty());
}

TEST_F(RenderDriverTest, FailedRenderEndsTheSessionAndReachesTheCaller) {
    core->render = [] { throw Exception(u"the render broke"); };
    const auto started = std::chrono::steady_clock::now();
    try {
        driver.run(window, true);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getMessage(), String(u"the render broke"));
    }
    // The bound fails a run whose main thread learns of the failed render only through a long
    // timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    const std::vector<std::string> expected = {"checkSettings", "beginSession", "renderFrame", "endSession"};
    EXPECT_EQ(core->calls(), expected);
    // The driver is usable again.
    core->render = [] {};
    driver.run(window, true);
}

// std::bad_alloc does not derive from Exception, so this checks that the exception crosses the
// threads with its own type.
TEST_F(RenderDriverTest, FailureOtherThanAnExceptionOfOurOwnIsPassedOnToo) {
    core->render = [] { throw std::bad_alloc(); };
    EXPECT_THROW(driver.run(window, true), std::bad_alloc);
}

TEST_F(RenderDriverTest, RestartRendersAgainInTheSameSession) {
    int renders = 0;
    core->render = [&] {
        // The first render asks for a restart, the second does not: renders goes to 2 and the loop
        // ends. The session stays open between them, with resetStop in place of a second
        // beginSession.
        if (++renders == 1) {
            driver.restartRequested = true;
        }
    };
    driver.run(window, true);
    const std::vector<std::string> expected = {"checkSettings", "beginSession", "renderFrame", "resetStop",
                                               "renderFrame", "endSession"};
    EXPECT_EQ(core->calls(), expected);
    EXPECT_FALSE(driver.restartRequested);
}

TEST_F(RenderDriverTest, AStopAskedForFromAnotherThreadReachesTheRenderWhenEverItCame) {
    // Before the session began: the render is stopped as soon as it has one.
    driver.requestStop();
    driver.run(window, true);
    EXPECT_EQ(core->calls(), (std::vector<std::string>{"checkSettings", "beginSession", "stopRender", "renderFrame",
                                                       "endSession"}));
    // While rendering: the running render is stopped; after a clear, nothing is.
    driver.clearStopRequest();
    core->clearCalls();
    // The render waits for the thread that asks for the stop, so requestStop must return without
    // waiting for the render's end, or both would hang. The join also fixes the order: stopRender
    // is logged before endSession.
    core->render = [&] { std::thread([&] { driver.requestStop(); }).join(); };
    driver.run(window, true);
    EXPECT_EQ(core->calls(), (std::vector<std::string>{"checkSettings", "beginSession", "renderFrame", "stopRender",
                                                       "endSession"}));
    driver.clearStopRequest();
    core->clearCalls();
    core->render = [] {};
    driver.run(window, true);
    EXPECT_EQ(core->calls(), (std::vector<std::string>{"checkSettings", "beginSession", "renderFrame", "endSession"}));
}

TEST_F(RenderDriverTest, OnlyARenderThatEndsByItselfIsAnnouncedAsSuch) {
    int announced = 0;
    driver.setEndedByItselfCallback(makeFunction<void()>([&] {
        ++announced;
        // The callback runs on the main thread while the session is still open, so the last entry
        // in the log must not be endSession yet.
        EXPECT_NE(core->calls().back(), "endSession") << "announced before the session ends";
    }));
    driver.run(window, true);
    EXPECT_EQ(announced, 1);
    // The core's own stop (its time limit) ends a render by itself too.
    core->render = [&] { core->stopRender(); };
    driver.run(window, true);
    EXPECT_EQ(announced, 2);
    // Stopped by a signal or the user, cancelled, or failed: not announced.
    core->render = [&] { driver.requestStop(); };
    driver.run(window, true);
    driver.clearStopRequest();
    // The core sees the same stopRender as in the counted case above; noteUserStop alone makes the
    // difference.
    core->render = [&] {
        driver.noteUserStop();
        core->stopRender();
    };
    driver.run(window, true);
    // No note reaches the driver here: the cancel shows only through the core's isCancelled.
    core->render = [&] { core->cancelRender(); };
    driver.run(window, true);
    core->render = [] { throw Exception(u"the render broke"); };
    EXPECT_THROW(driver.run(window, true), Exception);
    EXPECT_EQ(announced, 2);
    // A user's stop holds for its render only.
    core->render = [] {};
    driver.run(window, true);
    EXPECT_EQ(announced, 3);
}

TEST_F(RenderDriverTest, AWindowWithoutAMessageLoopIsWaitedForLikeASilentRun) {
    std::atomic<int> ticks{0};
    core->render = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };
    driver.setWaitCallback(makeFunction<void()>([&] { ++ticks; }), 20);
    driver.run(window, false);
    // 300 ms at one tick every 20 ms gives about 15 ticks; asking for 3 leaves room for a busy
    // machine.
    EXPECT_GE(ticks.load(), 3);
    EXPECT_TRUE(logger.messages.empty());
    EXPECT_EQ(core->calls(), (std::vector<std::string>{"checkSettings", "beginSession", "renderFrame", "endSession"}));
}

TEST_F(RenderDriverTest, RenderStampSettingOfAnotherTypeStopsBeforeTheSession) {
    // The settings object refuses such a value; a host store may not.
    Testing::MapSettings loose = Testing::MapSettings::withDefaults();
    // The setting gets an int where a bool is expected. The run has to throw before its first call
    // to the core, so not even checkSettings is logged.
    loose.set(Setting::RENDERSTAMP_USE, PropertyValue(1));
    job.settings = &loose;
    EXPECT_THROW(driver.run(window, true), Exception);
    EXPECT_TRUE(core->calls().empty());
}

} // namespace
} // namespace Velmix
