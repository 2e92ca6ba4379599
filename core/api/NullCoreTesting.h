#pragma once
// Test helper: a core that does nothing, for tests that need an ICore but use only a few of its
// calls; they derive from it and override those.

#include "core/api/ErrorFilter.h"
#include "core/api/FrameShape.h"
#include "core/api/ICore.h"

namespace Velmix::Testing {

/// Every call a no-op; every object asked for is null; no render runs.
class NullCore : public ICore {
public:
    IStats* getStats() override { return nullptr; }
    IWxVfb* getVfb() override { return nullptr; }
    Scheduler* getScheduler() override { return nullptr; }
    IDistributedRender* getDistributedRender() override { return nullptr; }
    IScene* createScene() override { return nullptr; }
    void destroyScene(IScene*) override {}
    IFrameBuffer* createFrameBuffer() override { return nullptr; }
    void destroyFrameBuffer(IFrameBuffer*) override {}
    SharedPtr<IRenderElement> createRenderElement(const RenderElementData&) override { return nullptr; }
    FrameShape setupFrame(Abstract::Settings*, IFrameBuffer*, const Array<SharedPtr<IRenderElement>>&,
                          Abstract::Logger*) override {
        return FrameShape();
    }
    void beginSession(IScene*, Abstract::Settings*, IFrameBuffer*, Abstract::Logger*, const HostRenderInfo&) override {}
    void renderFrame() override {}
    void cancelRender() override {}
    void stopRender() override {}
    bool isCancelled() const override { return false; }
    bool isStopRequested() const override { return false; }
    void resetStop() override {}
    bool isInRenderFrame() const override { return false; }
    void endSession() override {}
    void checkSettings(Abstract::Settings*) override {}
    void checkScene(IScene*) override {}
    void setupMaterialPreview(const MaterialPreviewParams&, IScene*, Abstract::Settings*) override {}
    void showErrorWindow(const LogMessage&) override {}
    void setErrorFilter(ErrorFilter) override {}
    ErrorFilter getErrorFilter() const override { return ErrorFilter(); }
    void clearIgnoredMessages() override {}
};

} // namespace Velmix::Testing
