#pragma once
// The state of one material library read (and of the scene reader's temporary reads of the
// environment, the global medium and the materials inside instances): the reader's base state,
// the scene's tables of named maps and materials, its settings and its instance-name registry.
//
// The tables and the registry belong to the scene (or to the material-preview loop), which hands
// the same ones to every state of one scene; a state built without them uses tables and a
// registry of its own, so every pointer is always set. The state is built by the caller and
// destroyed after the read, whether it succeeded or threw.

#include "standalone/parsers/InstanceNameRegistry.h"
#include "standalone/parsers/MtlParserXml.h"
#include "standalone/parsers/NamedTables.h"
#include "standalone/parsers/ParserStateBase.h"

#include <map>
#include <vector>

namespace Velmix {

namespace Abstract {
class Settings;
}

struct SceneJob;

class ParserState : public ParserStateBase {
public:
    ParserState(const String& kindName, const FilePath& path, Abstract::Logger* logger,
                SharedPtr<Io::Abstract::VirtualFileSystem> fileSystem);

    /// The folder of the file being read resolves its relative file names.
    const FilePath& currentFile() const { return path; }

    /// A texture map's shader waits for the image of file (as the map reader resolved it). While
    /// a library is read (deferTextureLoads) the load joins the request of that file (one per
    /// generic path, case kept) and happens at the end of the library; otherwise it happens now.
    /// shader is not owned and must live until the load; config is copied.
    void addTextureRequest(const FilePath& file, const TextureShader::Config& config, TextureShader* shader);
    /// Loads every request, in parallel on the high-priority scheduler, and drops them; the first
    /// failure is rethrown once all loads have ended.
    void loadTextureRequests();

    /// Generic path of a texture file to its request in textureRequests.
    std::map<String, int> textureRequestIndex;
    /// One request per distinct file, in the order the files were first asked for.
    std::vector<MtlParserXml::TextureLoadRequest> textureRequests;

    /// Not owned; the state's own table until the caller hands the scene's.
    NamedMaps* namedMaps;
    /// Not owned; the state's own table until the caller hands the scene's.
    NamedMaterials* namedMaterials;
    /// The scene's settings; null outside a scene read.
    Abstract::Settings* sceneSettings = nullptr;
    /// Not owned; the state's own registry until the caller hands the scene's.
    InstanceNameRegistry* instanceNames;
    /// Set while a library of a scene is read; null otherwise.
    SceneJob* sceneJob = nullptr;
    /// True only while MtlParserXml::parse runs: texture loads wait for the end of the library.
    bool deferTextureLoads = false;

private:
    NamedMaps m_ownMaps;
    NamedMaterials m_ownMaterials;
    InstanceNameRegistry m_ownInstanceNames;
};

} // namespace Velmix
