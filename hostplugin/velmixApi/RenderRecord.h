#pragma once
// The record of one call of the frame routine: the core that renders, the scene made for the
// call, the frame buffer, the settings, the render elements and what the session is told of the
// render, and the frame as the core set it up. The environment points at it while a production or interactive render runs.

#include "base/common/Array.h"
#include "base/common/SharedPtr.h"
#include "base/common/String.h"
#include "core/api/FrameShape.h"
#include "core/api/HostRenderInfo.h"

namespace Velmix {

class ICore;
class IFrameBuffer;
class IRenderElement;
class IScene;
class MaxSettings;

struct RenderRecord {
    ICore* core = nullptr;
    IScene* scene = nullptr;
    IFrameBuffer* frameBuffer = nullptr;
    MaxSettings* settings = nullptr;
    Array<SharedPtr<IRenderElement>> renderElements;
    HostRenderInfo sessionInfo;
    /// The frame as the core set it up last (ICore::setupFrame): size, region, colour mapping.
    FrameShape frame;
};

} // namespace Velmix
