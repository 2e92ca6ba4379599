#pragma once
// Where a frame exports its scene instead of rendering it: hosts ask so that an export frame
// writes no image and can say where the scene went.

#include "base/common/Optional.h"
#include "base/common/String.h"
#include "base/io/FilePath.h"

namespace Velmix {

/// The scene file that frames rendered with this system.sceneExportPath write instead of an
/// image; nothing for a blank path (such frames render). A trailing ".scn" names the file; any
/// other path names the folder and base name ("export" for a folder alone).
Optional<FilePath> sceneExportFile(const String& exportPath);

} // namespace Velmix
