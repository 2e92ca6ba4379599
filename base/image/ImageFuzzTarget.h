#pragma once
// Shared body of the image reader fuzz targets: decode the input as one format through makeImage,
// which reports every Exception as its result. A crash, a sanitizer report or any other exception
// escaping is a finding.

#include "base/image/Image.h"
#include "base/io/MemoryInputStream.h"

#include <cstddef>
#include <cstdint>

namespace Velmix::Detail {

inline int fuzzImageReader(const std::uint8_t* data, std::size_t size, ImageFormat format) {
    // Tiny files may legally claim huge pictures; keep allocations within the fuzzer's memory limit.
    static const bool limited = [] {
        setImagePixelLimit(std::int64_t(1) << 22);
        return true;
    }();
    (void)limited;
    Io::MemoryInputStream stream(data, std::int64_t(size));
    const Expected<Image, String> image = makeImage(stream, format);
    if (image.hasValue() && image->descriptor().width > 0) {
        // Touch the pixels so that a short buffer shows.
        const auto& d = image->descriptor();
        volatile float sink = image->getRgba(d.width - 1, d.height - 1)[0] + image->getRgba(0, 0)[0];
        (void)sink;
    }
    return 0;
}

} // namespace Velmix::Detail
