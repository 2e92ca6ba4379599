#pragma once
// The layer's scene file: every object reachable from the scene (its root node, the renderer
// and the environment map) with its class, its own chunks and its references, the class list,
// and the scene's settings.
//
// File: the 8 bytes "VXHSCENE", a 32-bit format version (1), then three top-level chunks in any
// order: objects (one chunk per object: class index, the object's data, its reference ids),
// classes (superclass, class id, name, module) and scene (root, renderer, environment map,
// time, render size and output, background, then the atmospheric effects and then the render
// elements with their output files and the elements' active switch, then the nodes' bake
// properties with their bake elements (switch, size and file of each), which older files lack).
// Object ids are indices in the objects chunk.
//
// Loading creates every object through its class descriptor, loads it, sets its references,
// resolves backpatches and runs the post-load callbacks. A file that cannot be read whole (a
// truncated or damaged chunk, an unknown class, an object that fails to load) throws an
// Exception naming the file and the reason, and everything made so far is deleted again: the
// caller's scene is never touched.

#include "base/io/FilePath.h"
#include "host/objects/HostMath.h"
#include "host/objects/HostTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Velmix::Host {

class INode;
class ReferenceTarget;
class Renderer;
class Texmap;

struct SceneContents {
    /// The root node (owned by the caller after a load).
    INode* root = nullptr;
    Renderer* renderer = nullptr;
    Texmap* environmentMap = nullptr;
    bool useEnvironmentMap = false;
    /// The atmospheric effects in render order.
    std::vector<ReferenceTarget*> atmospherics;
    Point3 background;
    TimeValue time = 0;
    int renderWidth = 640;
    int renderHeight = 480;
    MSTR renderOutput;
    /// The render settings' elements in their order, each with its output file (may be empty).
    std::vector<ReferenceTarget*> renderElements;
    std::vector<MSTR> renderElementFiles;
    bool renderElementsActive = true;
};

/// The file's bytes. Throws Exception when an object cannot be saved.
std::vector<std::uint8_t> SaveSceneBytes(const SceneContents& scene);
/// Writes the file through a temporary file beside it, so that a failed save leaves the old file.
void SaveSceneFile(const FilePath& path, const SceneContents& scene);
/// Reads a scene; the renderer and environment map come without dependents, for the caller to
/// take. Throws Exception (see above); fileName names the source in messages.
SceneContents LoadSceneBytes(const std::uint8_t* data, std::size_t size, const MSTR& fileName);
/// The largest scene file read: far beyond any real one, so that a runaway file is refused at
/// once. A path that names no regular file (a folder, a device, a FIFO; a link is followed), a
/// larger file and a file that does not fit into memory throw "Cannot read the scene file
/// '<path>': <reason>"; a missing one Exception::fileAccess.
constexpr std::size_t MAX_SCENE_FILE_BYTES = std::size_t(4) << 30;
SceneContents LoadSceneFile(const FilePath& path);

/// Deletes a loaded scene's objects that the caller did not take (root tree, renderer and map
/// when they have no dependents).
void DeleteSceneContents(SceneContents& scene);

} // namespace Velmix::Host
