/*
 * Renders a job on a worker thread while the calling thread shows the window and either pumps its
 * message loop or waits on a condition variable. run() opens one core session and renders once per
 * pass, looping while a restart is requested. The worker hands back its result through a
 * RenderOutcome and, with a loop, a RENDER_FINISHED message. requestStop() shares the session
 * flag, loop pointer and stop flag with run() under m_stopLock. job must be set before run().
 */
#include "standalone/RenderDriver.h"

#include "base/common/Exception.h"
#include "core/api/HostRenderInfo.h"
#include "core/api/ICore.h"
#include "core/api/IFrameBuffer.h"
#include "core/api/IStats.h"
#include "core/api/LogMessage.h"
#include "core/api/Logger.h"
#include "core/api/FrameShape.h"
#include "core/api/SettingIds.h"
#include "core/api/Settings.h"
#include "standalone/StandaloneDescriptors.h"
#include "standalone/StandaloneJob.h"
#include "standalone/frameBuffers/FbWindow.h"
#include "standalone/frameBuffers/MessageLoop.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <algorithm>
#include <mutex>

namespace Velmix {

namespace {

RenderDriver* g_instance = nullptr;

/// The end of one render job as the main thread sees it.
struct RenderOutcome {
    std::mutex lock;
    std::condition_variable changed;
    bool finished = false;
    std::exception_ptr error;
};

} // namespace

RenderDriver& RenderDriver::instance() {
    if (!g_instance) {
        g_instance = new RenderDriver();
    }
    return *g_instance;
}

void RenderDriver::destroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

RenderDriver::RenderDriver() {
    m_renderThread.configure(0x100000, u"_VELMIX_STANDALONE_Thread");
}

RenderDriver::~RenderDriver() = default;

void RenderDriver::runWindowLoop(Abstract::MessageLoop& loop, Abstract::FbWindow& window, std::uint64_t generation,
                                 const String& stampText, bool stampUse, const Function<bool()>& failed) {
    StandaloneJob& j = *job;
    m_windowToldOfEnd = false;
    {
        // A stop requested before m_activeLoop is set finds no loop to interrupt, so it is
        // replayed here as a close message; the shared lock leaves no gap between the two cases.
        std::lock_guard lock(m_stopLock);
        m_activeLoop = &loop;
        if (m_stopRequested) {
            loop.post(Abstract::MessageLoop::WINDOW_CLOSED, 0);
        }
    }
    // Clears the pointer on exceptions too, so requestStop() cannot interrupt a loop that has
    // already returned.
    struct LoopEnd {
        RenderDriver& driver;
        ~LoopEnd() {
            std::lock_guard lock(driver.m_stopLock);
            driver.m_activeLoop = nullptr;
        }
    } loopEnd{*this};
    const int interval = j.settings->get(Setting::SYSTEM_VFB_UPDATE_INTERVAL).getInt();
    const auto onTick = wrapFunction<void()>([&] {
        if (m_renderThread.isRunning()) {
            j.frameBuffer->setRenderStamp(stampText, stampUse);
            window.refresh();
            if (m_waitCallback) {
                (*m_waitCallback)();
            }
        }
    });
    const auto onMessage = wrapFunction<bool(int, std::uint64_t)>([&](int message, std::uint64_t param) {
        switch (message) {
        case Abstract::MessageLoop::WINDOW_CLOSED:
            return true;
        case Abstract::MessageLoop::RESTART_RENDER:
            restartRequested = true;
            return true;
        case Abstract::MessageLoop::RENDER_FINISHED:
            // The end of a render before a restart arrives late: not this render's.
            if (param != generation) {
                // If a restart cuts render 1 short, its message carries 1 while this loop expects
                // 2, so it is dropped.
                return false;
            }
            window.onRenderEnd();
            j.frameBuffer->setRenderStamp(stampText, stampUse);
            window.refresh();
            // Keeps run() from calling onRenderEnd() again for this render.
            m_windowToldOfEnd = true;
            if (failed()) {
                return true;
            }
            if (!restartRequested.load() && m_endedByItself && endedByItself()) {
                (*m_endedByItself)();
            }
            // The window stays open for inspection and saving unless a restart is pending.
            return restartRequested.load();
        default:
            return false;
        }
    });
    loop.run(std::max(interval, 1), onTick, onMessage);
}

// Zero or a negative interval becomes 1000 ms; 250 stays 250. It times the silent wait only: the
// window loop ticks at SYSTEM_VFB_UPDATE_INTERVAL.
void RenderDriver::setWaitCallback(const SharedPtr<Function<void()>>& callback, int intervalMs) {
    m_waitCallback = callback;
    m_waitIntervalMs = intervalMs > 0 ? intervalMs : 1000;
}

// Checks three marks of a stop: m_userStopped, cleared at each pass of run(); m_stopRequested,
// kept until clearStopRequest(); and the core's cancel state. It takes m_stopLock, so call it
// without holding that lock.
bool RenderDriver::endedByItself() {
    // The core's stop request alone does not tell: the core asks for it itself at the time limit.
    std::lock_guard lock(m_stopLock);
    return !m_userStopped.load() && !m_stopRequested && !job->core->isCancelled();
}

// With no session open, the flag waits for run() to see it; with one open, the core is stopped at
// once. An active window loop is interrupted as well.
void RenderDriver::requestStop() {
    std::lock_guard lock(m_stopLock);
    m_stopRequested = true;
    m_userStopped = true;
    if (m_sessionOpen && job) {
        job->core->stopRender();
    }
    if (m_activeLoop) {
        m_activeLoop->interrupt();
    }
}

// run() never clears this flag, so a request left standing also stops the next run.
void RenderDriver::clearStopRequest() {
    std::lock_guard lock(m_stopLock);
    m_stopRequested = false;
}

void RenderDriver::run(Abstract::FbWindow& window, bool silent) {
    StandaloneJob& j = *job;
    const String stampText = j.settings->get(Setting::RENDER_STAMP).getString();
    const bool stampUse = j.settings->get(Setting::RENDERSTAMP_USE).getBool();

    Abstract::MessageLoop* loop = silent ? nullptr : window.messageLoop();

    j.core->checkScene(j.scene);
    j.core->checkSettings(j.settings);
    {
        // A stop asked for from now on reaches the session, also one asked for before it began.
        std::lock_guard lock(m_stopLock);
        j.core->beginSession(j.scene, j.settings, j.frameBuffer, j.logger, HostRenderInfo());
        m_sessionOpen = true;
        if (m_stopRequested) {
            j.core->stopRender();
        }
    }
    // The session ends on every way out; a failure there must not hide the render's own error.
    struct SessionEnd {
        RenderDriver& driver;
        ICore* core;
        bool failed = true;
        // Destructors are noexcept by default; noexcept(false) lets an endSession() error reach
        // the caller after a good run. failed starts true, so an exit by exception takes the
        // swallowing branch, where a second exception leaving the destructor would terminate the
        // program.
        ~SessionEnd() noexcept(false) {
            {
                // Cleared under the lock before endSession(), so requestStop() cannot call
                // stopRender() on a session that is ending.
                std::lock_guard lock(driver.m_stopLock);
                driver.m_sessionOpen = false;
            }
            if (!failed) {
                core->endSession();
                return;
            }
            try {
                core->endSession();
            } catch (...) {
            }
        }
    } sessionEnd{*this, j.core};
    while (true) {
        auto outcome = std::make_shared<RenderOutcome>();
        const std::uint64_t generation = ++m_generation;
        m_userStopped = false;
        // A cancel belongs to the render it cancelled: the next one writes the outputs again.
        j.saveOutputs = true;
        m_renderThread.invoke(makeFunction<void()>([this, outcome, loop, generation] {
                                  restartRequested = false;
                                  std::exception_ptr error;
                                  try {
                                      job->core->renderFrame();
                                  } catch (...) {
                                      error = std::current_exception();
                                  }
                                  {
                                      std::lock_guard lock(outcome->lock);
                                      outcome->error = error;
                                      outcome->finished = true;
                                      outcome->changed.notify_all();
                                  }
                                  // Posted after the outcome is stored, so failed() already sees
                                  // any error when the message is handled.
                                  if (loop) {
                                      loop->post(Abstract::MessageLoop::RENDER_FINISHED, generation);
                                  }
                              }),
                              true);
        window.show();

        if (!loop) {
            std::unique_lock lock(outcome->lock);
            // wait_for returns false on a timeout: with 1000 ms and a render of 2.5 s, the
            // callback runs about twice. The lock is dropped around it so the worker can store its
            // result meanwhile; the predicate is tested again before the next sleep, so a
            // notification sent during the callback is not lost.
            while (!outcome->changed.wait_for(lock, std::chrono::milliseconds(m_waitIntervalMs),
                                              [&] { return outcome->finished; })) {
                if (m_waitCallback) {
                    lock.unlock();
                    (*m_waitCallback)();
                    lock.lock();
                }
            }
        } else {
            runWindowLoop(*loop, window, generation, stampText, stampUse, wrapFunction<bool()>([&outcome] {
                              std::lock_guard lock(outcome->lock);
                              return outcome->error != nullptr;
                          }));
        }
        // After a window run left its loop: a render still going is stopped (closing the window
        // keeps the outputs of what was rendered).
        if (loop) {
            j.core->stopRender();
        }
        m_renderThread.waitForThis();
        j.frameBuffer->setRenderStamp(stampText, stampUse);
        // A window whose loop ended before RENDER_FINISHED was handled is told here, as is a
        // silent one.
        if (!loop || !m_windowToldOfEnd) {
            window.onRenderEnd();
            window.refresh();
        }
        // Read without outcome->lock, which relies on the worker being done after waitForThis().
        if (outcome->error) {
            std::rethrow_exception(outcome->error);
        }
        if (!loop && m_endedByItself && endedByItself()) {
            (*m_endedByItself)();
        }

        if (!restartRequested) {
            break;
        }
        j.frame = j.core->setupFrame(j.settings, j.frameBuffer, j.renderElements, j.logger);
        j.frameBuffer->clearRegion(j.frame.region, false);
        {
            std::lock_guard lock(m_stopLock);
            // The stopRender() after the window loop would also cut short the restarted render
            // unless reset; a standing stop request keeps it in force.
            if (!m_stopRequested) {
                j.core->resetStop();
            }
        }
        j.core->getStats()->reset();
    }
    sessionEnd.failed = false;
}

} // namespace Velmix
