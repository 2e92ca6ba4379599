#include "standalone/SceneReading.h"

#include "base/io/VirtualFileSystem.h"
#include "standalone/StandaloneJob.h"
#include "standalone/parsers/SceneParserXml.h"

namespace Velmix::SceneReading {

void read(StandaloneJob& job, const SharedPtr<Io::Abstract::VirtualFileSystem>& fileSystem, const FilePath& sceneFile) {
    SceneParserXml reader(sceneFile, job.logger, fileSystem);
    reader.parse(job);
}

} // namespace Velmix::SceneReading
