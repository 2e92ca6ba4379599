#pragma once
// Reads a scene into a job through the scene reader, with the reader kind "XML-Scene".

#include "base/common/SharedPtr.h"

namespace Velmix {

class FilePath;
struct StandaloneJob;

namespace Io::Abstract {
class VirtualFileSystem;
}

namespace SceneReading {

/// Fills the job's scene, render elements and tables from sceneFile (a path inside the file
/// system) and applies the scene's settings files to its settings. Throws on every read error.
void read(StandaloneJob& job, const SharedPtr<Io::Abstract::VirtualFileSystem>& fileSystem, const FilePath& sceneFile);

} // namespace SceneReading
} // namespace Velmix
