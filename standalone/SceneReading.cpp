#include "standalone/SceneReading.h"

#include "base/common/Exception.h"
#include "base/io/VirtualFileSystem.h"
#include "standalone/StandaloneJob.h"

namespace Velmix::SceneReading {

void read(StandaloneJob& job, const SharedPtr<Io::Abstract::VirtualFileSystem>& fileSystem, const FilePath& sceneFile) {
    throw Exception(u"The scene reader is not available in this build");
}

} // namespace Velmix::SceneReading
