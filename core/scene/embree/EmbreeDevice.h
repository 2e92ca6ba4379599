#pragma once
// The process's one Embree device, made by library start-up and released by its shut-down.
// Embree reports errors through the device's error function; they are kept until the next
// scene update hands them to the session's logger (also when no session is open at that time,
// they wait for the next one), so no Embree error goes unreported.

#include <embree3/rtcore.h>

#include <atomic>

namespace Velmix {

namespace Abstract {
class Logger;
}

/// Creates the device (once; later calls do nothing) and installs the error function.
void createEmbreeDevice();
/// Releases the device.
void destroyEmbreeDevice();
/// The device; creates it on first use when library start-up has not.
RTCDevice embreeDevice();

/// Live Embree scenes of the process (a debug figure).
extern std::atomic<int> embreeSceneCount;

/// Sends every Embree error collected since the last call to the logger as an error message;
/// returns how many there were.
int flushEmbreeErrors(Abstract::Logger& logger);
/// Forgets collected errors without reporting them (tests).
int takeEmbreeErrorCount();

} // namespace Velmix
