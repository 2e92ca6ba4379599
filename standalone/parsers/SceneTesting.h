#pragma once
// Test helpers of the scene reader: a core that only makes render elements, and one scene read
// over the test data with its settings, logger and job.

#include "standalone/SceneJob.h"
#include "standalone/parsers/SceneParserXml.h"

#include "core/api/NullCoreTesting.h"
#include "core/api/PropertyDescriptor.h"
#include "core/common/TestingHosts.h"
#include "core/components/renderElements/RenderElementFactory.h"
#include "core/scene/Scene.h"

#include "base/common/Exception.h"
#include "base/io/DirectoryVfs.h"

#include <string>

namespace Velmix::Testing {

/// The core of a scene read: makes render elements as the real core does; nothing else is used.
class ElementCore final : public NullCore {
public:
    SharedPtr<IRenderElement> createRenderElement(const RenderElementData& data) override {
        return RenderElementFactory::create(data);
    }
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
