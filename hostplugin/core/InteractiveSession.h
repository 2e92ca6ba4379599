#pragma once
// Interactive rendering from the host: the start of a session (the renderer's Open, one Render
// that runs every run of the session until it is stopped or restarted, Close) and the session's
// status that the host can read through the renderer (host/app/InteractiveRender.h).
//
// Thread rules: the user-interface thread.

#include "host/app/InteractiveRender.h"
#include "hostplugin/parsers/SceneParser.h"

namespace Velmix {

namespace Host {
class Bitmap;
} // namespace Host

/// The process's interactive session as the host sees it.
class InteractiveStatus : public Host::IInteractiveRenderStatus {
public:
    int Start(bool docked) override;
    int RunsStarted() override { return runs; }
    int SessionsStarted() override { return sessions; }
    bool IsWaiting() override { return waiting; }
    bool IsActive() override { return active; }
    int TranslatedNodes() override { return last.translatedNodes; }
    int MovedInstances() override { return last.movedInstances; }
    int MaterialSwaps() override { return last.materialSwaps; }
    int RemovedNodes() override { return last.removedNodes; }
    int RunPassLimit() override;
    Host::Bitmap* SessionBitmap() override { return bitmap; }

    /// A run translated: counts it.
    void update(const UpdateCounts& counts) {
        last = counts;
        ++runs;
    }
    /// A session begins or ends.
    void begin() {
        ++sessions;
        runs = 0;
        waiting = false;
        active = true;
        last = UpdateCounts();
    }
    void end() {
        waiting = false;
        active = false;
    }

    int runs = 0;
    int sessions = 0;
    bool waiting = false;
    bool active = false;
    UpdateCounts last;
    /// The image of the session; each finished run is copied into it.
    Host::Bitmap* bitmap = nullptr;
};

InteractiveStatus& interactiveStatus();

} // namespace Velmix
