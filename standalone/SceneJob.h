#pragma once
// What the scene reader fills for one render of the standalone renderer: the core objects it
// writes into and the scene-wide tables its readers share. The standalone's main program owns it
// (through StandaloneJob) for the whole render; the readers only borrow it.
//
// Thread rules: filled on the main thread, except that geometry groups are read on worker threads
// that only read the tables and write instanceNames, which locks itself.

#include "base/common/Array.h"
#include "base/common/Memory.h"
#include "base/common/SharedPtr.h"
#include "standalone/parsers/InstanceNameRegistry.h"
#include "standalone/parsers/NamedTables.h"

namespace Velmix {

class ICore;
class IFrameBuffer;
class IRenderElement;
class IScene;

namespace Abstract {
class Logger;
class Settings;
} // namespace Abstract

struct SceneJob : Noncopyable {
    /// The core scene being filled (ICore::createScene); not owned.
    IScene* scene = nullptr;
    /// The render's frame buffer (ICore::createFrameBuffer); the readers do not touch it.
    IFrameBuffer* frameBuffer = nullptr;
    /// Target of the scene's settings files; read for the image size.
    Abstract::Settings* settings = nullptr;
    /// Receives the readers' warnings and the settings parser's messages.
    Abstract::Logger* logger = nullptr;
    /// Render elements declared by the scene, in file order.
    Array<SharedPtr<IRenderElement>> renderElements;
    /// Makes the render elements.
    ICore* core = nullptr;
    /// Maps and materials defined by the scene's material libraries.
    NamedMaps namedMaps;
    NamedMaterials namedMaterials;
    /// Identifiers of instance names (the next new name gets 1).
    InstanceNameRegistry instanceNames;
};

} // namespace Velmix
