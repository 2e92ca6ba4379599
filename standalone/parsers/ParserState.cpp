#include "standalone/parsers/ParserState.h"

namespace Velmix {

ParserState::ParserState(const String& kind, const FilePath& file, Abstract::Logger* log,
                         SharedPtr<Io::Abstract::VirtualFileSystem> vfs)
    : ParserStateBase(kind, file, log, std::move(vfs)), namedMaps(&m_ownMaps), namedMaterials(&m_ownMaterials),
      instanceNames(&m_ownInstanceNames) {}

} // namespace Velmix
