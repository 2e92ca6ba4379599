#pragma once
// The pack a distributed render sends to its nodes: an exported scene with every file its reading
// took (RecordingDirectoryVfs.h), so that each node reads exactly what the master read, and the
// master's own settings files, so that each node renders the frame the master renders.
//
// In the pack the scene is "export.scn" and every other file keeps the name reading asked for
// (relative to the scene's folder, as the scene names it). The master's settings files become
// "velmix-master-<n>.conf", named by confFile elements added after the scene's own; a scene read
// from such a pack names its earlier master's entries as files of its own, which stay in the pack
// as they are, and the numbers of the new ones follow theirs.

#include "base/common/Stack.h"
#include "base/io/FilePath.h"

#include <cstdint>

namespace Velmix {

namespace Io::Abstract {
class VirtualFileSystem;
}

namespace ScenePack {

/// The entry of the scene in a pack.
inline constexpr char16_t SCENE_ENTRY[] = u"export.scn";

struct Summary {
    /// Entries of the pack, the scene included.
    int files = 0;
    std::int64_t bytes = 0;
};

/// Writes the pack of the scene sceneFile of the file system with the files named (sceneFile and
/// names that repeat are taken once) and the settings files confFiles (paths on this machine), in
/// that order. Throws Exception naming the file when one cannot be read or when its name clashes
/// with a name of the pack's own; no pack is left then.
Summary write(const Io::Abstract::VirtualFileSystem& files, const FilePath& sceneFile, const Stack<FilePath>& names,
              const Stack<FilePath>& confFiles, const FilePath& pack);

/// The scene's text with one confFile element per name after its other children (before the end
/// of its root element), as UTF-8; the text as it is when names is empty. Throws Exception when
/// the text has no end of a "scene" element.
std::string withSettingsFiles(const std::string& sceneText, const Stack<String>& names);

} // namespace ScenePack
} // namespace Velmix
