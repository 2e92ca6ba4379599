#pragma once
// What a host learns of a frame when the core sets it up (ICore::setupFrame): the image size,
// the render region and the colour mapping, as the frame's settings record resolved them. Hosts
// size their windows and outputs, clear and save regions with these values and derive none of
// them from the settings themselves.

#include "base/geometry/Pixel.h"
#include "core/api/ColorMappingParams.h"
#include "core/api/PixelRect.h"

namespace Velmix {

struct FrameShape {
    /// image.width x image.height.
    Pixel resolution;
    /// The render region (x1, y1 exclusive), an end of 0 meaning the image's width or height,
    /// clamped to the image; it may be empty.
    PixelRect region;
    /// colorMap.* and denoise.blendAmount as the frame buffer was given them.
    ColorMappingParams colorMapping;
};

} // namespace Velmix
