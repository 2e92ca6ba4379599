#pragma once
// The implementation of ICore: one core of the process with its worker pool, statistics,
// frame-buffer window object and distributed-rendering object, and at most one open render
// session.
//
// Ownership: the core owns its scheduler, statistics, window and distributed-rendering objects
// and the open session; scenes and frame buffers made through it belong to the host.

#include "base/common/AutoPtr.h"
#include "base/thread/Scheduler.h"
#include "core/api/ICore.h"
#include "core/api/IWxVfb.h"
#include "core/common/Stats.h"
#include "core/structs/FrameSettings.h"

#include <atomic>
#include <optional>

namespace Velmix {

class DistributedRender;
class RenderSession;

namespace Abstract {
class ImportanceModifier;
class Renderer;
} // namespace Abstract
struct Pixel;

class Core final : public ICore, public Noncopyable {
public:
    /// Starts the worker pool "_VELMIX_" + name + "_Core_Scheduler_WorkerThread" at normal
    /// priority, then the statistics, the window and the distributed-rendering objects.
    explicit Core(const String& name);
    /// Ends an open session first, then destroys the members in reverse order; the workers are
    /// joined last.
    ~Core() override;

    IStats* getStats() override { return &m_stats; }
    IWxVfb* getVfb() override;
    Scheduler* getScheduler() override { return &m_scheduler; }
    IDistributedRender* getDistributedRender() override;
    IScene* createScene() override;
    void destroyScene(IScene* scene) override;
    IFrameBuffer* createFrameBuffer() override;
    void destroyFrameBuffer(IFrameBuffer* frameBuffer) override;
    SharedPtr<IRenderElement> createRenderElement(const RenderElementData& data) override;
    FrameShape setupFrame(Abstract::Settings* settings, IFrameBuffer* frameBuffer,
                          const Array<SharedPtr<IRenderElement>>& elements, Abstract::Logger* logger) override;
    void beginSession(IScene* scene, Abstract::Settings* settings, IFrameBuffer* frameBuffer,
                      Abstract::Logger* logger, const HostRenderInfo& info) override;
    void renderFrame() override;
    void cancelRender() override;
    void stopRender() override;
    bool isCancelled() const override;
    bool isStopRequested() const override;
    void resetStop() override;
    bool isInRenderFrame() const override { return m_inRenderFrame.load(std::memory_order_relaxed); }
    void endSession() override;
    void checkSettings(Abstract::Settings* settings) override;
    void checkScene(IScene* scene) override;
    void setupMaterialPreview(const MaterialPreviewParams& params, IScene* scene,
                              Abstract::Settings* settings) override;
    void showErrorWindow(const LogMessage& message) override;
    void setErrorFilter(ErrorFilter filter) override;
    ErrorFilter getErrorFilter() const override;
    void clearIgnoredMessages() override;

    Stats& stats() { return m_stats; }
    DistributedRender& distributedRender() { return *m_distributedRender; }
    /// The open session, or null.
    RenderSession* session() const { return m_session; }
    /// Hands the frame-buffer window's importance regions to the open session (an empty pointer
    /// removes them); they take effect at the next frame. Without a session nothing happens.
    void setRegionModifier(const SharedPtr<Abstract::ImportanceModifier>& modifier);

    /// Scenes alive in the process, over all cores.
    static int activeSceneCount();

    /// The engine of the frame being rendered, or null.
    Abstract::Renderer* currentEngine() const { return m_currentEngine; }

private:
    /// The frame's steps, from the worker set-up to the end; renderFrame cleans up after a
    /// failure. distributedFinished tells whether the distributed part of the frame has ended.
    void renderFrameSteps(RenderSession& session, AutoPtr<Abstract::Renderer>& engine, bool& distributedFinished);
    /// Denoises the finished frame into the frame buffer's "Denoised" buffer (2 passes or more).
    void denoiseAfterEnd(RenderSession& session, Abstract::Renderer& engine, const Pixel (&region)[2]);

    Scheduler m_scheduler;
    Stats m_stats;
    AutoPtr<IWxVfb> m_vfb;
    AutoPtr<DistributedRender> m_distributedRender;
    RenderSession* m_session = nullptr;
    // The open session's logger, for distributed rendering's threads (discovery and node
    // handlers), which must not read m_session while the host's thread replaces it.
    std::atomic<Abstract::Logger*> m_sessionLogger{nullptr};
    /// The record of the last setupFrame, for the settings and frame buffer it was made for,
    /// until a frame of a session over them renders it.
    struct SetUpFrame {
        Abstract::Settings* settings = nullptr;
        IFrameBuffer* frameBuffer = nullptr;
        FrameSettings record;
    };
    std::optional<SetUpFrame> m_setUpFrame;
    Abstract::Renderer* m_currentEngine = nullptr;
    std::atomic<bool> m_inRenderFrame{false};
};

} // namespace Velmix
