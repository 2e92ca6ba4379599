#pragma once
// Test helpers of the image textures: textures made from bytes in memory, TGA files written on
// the fly, and file times set by hand (file-system clocks are too coarse to tell two quick writes
// apart).

#include "core/shaders/imageTexture/ImageTexture.h"

#include "base/common/SharedPtr.h"
#include "base/io/FilePath.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace Velmix::Testing {

/// A texture of the given pixel bytes (rows from the bottom), gamma 1 unless given.
inline SharedPtr<ImageTexture> makeTexture(Image::PixelFormat format, int width, int height,
                                           const std::vector<std::uint8_t>& bytes, float gamma = 1.f) {
    Image::Descriptor descriptor;
    descriptor.width = width;
    descriptor.height = height;
    descriptor.format = format;
    descriptor.gamma = gamma;
    Image::Data data(std::int64_t(bytes.size()));
    if (!bytes.empty()) {
        std::memcpy(data.data(), bytes.data(), bytes.size());
    }
    return makeShared<ImageTexture>(descriptor, std::move(data));
}

/// A texture of float pixels (channels per pixel from the format).
inline SharedPtr<ImageTexture> makeFloatTexture(Image::PixelFormat format, int width, int height,
                                                const std::vector<float>& values, float gamma = 1.f) {
    std::vector<std::uint8_t> bytes(values.size() * sizeof(float));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return makeTexture(format, width, height, bytes, gamma);
}

/// An uncompressed TGA file: channels 1 (grey), 3 (RGB) or 4 (RGBA), rows from the bottom, pixel
/// bytes in R, G, B, A order.
inline std::vector<std::uint8_t> tgaBytes(int width, int height, int channels, const std::vector<std::uint8_t>& pixels) {
    std::vector<std::uint8_t> out(18, 0);
    out[2] = channels == 1 ? 3 : 2;
    out[12] = std::uint8_t(width & 0xff);
    out[13] = std::uint8_t(width >> 8);
    out[14] = std::uint8_t(height & 0xff);
    out[15] = std::uint8_t(height >> 8);
    out[16] = std::uint8_t(channels * 8);
    for (std::size_t i = 0; i < pixels.size(); i += std::size_t(channels)) {
        if (channels >= 3) {
            out.push_back(pixels[i + 2]);
            out.push_back(pixels[i + 1]);
            out.push_back(pixels[i]);
            if (channels == 4) {
                out.push_back(pixels[i + 3]);
            }
        } else {
            out.push_back(pixels[i]);
        }
    }
    return out;
}

inline void writeBytes(const FilePath& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path.nativeUtf8(), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(file.good()) << path.nativeUtf8();
}

/// A w x h grey TGA whose every pixel is value.
inline void writeGreyTga(const FilePath& path, int width, int height, std::uint8_t value) {
    writeBytes(path, tgaBytes(width, height, 1, std::vector<std::uint8_t>(std::size_t(width * height), value)));
}

/// Sets the file's last-write time to seconds after 1970.
inline void setWriteTime(const FilePath& path, long seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.nativeUtf8().c_str(), times, 0), 0) << path.nativeUtf8();
}

/// The byte value of the first pixel of level 0 (first channel).
inline int firstByte(const IImageTexture& texture) {
    const auto& image = dynamic_cast<const ImageTexture&>(texture);
    return image.isValid() ? image.level(0).pixels[0] : -1;
}

} // namespace Velmix::Testing
