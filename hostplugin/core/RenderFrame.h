#pragma once
// The render job of the renderer: one call renders one host frame (production, material-editor
// preview, or an interactive session until it ends). It builds the render record and the core
// session, translates the camera and the scene, runs the core's frame on the job's render thread
// while this thread polls (window refreshes at growing intervals, the host's messages, its abort
// button), and ends the session, writing the element outputs.
//
// Thread rules: the host's user-interface thread; the render thread runs only ICore::renderFrame.

#include "base/common/String.h"

#include <chrono>
#include <cstdint>

namespace Velmix {

namespace Host {
class Bitmap;
class ViewExp13;
struct FrameRendParams;
class RendParams;
}

class MaxSettings;
class RenderParams;
class ProductRenderer;

/// Durations of the last translation steps and the sizes of the last change sets.
struct FrameTimings {
    std::chrono::steady_clock::time_point renderStart{};
    int cameraTime = 0;
    int sceneTime = 0;
    int frameToFrameTime = 0;
    std::int64_t nodeCounts[4] = {0, 0, 0, 0};
};

FrameTimings& frameTimings();
/// "Node stats: a b c d\nTimes: camera: c scene: s frame-frame: f\n".
String formatNodeStats(const FrameTimings& timings);

/// The part of the view an interactive run renders, from the host's area-to-render mode: region
/// (modes 2, 6) or blow-up (4, 5) with the view's rectangle as pixel bounds of the frame's region
/// (rounded, left and top within the output, right and bottom up to its size); the whole view
/// otherwise.
void readAreaToRender(int areaMode, Host::ViewExp13& view, Host::RendParams& rendParams,
                      Host::FrameRendParams& frameParams);

/// Renders the frame of the job into the host's bitmap; false when the host cancelled the render
/// from outside, or when the camera holds a value that cannot be rendered (reported as an error
/// about the scene: nothing is rendered or saved). Exceptions pass to the caller once the session
/// is closed.
bool runFrame(RenderParams& params, MaxSettings& settings, Host::Bitmap* bitmap, ProductRenderer* renderer);

} // namespace Velmix
