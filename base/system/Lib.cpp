#include "base/system/Lib.h"

#include "base/common/Assert.h"
#include "base/thread/Scheduler.h"

#include <atomic>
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

// Guards the start and stop work, so that no caller returns before the services are up.
std::mutex g_lock;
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
    wxSocketBase::Initialize();

    g_timer = new MyTimer;
    g_timer->SetOwner(g_timer, -1);
    g_timer->Start(2000, false);
}

void stopServices() {
    Scheduler::destroyHighPriorityInstance();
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

} // namespace

bool startup() {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_count.fetch_add(1) == 0) {
        try {
            startServices();
        } catch (...) {
            // Only the scheduler can fail (no thread for a worker); nothing after it has started.
            Detail::unregisterAssertWindow();
            g_count.store(0);
            throw;
        }
    }
    return true;
}

void shutdown() {
    std::lock_guard<std::mutex> guard(g_lock);
    const int count = g_count.load();
    if (count <= 0) {
        return;
    }
    g_count.store(count - 1);
    if (count == 1) {
        stopServices();
    }
}

int startupCount() {
    return g_count.load();
}

} // namespace Velmix::Lib
