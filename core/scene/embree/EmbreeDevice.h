#pragma once
// The process's one Embree device, made by library start-up and released by its shut-down.
// Embree reports errors through the device's error function, which sends each one to the core
// log (and from there to the loggers of the open sessions, or standard error), so no Embree error
// goes unreported.

#include <embree3/rtcore.h>

#include <atomic>
#include <cstdint>

namespace Velmix {

/// Creates the device (once; later calls do nothing) and installs the error function.
void createEmbreeDevice();
/// Releases the device.
void destroyEmbreeDevice();
/// The device; creates it on first use when library start-up has not.
RTCDevice embreeDevice();
/// Whether several threads can take part in one commit (rtcJoinCommitScene).
bool embreeJoinCommitSupported();

/// Live Embree scenes of the process (a debug figure): counted up before every scene is made
/// and down before every scene is released.
extern std::atomic<int> embreeSceneCount;
/// Releases a scene made by EmbreeSceneFlags::newScene (counted down first); null does nothing.
void releaseEmbreeScene(RTCScene scene);

/// Embree errors reported since the process started.
std::uint64_t embreeErrorCount();

} // namespace Velmix
