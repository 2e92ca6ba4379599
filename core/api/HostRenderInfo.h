#pragma once
// What a host tells the core about a render when it begins a session. The standalone passes all
// five texts empty.

#include "base/common/String.h"

namespace Velmix {

struct HostRenderInfo {
    /// Path of the host's scene file.
    String sceneFile;
    /// The frame being rendered, as text.
    String frameName;
    /// Name of the rendering camera.
    String cameraName;
    /// Path of the output image.
    String outputFile;
    /// An XML text the host wants in the scene report; empty for none.
    String hostXml;
};

} // namespace Velmix
