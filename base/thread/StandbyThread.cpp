#include "base/thread/StandbyThread.h"

#include "base/thread/Thread.h"
#include "base/thread/ThreadUtils.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>

namespace Velmix {

namespace Detail {

struct StandbyThreadState {
    mutable std::mutex lock;
    // The thread sleeps on it between jobs; woken by a new job or the end request.
    std::condition_variable wake;
    // Notified when the thread takes a job and when a job has ended.
    mutable std::condition_variable changed;
    // Serialises invoke and the destructor.
    std::mutex invokeLock;

    bool started = false;
    String name = String(u"__VELMIX_standbyThread");
    int stackSize = 0x500000;
    Thread thread;

    // A job handed over and not yet taken; pending tells it from a spurious wake-up.
    SharedPtr<Function<void()>> job;
    bool background = false;
    bool pending = false;
    // The thread holds a job from taking it until the job has returned and been released.
    bool running = false;
    bool endRequested = false;

    bool isIdle() const { return !pending && !running; }

    void run();
};

void StandbyThreadState::run() {
    setDenormalsFlushedToZero();
    bool inBackground = false;
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        wake.wait(guard, [this] { return pending || endRequested; });
        if (!pending) {
            return;
        }
        SharedPtr<Function<void()>> current = std::move(job);
        const bool wantBackground = background;
        pending = false;
        running = true;
        changed.notify_all();
        guard.unlock();

        if (wantBackground != inBackground) {
            setBackgroundMode(wantBackground);
            inBackground = wantBackground;
        }
        try {
            (*current)();
        } catch (const std::exception& error) {
            // No window below the user interface: the report goes to standard error.
            std::fprintf(stderr, "WTF: %s\n", error.what());
        } catch (...) {
            std::fprintf(stderr, "WTF: unknown exception in a standby thread job\n");
        }
        // Whatever the job holds is released before the thread counts as idle.
        current.reset();

        guard.lock();
        running = false;
        changed.notify_all();
    }
}

} // namespace Detail

StandbyThread::StandbyThread() : m_state(new Detail::StandbyThreadState()) {}

StandbyThread::~StandbyThread() {
    waitForThis();
    {
        std::lock_guard<std::mutex> invokeGuard(m_state->invokeLock);
        if (m_state->started) {
            {
                std::lock_guard<std::mutex> guard(m_state->lock);
                m_state->endRequested = true;
                m_state->wake.notify_all();
            }
            m_state->thread.join();
        }
    }
    delete m_state;
}

void StandbyThread::configure(int stackSize, const String& name) {
    std::lock_guard<std::mutex> guard(m_state->lock);
    m_state->stackSize = stackSize;
    m_state->name = name;
}

void StandbyThread::invoke(const Job& job, bool background) {
    if (!job) {
        return;
    }
    std::lock_guard<std::mutex> invokeGuard(m_state->invokeLock);
    std::unique_lock<std::mutex> guard(m_state->lock);
    if (!m_state->started) {
        const std::size_t stackSize = m_state->stackSize > 0 ? std::size_t(m_state->stackSize) : 0;
        const String name = m_state->name;
        guard.unlock();
        Detail::StandbyThreadState* state = m_state;
        m_state->thread = Thread(stackSize, [state] { state->run(); });
        Utils::setThreadName(m_state->thread.handle(), name);
        guard.lock();
        m_state->started = true;
    }
    m_state->changed.wait(guard, [this] { return m_state->isIdle(); });
    m_state->job = job;
    m_state->background = background;
    m_state->pending = true;
    m_state->wake.notify_all();
    m_state->changed.wait(guard, [this] { return !m_state->pending; });
}

bool StandbyThread::isRunning() const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    return !m_state->isIdle();
}

void StandbyThread::waitForThis() const {
    std::unique_lock<std::mutex> guard(m_state->lock);
    // A job that waits for its own thread would wait forever.
    if (m_state->started && m_state->thread.isJoinable() &&
        ::pthread_equal(m_state->thread.handle().native(), ::pthread_self())) {
        return;
    }
    m_state->changed.wait(guard, [this] { return m_state->isIdle(); });
}

} // namespace Velmix
