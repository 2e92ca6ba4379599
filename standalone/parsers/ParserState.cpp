#include "standalone/parsers/ParserState.h"

#include "base/thread/ParallelFor.h"
#include "base/thread/Scheduler.h"

namespace Velmix {

ParserState::ParserState(const String& kind, const FilePath& file, Abstract::Logger* log,
                         SharedPtr<Io::Abstract::VirtualFileSystem> vfs)
    : ParserStateBase(kind, file, log, std::move(vfs)), namedMaps(&m_ownMaps), namedMaterials(&m_ownMaterials),
      instanceNames(&m_ownInstanceNames) {}

void ParserState::addTextureRequest(const FilePath& file, const TextureShader::Config& config, TextureShader* shader) {
    if (!deferTextureLoads) {
        MtlParserXml::TextureLoadRequest request{file, {{shader, config}}};
        request.load(*this, *files());
        return;
    }
    const auto [position, added] = textureRequestIndex.emplace(file.genericStr(), int(textureRequests.size()));
    if (added) {
        textureRequests.push_back(MtlParserXml::TextureLoadRequest{file, {}});
    }
    textureRequests[std::size_t(position->second)].targets.push_back({shader, config});
}

void ParserState::loadTextureRequests() {
    std::vector<MtlParserXml::TextureLoadRequest> requests;
    requests.swap(textureRequests);
    textureRequestIndex.clear();
    const SharedPtr<Io::Abstract::VirtualFileSystem> fileSystem = files();
    const auto load = [this, &requests, &fileSystem](std::size_t i) { requests[i].load(*this, *fileSystem); };
    // One request (or none) loads on this thread; only more need the library's global workers.
    if (requests.size() <= 1) {
        for (std::size_t i = 0; i < requests.size(); ++i) {
            load(i);
        }
        return;
    }
    parallelFor(std::size_t(0), requests.size(), 1, TASK_PRIORITY_DEFAULT, Scheduler::highPriorityInstance(),
                Optional<int>(), load);
}

} // namespace Velmix
