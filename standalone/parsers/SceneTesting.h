#pragma once
// Test helpers of the scene reader: a core that only makes render elements, and one scene read
// over the test data with its settings, logger and job.

#include "standalone/SceneJob.h"
#include "standalone/parsers/SceneParserXml.h"

#include "core/api/ErrorFilter.h"
#include "core/api/FrameShape.h"
#include "core/api/ICore.h"
#include "core/api/PropertyDescriptor.h"
#include "core/common/TestingHosts.h"
#include "core/components/renderElements/RenderElementFactory.h"
#include "core/scene/Scene.h"

#include "base/common/Exception.h"
#include "base/io/DirectoryVfs.h"

#include <string>

namespace Velmix::Testing {

/// The core of a scene read: makes render elements as the real core does; nothing else is used.
class ElementCore final : public ICore {
public:
    SharedPtr<IRenderElement> createRenderElement(const RenderElementData& data) override {
        return RenderElementFactory::create(data);
    }

    IStats* getStats() override { return nullptr; }
    IWxVfb* getVfb() override { return nullptr; }
    Scheduler* getScheduler() override { return nullptr; }
    IDistributedRender* getDistributedRender() override { return nullptr; }
    IScene* createScene() override { return nullptr; }
    void destroyScene(IScene*) override {}
    IFrameBuffer* createFrameBuffer() override { return nullptr; }
    void destroyFrameBuffer(IFrameBuffer*) override {}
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

/// One scene read of a file below root. The descriptor registry must hold the core's settings.
class SceneRead {
public:
    explicit SceneRead(const std::string& root)
        : files(makeShared<Io::DirectoryVfs>(FilePath(String::fromUtf8(root)))),
          settings(MapSettings::withDefaults()) {
        job.scene = &scene;
        job.settings = &settings;
        job.logger = &logger;
        job.core = &core;
    }

    /// Reads the file; the Exception's message, empty when the read succeeded.
    std::string read(const std::string& path) {
        SceneParserXml reader(FilePath(String::fromUtf8(path)), &logger, files);
        try {
            reader.parse(job);
        } catch (const Exception& e) {
            return e.getMessage().toUtf8();
        }
        return std::string();
    }

    SharedPtr<Io::Abstract::VirtualFileSystem> files;
    Scene scene;
    MapSettings settings;
    RecordingLogger logger;
    ElementCore core;
    SceneJob job;
};

} // namespace Velmix::Testing
