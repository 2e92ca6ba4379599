#pragma once
// The image size and the render region of a frame from the values of its settings; the frame's
// record (FrameSettings::resolve) is their one user.

#include "base/geometry/Pixel.h"

namespace Velmix {

/// The image size; values below 0 count as 0.
Pixel imageResolution(int width, int height);

/// The render region (start, end exclusive) of an image of the given size from the region's
/// start and end, where an end of 0 means the image width or height. The region is clamped to
/// the image: start within [0, size], end within [start, size], so every pixel of it lies in the
/// frame (it may be empty).
void renderRegion(Pixel size, int startX, int startY, int endX, int endY, Pixel (&region)[2]);

} // namespace Velmix
