#pragma once
// The standalone's record of one scene load: the core objects the scene read fills and the
// tables that the scene's material libraries share. The main program builds it (scene, frame
// buffer, settings, logger and core set; the rest empty) before the read and keeps it for the
// whole render; the scene reader fills the scene, the render elements and the tables.
//
// Ownership: the pointers are borrowed from the main program, which outlives the job. Thread
// rules: the scene read fills it from one thread, except that geometry groups read in parallel
// share instanceNames (locked by the registry itself) and only read the named tables.

#include "standalone/parsers/InstanceNameRegistry.h"
#include "standalone/parsers/NamedTables.h"

#include "core/api/IRenderElement.h"

#include "base/common/SharedPtr.h"
#include "base/common/Stack.h"

namespace Velmix {

class ICore;
class IFrameBuffer;
class IScene;

namespace Abstract {
class Logger;
class Settings;
} // namespace Abstract

struct SceneJob {
    /// The core scene being filled.
    IScene* scene = nullptr;
    /// Set up by the main program with renderElements after the read.
    IFrameBuffer* frameBuffer = nullptr;
    /// Target of the scene's settings files; read for the image size.
    Abstract::Settings* settings = nullptr;
    /// Receives the warnings of every reader of the scene.
    Abstract::Logger* logger = nullptr;
    /// The render elements of the scene file, in file order.
    Stack<SharedPtr<IRenderElement>> renderElements;
    /// Makes the render elements.
    ICore* core = nullptr;
    /// Maps and materials defined by the scene's material libraries.
    NamedMaps namedMaps;
    NamedMaterials namedMaterials;
    /// Identifiers of the instance names of the scene (first id 1).
    InstanceNameRegistry instanceNames;
};

} // namespace Velmix
