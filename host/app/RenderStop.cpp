#include "host/app/RenderStop.h"

#include <atomic>

namespace Velmix::Host {

namespace {
std::atomic<bool> g_stopRequested{false};
} // namespace

void RequestRenderStop() { g_stopRequested.store(true); }

int StoppableProgress::Progress(int done, int total) {
    // Kept until the process ends: a call before the renderer's render has begun (its first
    // progress call) would otherwise be lost, and a stopped renderer takes the call again.
    if (g_stopRequested.load()) {
        m_renderer.StopRendering();
    }
    return m_inner.Progress(done, total);
}

} // namespace Velmix::Host
