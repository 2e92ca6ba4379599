#pragma once
// Commits an Embree scene with every parallel worker of a scheduler taking part, and waits.

#include <embree3/rtcore.h>

namespace Velmix {

class Scheduler;

/// Each parallel worker joins the commit (rtcJoinCommitScene); without a scheduler, or when the
/// device cannot join commits, the calling thread commits alone.
void commitEmbreeScene(RTCScene scene, Scheduler* scheduler);

} // namespace Velmix
