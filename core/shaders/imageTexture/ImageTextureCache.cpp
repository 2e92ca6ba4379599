#include "core/shaders/imageTexture/ImageTextureCache.h"

#include <atomic>

namespace Velmix {

namespace {
std::atomic<bool> g_sweepTimerRunning{false};
}

void ImageTextureCache::startSweepTimer() {
    g_sweepTimerRunning.store(true);
}

void ImageTextureCache::stopSweepTimer() {
    g_sweepTimerRunning.store(false);
}

bool ImageTextureCache::isSweepTimerRunning() {
    return g_sweepTimerRunning.load();
}

} // namespace Velmix
