#pragma once
// Refuses a frame whose buffers cannot fit in the machine's memory before anything is allocated
// for it, with an error that names the settings and the size asked for.

#include "base/common/Optional.h"
#include "base/common/String.h"

#include <cstdint>

namespace Velmix {

struct FrameSettings;

namespace FrameSize {

/// What the frame buffer and the saved images hold for a frame of width x height pixels with
/// that many render elements: 16 bytes per pixel for the image, each element and the working
/// buffers of the render and of the outputs.
std::uint64_t bufferBytes(int width, int height, int elementCount);

/// The error for a frame whose buffers need more than memoryBytes; nothing when they fit.
Optional<String> tooLarge(int width, int height, int elementCount, std::uint64_t memoryBytes);

/// Throws the tooLarge Exception for the record's image.width x image.height against the physical
/// memory.
void check(const FrameSettings& settings, int elementCount);

} // namespace FrameSize
} // namespace Velmix
