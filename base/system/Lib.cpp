#include "base/system/Lib.h"

#include "base/common/Assert.h"
#include "base/system/GdiUtils.h"
#include "base/thread/Scheduler.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/imaggif.h>
#include <wx/imagtga.h>
#include <wx/imagtiff.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/socket.h>
#include <wx/timer.h>

namespace Velmix::Lib {

namespace {

// Drives wxWidgets' idle processing (idle events, deferred deletions) in hosts whose own message
// loop does not.
class MyTimer : public wxTimer {
public:
    void Notify() override {
        if (wxAppConsole* app = wxAppConsole::GetInstance()) {
            app->ProcessIdle();
        }
    }
};

// The services' state. The lock guards only the state and the count, never the start or stop work:
// that work calls into wxWidgets, which keeps its own GUI lock held by the starting thread for as
// long as it runs, and joins threads (scheduler workers, wxWidgets' own) that may come back here.
// A caller that finds a start or a stop in progress waits on the condition until it is done.
enum class State { STOPPED, STARTING, RUNNING, STOPPING };
std::mutex g_lock;
std::condition_variable g_settled;
State g_state = State::STOPPED;
std::atomic<int> g_count{0};
MyTimer* g_timer = nullptr;

void startServices() {
    Detail::registerAssertWindow();
    Scheduler::createHighPriorityInstance();

    wxInitialize();
    wxLog::EnableLogging(false);
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxJPEGHandler);
    wxImage::AddHandler(new wxICOHandler);
    wxImage::AddHandler(new wxBMPHandler);
    wxImage::AddHandler(new wxGIFHandler);
    wxImage::AddHandler(new wxTIFFHandler);
    wxImage::AddHandler(new wxTGAHandler);
    // The resource decoders come after wxWidgets' start, which registers its own BMP decoder and
    // would report one registered before as a duplicate.
    GdiUtils::startup();
    wxSocketBase::Initialize();

    g_timer = new MyTimer;
    g_timer->SetOwner(g_timer, -1);
    g_timer->Start(2000, false);
}

// Nothing here throws; a stop that stopped half-way would leave every later caller waiting.
void stopServices() noexcept {
    Scheduler::destroyHighPriorityInstance();
    GdiUtils::shutdown();
    Detail::unregisterAssertWindow();

    g_timer->Stop();
    delete g_timer;
    g_timer = nullptr;
    wxSocketBase::Shutdown();
    if (wxAppConsole* app = wxAppConsole::GetInstance()) {
        app->ProcessIdle();
    }
    wxUninitialize();
}

// Waits, with the lock held, until no start or stop is in progress.
void waitUntilSettled(std::unique_lock<std::mutex>& lock) {
    g_settled.wait(lock, [] { return g_state == State::STOPPED || g_state == State::RUNNING; });
}

// Ends a start or a stop: publishes the new state to the waiting callers.
void settle(State state, int count) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_state = state;
    g_count.store(count);
    g_settled.notify_all();
}

} // namespace

bool startup() {
    std::unique_lock<std::mutex> lock(g_lock);
    waitUntilSettled(lock);
    if (g_state == State::RUNNING) {
        g_count.fetch_add(1);
        return true;
    }
    g_state = State::STARTING;
    g_count.store(1);
    lock.unlock();
    try {
        startServices();
    } catch (...) {
        // Only the scheduler can fail (no thread for a worker); nothing after it has started.
        Detail::unregisterAssertWindow();
        settle(State::STOPPED, 0);
        throw;
    }
    settle(State::RUNNING, 1);
    return true;
}

void shutdown() {
    std::unique_lock<std::mutex> lock(g_lock);
    waitUntilSettled(lock);
    if (g_state != State::RUNNING) {
        return;
    }
    if (g_count.load() > 1) {
        g_count.fetch_sub(1);
        return;
    }
    g_state = State::STOPPING;
    g_count.store(0);
    lock.unlock();
    stopServices();
    settle(State::STOPPED, 0);
}

int startupCount() {
    return g_count.load();
}

} // namespace Velmix::Lib
