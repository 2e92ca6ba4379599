#pragma once
// The process-wide cache of image textures.
//
// Stand-in: only the sweep timer's switch exists yet. Library start-up starts the 1000 ms timer
// that reloads changed texture files and shut-down stops it; with no cache there is nothing to
// sweep, so no timer thread runs.

namespace Velmix {

class ImageTextureCache {
public:
    ImageTextureCache() = delete;

    static void startSweepTimer();
    /// Stops the timer when it runs.
    static void stopSweepTimer();
    static bool isSweepTimerRunning();
};

} // namespace Velmix
