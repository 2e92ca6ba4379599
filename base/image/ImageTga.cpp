// TGA reader: uncompressed and run-length true-colour and grey images of 8, 24 and 32 bits.

#include "base/common/Exception.h"
#include "base/image/Image.h"
#include "base/image/StreamByteReader.h"
#include "base/io/SeekableBinaryInputStream.h"
#include "base/io/StreamReaders.h"

#include <algorithm>
#include <cstring>

namespace Velmix {

namespace {

/// The 18-byte file header, little-endian.
struct TgaHeader {
    std::uint8_t idLength;
    std::uint8_t colourMapType;
    std::uint8_t imageType;
    std::uint8_t colourMapSpec[5];
    std::uint8_t xOrigin[2];
    std::uint8_t yOrigin[2];
    std::uint8_t width[2];
    std::uint8_t height[2];
    std::uint8_t bitsPerPixel;
    std::uint8_t descriptor;
};
static_assert(sizeof(TgaHeader) == 18);

constexpr const char16_t* SHORT_DATA = u"Could not extract the required number of bytes from the input stream";

} // namespace

void Image::loadTga(Io::SeekableBinaryInputStream& stream) {
    TgaHeader header;
    if (stream.read(&header, sizeof header) != std::int64_t(sizeof header)) {
        throw Exception(u"Could not load object from the stream.");
    }
    const int type = header.imageType;
    if (type == 0) {
        throw Exception(u"Not a TGA file. Invalid header: No data present in the TGA stream");
    }
    // Colour-mapped images (1, 9) and types this reader does not know.
    if (type != 2 && type != 3 && type != 10 && type != 11) {
        throw Exception(u"Unsupported TGA image format.");
    }
    PixelFormat format;
    switch (header.bitsPerPixel) {
    case 8:
        format = PixelFormat::GREY8;
        break;
    case 24:
        format = PixelFormat::RGB8;
        break;
    case 32:
        format = PixelFormat::RGBA8;
        break;
    default:
        throw Exception(u"Unsupported TGA image bit depth.");
    }
    const int width = header.width[0] | header.width[1] << 8;
    const int height = header.height[0] | header.height[1] << 8;
    if (width == 0 || height == 0) {
        throw Exception(u"Invalid TGA image resolution.");
    }
    checkSize(width, height);
    stream.seekg(header.idLength, Io::SeekOrigin::CURRENT);

    const int bytes = getPixelFormatNumberOfBytes(format);
    const std::int64_t count = std::int64_t(width) * height;
    const bool runLength = type >= 10;
    // A file too short for its pixels is refused before they are allocated, with the message
    // its reading would end in. A run-length packet of 1 + bytes bytes gives at most 128 pixels.
    const std::int64_t position = stream.tellg();
    stream.seekg(0, Io::SeekOrigin::END);
    const std::int64_t remaining = stream.tellg() - position;
    stream.seekg(position, Io::SeekOrigin::BEGINNING);
    if (!runLength && remaining < count * bytes) {
        throw Exception(SHORT_DATA);
    }
    if (runLength && (remaining / (1 + bytes) + 1) * 128 < count) {
        throw Exception(u"Could not load object from the stream.");
    }

    allocate(width, height, format);
    m_descriptor.gamma = 2.2f;
    std::uint8_t* out = pixels();
    if (!runLength) {
        Io::readRequired(stream, out, count * bytes);
    } else {
        Detail::StreamByteReader in(stream);
        std::int64_t done = 0;
        while (done < count) {
            const int h = in.next();
            // A packet running past the last pixel is cut short there.
            if (h < 128) {
                const std::int64_t n = std::min<std::int64_t>(h + 1, count - done);
                for (std::int64_t i = 0; i < n; ++i) {
                    in.read(out + (done + i) * bytes, bytes, SHORT_DATA);
                }
                done += n;
            } else {
                const std::int64_t n = std::min<std::int64_t>(h - 127, count - done);
                std::uint8_t pixel[4];
                in.read(pixel, bytes, SHORT_DATA);
                for (std::int64_t i = 0; i < n; ++i) {
                    std::memcpy(out + (done + i) * bytes, pixel, std::size_t(bytes));
                }
                done += n;
            }
        }
    }
    // The file stores blue, green, red (, alpha).
    if (bytes >= 3) {
        for (std::int64_t i = 0; i < count; ++i) {
            std::swap(out[i * bytes], out[i * bytes + 2]);
        }
    }
    if (header.descriptor & 0x20) {
        flipVertically();
    }
}

} // namespace Velmix
