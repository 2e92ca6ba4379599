#pragma once
// Test helpers of the frame-buffer window's parts: a small frame buffer of known pixels on a
// core of its own (RenderHost), and a host side of the window that records what it is asked.

#include "base/io/FilePath.h"
#include "core/api/VfbCallbacks.h"
#include "core/common/ColorMapping.h"
#include "core/components/frameBuffer/FrameBuffer.h"
#include "core/core/RenderTesting.h"

#include <memory>
#include <vector>

namespace Velmix::Testing {

/// Value of the test pattern at buffer pixel (x, y): red left of the middle, blue right of it,
/// each a little brighter upwards.
inline Float4 patternValue(int x, int y, int width) {
    const float lift = 0.002f * float(y);
    return x < width / 2 ? Float4(0.6f + lift, 0.05f, 0.05f, 0.f) : Float4(0.05f, 0.05f, 0.6f + lift, 0.f);
}

/// A core with a frame buffer of the size set up and filled with the pattern (one sample per
/// pixel, alpha 1), its session open.
class PatternHost {
public:
    PatternHost(int width, int height) : host(width, height) {
        host.begin();
        fill();
    }
    void fill() {
        const Pixel size = host.frameBuffer->getSize();
        for (int y = 0; y < size.y; ++y) {
            for (int x = 0; x < size.x; ++x) {
                frameBuffer()->addSample(Pixel(x, y), patternValue(x, y, size.x), 1.f, 1.f, nullptr);
            }
        }
    }
    FrameBuffer* frameBuffer() const { return dynamic_cast<FrameBuffer*>(host.frameBuffer); }

    RenderHost host;
};

/// The host side of the window: records its calls; colour-mapping changes reach the frame buffer
/// as the standalone renderer applies them.
class RecordingCallbacks : public Abstract::VfbCallbacks {
public:
    void onWindowClosed() override { ++closed; }
    void startRender(bool interactive) override { starts.push_back(interactive); }
    void stopRender(bool cancel) override { stops.push_back(cancel); }
    bool canResumeFromFile() override { return resumable; }
    void resumeFromFile(const FilePath& file) override { resumed.push_back(file); }
    void onColorMappingChanged(const ColorMappingParams& params) override {
        mappings.push_back(params);
        if (frameBuffer) {
            frameBuffer->setColorMapping(params);
        }
    }
    void copyToHost(int) override {}
    void saveChannel(IFrameBuffer* buffer, int channel) override {
        saved.push_back(buffer->getBitmap(channel, 63, PixelRect()));
    }
    void saveAllChannels() override {}
    void dumpExr() override {}
    std::vector<VfbMenu> menus() override { return {}; }
    void onMenuCommand(int, bool) override {}
    void onSidebarToggled(bool) override {}
    void onSidebarTabChanged(int) override {}
    void onTextFocusGained() override {}
    void onTextFocusLost() override {}
    void onViewResized(const Pixel&) override {}
    bool isInteractive() override { return interactive; }
    bool useReducedToolbar() override { return reduced; }

    IFrameBuffer* frameBuffer = nullptr;
    bool interactive = false;
    bool reduced = false;
    bool resumable = false;
    int closed = 0;
    std::vector<bool> starts;
    std::vector<bool> stops;
    std::vector<FilePath> resumed;
    std::vector<ColorMappingParams> mappings;
    std::vector<Bitmap<Float4, 1>> saved;
};

} // namespace Velmix::Testing
