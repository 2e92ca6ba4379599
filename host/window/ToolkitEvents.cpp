#include "host/window/ToolkitEvents.h"

#include <memory>

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/thread.h>

namespace Velmix::Host {

namespace {

/// The graphical application object when this thread runs the toolkit's events; else null.
wxAppConsole* guiOfThisThread() {
    wxAppConsole* app = wxAppConsole::GetInstance();
    return app && app->IsGUI() && wxIsMainThread() ? app : nullptr;
}

} // namespace

bool ToolkitEventsPending() {
    wxAppConsole* app = guiOfThisThread();
    if (!app) {
        return false;
    }
    if (app->HasPendingEvents()) {
        return true;
    }
    if (wxEventLoopBase* active = wxEventLoopBase::GetActive()) {
        return active->Pending();
    }
    // The host runs no loop of the toolkit's: a loop object only asks the toolkit's queue.
    wxAppTraits* traits = app->GetTraits();
    const std::unique_ptr<wxEventLoopBase> loop(traits ? traits->CreateEventLoop() : nullptr);
    return loop && loop->Pending();
}

void RunToolkitEvents() {
    if (wxAppConsole* app = guiOfThisThread()) {
        // Without a running loop the toolkit yields through a loop of its own for the call.
        app->Yield(true);
    }
}

} // namespace Velmix::Host
