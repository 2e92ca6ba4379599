#pragma once
// What the parts of a render see of the frame they run in: the state word, the core's scheduler
// and statistics, the host's scene, settings, frame buffer and logger, the frame's settings
// record and colour mapping, and the machinery built for the frame (scene tracer, direct
// lighting, shading core, camera, random and pixel samplers, image prefilter, render elements).
// Forward declarations only: a part includes the headers of what it uses of the frame.
//
// The render session (core/core/RenderSession.h) is the one frame context: it owns the
// machinery and brings every member up to date at the start of each frame.
//
// Thread rules: the session writes the members on the render thread between frames; the
// render's workers read them without locks while a frame runs. The state word is written from
// the host's user-interface thread while the render thread and the workers read it, so it is an
// atomic.

#include "base/common/Array.h"
#include "base/common/Memory.h"
#include "base/common/SharedPtr.h"
#include "core/api/HostRenderInfo.h"
#include "core/common/ColorMapping.h"
#include "core/structs/FrameSettings.h"

#include <atomic>
#include <cstdint>

namespace Velmix {

class DirectLightingCore;
class IFrameBuffer;
class Scene;
class SceneTracer;
class Scheduler;
class ShadingCore;
class Stats;

namespace Abstract {
class Camera;
class ImagePreFilter;
class Logger;
class PixelSampler;
class RandomSampler;
class RenderElement;
class Settings;
class Tracing;
} // namespace Abstract

class FrameContext : public Noncopyable {
public:
    /// Values of the state word.
    enum State : std::uint32_t {
        RUNNING = 0,
        STOP_REQUESTED = 1,
        CANCELLED = 2,
    };

    /// The state word: RUNNING, STOP_REQUESTED or CANCELLED.
    std::uint32_t state() const { return m_state.load(std::memory_order_relaxed); }
    bool isRunning() const { return state() == RUNNING; }
    /// Running becomes stop requested; a cancelled frame stays cancelled.
    void requestStop() {
        std::uint32_t expected = RUNNING;
        m_state.compare_exchange_strong(expected, STOP_REQUESTED, std::memory_order_relaxed);
    }
    /// Any state becomes cancelled.
    void cancel() { m_state.store(CANCELLED, std::memory_order_relaxed); }
    /// Back to running.
    void resetStop() { m_state.store(RUNNING, std::memory_order_relaxed); }

    Scheduler* scheduler() const { return m_scheduler; }
    Stats* statistics() const { return m_statistics; }
    /// The frame's lights, environment, sun and direct-lighting solver.
    DirectLightingCore& directLighting() { return *m_directLighting; }
    const DirectLightingCore& directLighting() const { return *m_directLighting; }
    SceneTracer& tracer() { return *m_tracer; }
    const SceneTracer& tracer() const { return *m_tracer; }
    /// The tracing as the layers below the shading layer reach it (the scene tracer's).
    const Abstract::Tracing& tracing() const { return *m_tracing; }
    Scene* scene() const { return m_scene; }
    /// The host's settings; the frame itself reads only frameSettings().
    Abstract::Settings* settings() const { return m_settings; }
    IFrameBuffer* frameBuffer() const { return m_frameBuffer; }
    Abstract::Logger* logger() const { return m_logger; }
    /// The frame's settings record (all zeros before the first frame).
    const FrameSettings& frameSettings() const { return m_frameSettings; }
    const ColorMapping& colorMapping() const { return m_colorMapping; }
    Abstract::Camera* camera() const { return m_camera; }
    Abstract::RandomSampler* randomSampler() const { return m_randomSampler; }
    Abstract::PixelSampler* pixelSampler() const { return m_pixelSampler; }
    /// The frame's pixel reconstruction filter (image.prefilter.type); null before the first frame.
    Abstract::ImagePreFilter* imagePreFilter() const { return m_imagePreFilter; }
    /// The frame's shading core (GI solvers, path step); null before the first frame.
    ShadingCore* shadingCore() const { return m_shadingCore; }
    const HostRenderInfo& renderInfo() const { return m_renderInfo; }
    /// The frame is a node's part of a distributed frame, whose image the master merges with its
    /// own and the other nodes'.
    bool isNodePart() const { return m_nodePart; }
    /// The frame buffer's elements (its host elements, then its side elements) as the core's
    /// render elements; an element of another implementation is an empty entry.
    const Array<SharedPtr<Abstract::RenderElement>, HeapAllocator, int>& renderElements() const {
        return m_renderElements;
    }

protected:
    FrameContext(Scene* scene, Abstract::Settings* settings, IFrameBuffer* frameBuffer,
                 Abstract::Logger* logger, const HostRenderInfo& info, Stats* statistics,
                 Scheduler* scheduler)
        : m_scheduler(scheduler), m_statistics(statistics), m_scene(scene), m_settings(settings),
          m_frameBuffer(frameBuffer), m_logger(logger), m_renderInfo(info) {}
    ~FrameContext() = default;

    std::atomic<std::uint32_t> m_state{RUNNING};
    bool m_nodePart = false;
    Scheduler* m_scheduler;
    Stats* m_statistics;
    Scene* m_scene;
    Abstract::Settings* m_settings;
    IFrameBuffer* m_frameBuffer;
    Abstract::Logger* m_logger;
    HostRenderInfo m_renderInfo;
    FrameSettings m_frameSettings;
    ColorMapping m_colorMapping;
    Array<SharedPtr<Abstract::RenderElement>, HeapAllocator, int> m_renderElements;
    // The machinery the session owns, as its current objects.
    SceneTracer* m_tracer = nullptr;
    Abstract::Tracing* m_tracing = nullptr;
    DirectLightingCore* m_directLighting = nullptr;
    Abstract::Camera* m_camera = nullptr;
    Abstract::RandomSampler* m_randomSampler = nullptr;
    Abstract::PixelSampler* m_pixelSampler = nullptr;
    Abstract::ImagePreFilter* m_imagePreFilter = nullptr;
    ShadingCore* m_shadingCore = nullptr;
};

} // namespace Velmix
