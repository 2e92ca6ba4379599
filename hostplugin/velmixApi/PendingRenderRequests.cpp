/*
 * Runs requests that had to wait for open render jobs, one per posted task. Callers set a flag;
 * schedule, requestProductionRender or the close of the last job then goes through post, which
 * queues runPending. The shared count openRenders gates each step, so renderOpened and
 * renderClosed must be called in pairs.
 */
#include "hostplugin/velmixApi/PendingRenderRequests.h"

#include "base/common/Utils.h"
#include "host/app/Interface.h"
#include "hostplugin/velmixApi/MaxEnvironment.h"
#include "hostplugin/velmixApi/MaxLogger.h"
#include "hostplugin/velmixApi/VelmixFpInterface.h"

#include <iterator>

namespace Velmix {

namespace {

/// A deferred start that did not run tells the user why.
void reportInteractiveStart(int result, bool docked) {
    const char* reasons[] = {nullptr,
                             "the production renderer is not Velmix",
                             "a render is running",
                             "the docked panel is not shown",
                             "the renderer could not open the job",
                             "the render failed",
                             "the view to render has no area"};
    // The code returned by the start call is the index: 2 logs that a render is running. 0 and
    // codes outside the table log nothing.
    if (result > 0 && result < int(std::size(reasons))) {
        logError(3, String("Interactive rendering") + (docked ? " in the docked panel" : "") + " cannot be started: " +
                        reasons[result] + ".",
                 LogAttachment(), 0);
    }
}

} // namespace

PendingRenderRequests& PendingRenderRequests::instance() {
    static PendingRenderRequests record;
    return record;
}

void PendingRenderRequests::renderClosed() {
    const int before = openRenders;
    if (before <= 0) {
        DEBUG_PRINT("PendingRenderRequests: a job closed while none was open");
    }
    openRenders = openRenders > 0 ? openRenders - 1 : 0;
    stopRequested = false;
    // Tests the count before this close: 1 posts, 2 leaves a job open, 0 was an unmatched close.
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
    if (MaxEnvironment* environment = MaxEnvironment::get()) {
        environment->postTask([this] { runPending(); });
    }
}

void PendingRenderRequests::runPending() {
    // A job may have opened since the post; the flags stay set and its close posts again.
    if (openRenders != 0) {
        return;
    }
    if (productionRenderPending) {
        // Cleared before the call: the job started here posts another run when it closes, which
        // would render again if the flag were still set.
        productionRenderPending = false;
        if (Host::Interface* host = Host::GetCOREInterface11()) {
            host->RenderOneFrame(host->GetTime(), nullptr, nullptr);
        }
    } else if (dockedInteractivePending) {
        dockedInteractivePending = false;
        reportInteractiveStart(velmixFp().startInteractiveDocked(), true);
    } else if (windowInteractivePending) {
        windowInteractivePending = false;
        reportInteractiveStart(velmixFp().startInteractive(), false);
    }
}

} // namespace Velmix
