#include "core/components/frameBuffer/FrameSize.h"

#include "base/common/Exception.h"
#include "base/system/SystemInfo.h"
#include "core/structs/FrameSettings.h"

#include <cstdio>

namespace Velmix::FrameSize {

namespace {

/// The image, an alpha sum, the render's working buffers and the saved bitmap, 16 bytes each.
constexpr std::uint64_t BUFFERS_BESIDE_ELEMENTS = 4;

/// "1.5 GiB", "3.6e+03 PiB".
String formatBytes(double bytes) {
    static const char* const UNITS[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB"};
    int unit = 0;
    while (bytes >= 1024.0 && unit < 5) {
        bytes /= 1024.0;
        ++unit;
    }
    char text[64];
    std::snprintf(text, sizeof(text), unit == 0 ? "%.0f %s" : "%.3g %s", bytes, UNITS[unit]);
    return String::fromUtf8(text);
}

} // namespace

std::uint64_t bufferBytes(int width, int height, int elementCount) {
    const std::uint64_t pixels = std::uint64_t(width > 0 ? width : 0) * std::uint64_t(height > 0 ? height : 0);
    const std::uint64_t buffers = BUFFERS_BESIDE_ELEMENTS + std::uint64_t(elementCount > 0 ? elementCount : 0);
    return pixels * 16 * buffers;
}

Optional<String> tooLarge(int width, int height, int elementCount, std::uint64_t memoryBytes) {
    const std::uint64_t needed = bufferBytes(width, height, elementCount);
    if (needed <= memoryBytes) {
        return {};
    }
    return "The frame of image.width " + toString(width) + u" x image.height " + toString(height) +
           u" pixels needs about " + formatBytes(double(needed)) + u" for its buffers, more than the " +
           formatBytes(double(memoryBytes)) + u" of memory this machine has";
}

void check(const FrameSettings& settings, int elementCount) {
    const int width = settings.image.width;
    const int height = settings.image.height;
    if (const Optional<String> error = tooLarge(width, height, elementCount, getPhysicalMemorySize())) {
        throw Exception(error.get());
    }
}

} // namespace Velmix::FrameSize
