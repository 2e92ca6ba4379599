#pragma once
// A stop of the render in progress asked for from outside the host's thread (a signal thread of
// the command-line renderer): the host hands it to the renderer on its own thread, at every
// progress call of the renderer from then on, as the renderer's StopRendering. A stopped render
// keeps what it rendered, and the host writes its outputs; an aborted one (the progress answer)
// writes nothing. The request holds for the rest of the process (the command-line renderer ends
// after the render it stopped).
//
// Thread rules: RequestRenderStop from any thread; the progress callback on the host's thread.

#include "host/app/Renderer.h"

namespace Velmix::Host {

/// Asks the render in progress, and every later one, to stop.
void RequestRenderStop();

/// Passes the progress on to inner and hands a requested stop to the renderer.
class StoppableProgress : public RendProgressCallback {
public:
    StoppableProgress(RendProgressCallback& inner, Renderer& renderer) : m_inner(inner), m_renderer(renderer) {}
    void SetTitle(const MCHAR* title) override { m_inner.SetTitle(title); }
    int Progress(int done, int total) override;

private:
    RendProgressCallback& m_inner;
    Renderer& m_renderer;
};

} // namespace Velmix::Host
