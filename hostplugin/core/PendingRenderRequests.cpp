/*
 * Starts renders that were asked for while another was open, one at a time. Requests wait as
 * flags; once no render is open, a task posted to the environment runs runPending, which picks one
 * flag, the production render first.
 */
#include "hostplugin/core/PendingRenderRequests.h"

#include "host/Interface.h"
#include "hostplugin/core/MaxEnvironment.h"
#include "hostplugin/maxApi/VelmixFp.h"
#include "hostplugin/velmixApi/MaxLogger.h"

namespace Velmix {

PendingRenderRequests& PendingRenderRequests::instance() {
    static PendingRenderRequests record;
    return record;
}

void PendingRenderRequests::renderClosed() {
    const int before = openRenders;
    openRenders = openRenders > 0 ? openRenders - 1 : 0;
    stopRequested = false;
    // Only the step from 1 to 0 posts: closing one of two open renders leaves the other running,
    // and a surplus call at 0 posts nothing.
    if (before == 1) {
        post();
    }
}

void PendingRenderRequests::requestProductionRender() {
    productionRenderPending = true;
    if (openRenders == 0) {
        post();
    }
}

void PendingRenderRequests::schedule() {
    if (openRenders == 0) {
        post();
    }
}

void PendingRenderRequests::post() {
    // Without an environment no task is posted, and the flags stay set for a later post.
    if (MaxEnvironment* environment = MaxEnvironment::get()) {
        environment->postTask([this] { runPending(); });
    }
}

void PendingRenderRequests::runPending() {
    // A render may have opened between the post and this task; the flags then wait for
    // renderClosed.
    if (openRenders != 0) {
        return;
    }
    if (productionRenderPending) {
        // Cleared before the render starts, so that a task posted when it closes does not start it
        // again.
        productionRenderPending = false;
        if (Host::Interface* host = Host::GetCOREInterface11()) {
            host->RenderOneFrame(host->GetTime(), nullptr, nullptr);
        }
    } else if (dockedInteractivePending) {
        dockedInteractivePending = false;
        startInteractiveSession(true);
    } else if (windowInteractivePending) {
        windowInteractivePending = false;
        startInteractiveSession(false);
    }
}

} // namespace Velmix
