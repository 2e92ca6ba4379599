#include "base/image/ImageWxHeaders.h"

#include "base/common/Exception.h"
#include "base/io/SeekableBinaryInputStream.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Velmix::Detail {

namespace {

/// A picture of up to this many pixels is never refused for holding too few bytes where the
/// format's compression has no firm bound (a JPEG or an RLE bitmap may end early).
constexpr double SMALL_PICTURE_PIXELS = double(1 << 24);
/// Deflate turns at most 1032 bytes into one.
constexpr double DEFLATE_RATIO = 1032.0;
/// Every 8 x 8 block of a JPEG scan takes at least one bit.
constexpr double JPEG_PIXELS_PER_BYTE = 512.0;
/// An RLE bitmap's delta escape skips at most 255 x 255 pixels with four bytes.
constexpr double RLE_PIXELS_PER_BYTE = 255.0 * 255.0 / 4.0;

std::uint32_t le16(const std::uint8_t* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
std::uint32_t le32(const std::uint8_t* p) { return le16(p) | le16(p + 2) << 16; }
std::uint32_t be16(const std::uint8_t* p) { return std::uint32_t(p[0]) << 8 | std::uint32_t(p[1]); }
std::uint32_t be32(const std::uint8_t* p) { return be16(p) << 16 | be16(p + 2); }

/// The bytes of the file from the stream's position on; puts the stream back when it goes.
class HeaderBytes {
public:
    explicit HeaderBytes(Io::SeekableBinaryInputStream& stream) : m_stream(stream), m_start(stream.tellg()) {
        m_stream.seekg(0, Io::SeekOrigin::END);
        m_size = m_stream.tellg() - m_start;
        m_stream.seekg(m_start, Io::SeekOrigin::BEGINNING);
    }
    HeaderBytes(const HeaderBytes&) = delete;
    HeaderBytes& operator=(const HeaderBytes&) = delete;
    ~HeaderBytes() {
        try {
            m_stream.seekg(m_start, Io::SeekOrigin::BEGINNING);
        } catch (const Exception&) {
        }
    }

    std::int64_t size() const { return m_size; }

    /// The n bytes at the offset; false when the file ends before them.
    bool read(std::int64_t offset, void* buffer, int n) {
        if (offset < 0 || offset > m_size - n) {
            return false;
        }
        m_stream.seekg(m_start + offset, Io::SeekOrigin::BEGINNING);
        return m_stream.read(buffer, n) == n;
    }

private:
    Io::SeekableBinaryInputStream& m_stream;
    std::int64_t m_start;
    std::int64_t m_size = 0;
};

/// Reads a file's bytes one at a time from an offset on, a block at a time.
class ByteCursor {
public:
    ByteCursor(HeaderBytes& file, std::int64_t offset) : m_file(file), m_next(offset) {}

    /// The next byte; false at the end of the file.
    bool next(std::uint8_t& byte) {
        if (m_at == m_count) {
            m_at = 0;
            m_count = int(std::min<std::int64_t>(BLOCK, m_file.size() - m_next));
            if (m_count <= 0 || !m_file.read(m_next, m_block, m_count)) {
                m_count = 0;
                return false;
            }
            m_next += m_count;
        }
        byte = m_block[m_at++];
        return true;
    }

private:
    static constexpr int BLOCK = 1 << 16;
    HeaderBytes& m_file;
    std::int64_t m_next;
    std::uint8_t m_block[BLOCK];
    int m_at = 0;
    int m_count = 0;
};

/// Whether the run-length commands of a BMP (RLE8 or RLE4) starting at offset write only
/// inside the picture when decoded as the toolkit's decoder does: it bounds a run by the row's
/// end but neither an absolute run nor a delta's move, and writes at (row, column) from the
/// bottom row up (topDown: from the top). The data ending early is no fault here (the decoder
/// stops there).
bool rleWritesStayInside(HeaderBytes& file, std::int64_t offset, std::int64_t width, std::int64_t height,
                         bool topDown, bool fourBits) {
    auto cursor = std::make_unique<ByteCursor>(file, offset);
    const std::int64_t pixels = width * height;
    const auto inside = [&](std::int64_t row, std::int64_t column) {
        const std::int64_t line = topDown ? row : height - 1 - row;
        const std::int64_t index = line * width + column;
        return index >= 0 && index < pixels;
    };
    for (std::int64_t row = 0; row < height; ++row) {
        for (std::int64_t column = 0; column < width;) {
            std::uint8_t first = 0, second = 0;
            if (!cursor->next(first) || !cursor->next(second)) {
                return true;
            }
            if (first != 0) {
                // A run: written while the row lasts.
                if (!inside(row, column)) {
                    return false;
                }
                column = std::min<std::int64_t>(width, column + first);
            } else if (second == 0) {
                // End of the row, unless it just began.
                if (column != 0) {
                    column = width;
                }
            } else if (second == 1) {
                return true;
            } else if (second == 2) {
                std::uint8_t dx = 0, dy = 0;
                if (!cursor->next(dx) || !cursor->next(dy)) {
                    return true;
                }
                column += dx;
                row += dy;
            } else {
                // Absolute pixels, each written, then padding to an even count of bytes.
                const int count = second;
                const int bytes = fourBits ? (count + 1) / 2 : count;
                if (!inside(row, column) || !inside(row, column + count - 1)) {
                    return false;
                }
                column += count;
                std::uint8_t skipped = 0;
                for (int i = 0; i < bytes + (bytes & 1); ++i) {
                    if (!cursor->next(skipped)) {
                        return true;
                    }
                }
            }
        }
    }
    return true;
}

/// Where the toolkit's decoder reads the palette and the pixels of a BMP in the later header
/// layouts: it reads the header's first 40 bytes and skips the rest of a larger stated size,
/// reads the palette, then skips on to the pixel offset only if that lies past what it counts
/// as read (14 bytes, the stated header size and the palette, all signed).
struct BmpLayout {
    std::int64_t paletteEnd;
    std::int64_t pixelStart;
    /// Whether the decoder seeks to the pixel offset.
    bool seeks;
};

BmpLayout bmpLayout(std::int32_t infoSize, std::int32_t dataOffset, std::int64_t entries) {
    const std::int64_t paletteEnd = 14 + std::max<std::int64_t>(infoSize, 40) + 4 * entries;
    const std::int64_t counted = 14 + std::int64_t(infoSize) + 4 * entries;
    const bool seeks = counted < dataOffset;
    return {paletteEnd, seeks ? paletteEnd + (dataOffset - counted) : paletteEnd, seeks};
}

Optional<ImageHeaderClaim> bmpClaim(HeaderBytes& file) {
    std::uint8_t h[34] = {};
    if (!file.read(0, h, 18) || h[0] != 'B' || h[1] != 'M') {
        return std::nullopt;
    }
    const std::uint32_t dataOffset = le32(h + 10);
    const std::uint32_t infoSize = le32(h + 14);
    ImageHeaderClaim claim;
    std::uint32_t bitsPerPixel = 0;
    std::uint32_t compression = 0;
    if (infoSize == 12) {
        // The oldest header: 16-bit sizes, no compression.
        if (!file.read(18, h + 18, 8)) {
            return std::nullopt;
        }
        claim.width = le16(h + 18);
        claim.height = le16(h + 20);
        bitsPerPixel = le16(h + 24);
    } else {
        // Every other header size is read in the later layout, as the decoder does.
        if (!file.read(18, h + 18, 16)) {
            return std::nullopt;
        }
        claim.width = std::int32_t(le32(h + 18));
        // A negative height stores the rows from the top.
        const std::int64_t height = std::int32_t(le32(h + 22));
        claim.height = height < 0 ? -height : height;
        bitsPerPixel = le16(h + 28);
        compression = le32(h + 30);
    }
    if (claim.width <= 0 || claim.height <= 0) {
        return claim;
    }
    const bool paletted = bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8;
    // The later layouts name the palette's entries (0: all the depth can index; the decoder
    // refuses more than 256).
    std::int64_t entries = 0;
    Optional<BmpLayout> layout;
    if (infoSize != 12 && paletted) {
        std::uint8_t used[4];
        if (!file.read(46, used, 4)) {
            return claim;
        }
        const std::int64_t stated = std::int32_t(le32(used));
        const std::int64_t full = std::int64_t(1) << bitsPerPixel;
        entries = stated == 0 ? full : stated;
        if (stated >= 0 && stated <= 256) {
            layout = bmpLayout(std::int32_t(infoSize), std::int32_t(dataOffset), entries);
        }
        if (layout && stated > 0 && stated < full) {
            claim.missingPaletteEntries = full - stated;
            claim.paletteEnd = layout->paletteEnd;
            // Moving the pixels' offset by the added entries must keep it a signed 32-bit value.
            claim.movesDataOffset = layout->seeks;
            if (layout->seeks && std::int64_t(std::int32_t(dataOffset)) + 4 * claim.missingPaletteEntries > 0x7fffffff) {
                claim.cutShort = true;
                return claim;
            }
        }
    }
    const double data = double(file.size()) - double(dataOffset);
    const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
    const bool knownDepth = paletted || bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32;
    if (uncompressed && knownDepth) {
        // Rows padded to four bytes; the last row's padding may be missing.
        const double rowBits = double(claim.width) * bitsPerPixel;
        const double needed = std::ceil(rowBits / 32.0) * 4.0 * double(claim.height - 1) + std::ceil(rowBits / 8.0);
        claim.cutShort = data < needed;
    } else if (compression == 1 || compression == 2) {
        claim.cutShort =
            double(claim.width) * double(claim.height) > std::max(SMALL_PICTURE_PIXELS, data * RLE_PIXELS_PER_BYTE);
        if (!claim.cutShort && layout && bitsPerPixel == (compression == 1 ? 8u : 4u)) {
            const bool topDown = std::int32_t(le32(h + 22)) < 0;
            claim.cutShort =
                !rleWritesStayInside(file, layout->pixelStart, claim.width, claim.height, topDown, compression == 2);
        }
    }
    return claim;
}

Optional<ImageHeaderClaim> pngClaim(HeaderBytes& file) {
    static const std::uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::uint8_t h[29] = {};
    if (!file.read(0, h, 8) || !std::equal(SIGNATURE, SIGNATURE + 8, h)) {
        return std::nullopt;
    }
    // The size is in the first chunk; without it the decoder refuses the file, but only after
    // reading that chunk.
    ImageHeaderClaim claim;
    int channels = 0;
    int bitDepth = 0;
    claim.sized = file.read(8, h + 8, 21) && be32(h + 8) == 13 && std::equal(h + 12, h + 16, "IHDR");
    if (claim.sized) {
        claim.width = be32(h + 16);
        claim.height = be32(h + 20);
        bitDepth = h[24];
        const int colourType = h[25];
        channels = colourType == 0 || colourType == 3 ? 1 : colourType == 2 ? 3 : colourType == 4 ? 2
                 : colourType == 6                   ? 4
                                                     : 0;
    }

    // Every chunk up to the end chunk must end inside the file: the decoder reads (and checksums)
    // a chunk to its stated end even when the file has ended long before.
    std::int64_t position = 8;
    double imageData = 0.0;
    std::uint8_t chunk[8];
    while (file.read(position, chunk, 8)) {
        const std::int64_t length = be32(chunk);
        if (length > 0x7fffffff || length > file.size() - position - 12) {
            claim.cutShort = true;
            return claim;
        }
        if (std::equal(chunk + 4, chunk + 8, "IDAT")) {
            imageData += double(length);
        }
        if (std::equal(chunk + 4, chunk + 8, "IEND")) {
            break;
        }
        position += 12 + length;
    }
    if (!claim.sized) {
        return std::nullopt;
    }
    if (channels > 0) {
        const double pixelBytes = double(claim.width) * double(claim.height) * channels * bitDepth / 8.0;
        claim.cutShort = imageData * DEFLATE_RATIO < pixelBytes;
    }
    return claim;
}

Optional<ImageHeaderClaim> jpegClaim(HeaderBytes& file) {
    std::uint8_t b[6];
    if (!file.read(0, b, 2) || b[0] != 0xff || b[1] != 0xd8) {
        return std::nullopt;
    }
    // Marker segments up to the frame header; the scan data comes after it. Bytes between the
    // segments are skipped, as the decoder skips them.
    std::int64_t position = 2;
    while (file.read(position, b, 2)) {
        const int marker = b[1];
        if (b[0] != 0xff || marker == 0xff || marker == 0) {
            ++position;
            continue;
        }
        position += 2;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            continue;
        }
        if (marker == 0xd8 || marker == 0xd9 || marker == 0xda || !file.read(position, b, 2) || be16(b) < 2) {
            return std::nullopt;
        }
        const std::int64_t length = be16(b);
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            if (length < 8 || !file.read(position + 2, b, 5)) {
                return std::nullopt;
            }
            ImageHeaderClaim claim;
            claim.height = be16(b + 1);
            claim.width = be16(b + 3);
            const double data = double(file.size() - position - length);
            claim.cutShort =
                double(claim.width) * double(claim.height) > std::max(SMALL_PICTURE_PIXELS, data * JPEG_PIXELS_PER_BYTE);
            return claim;
        }
        position += length;
    }
    return std::nullopt;
}

} // namespace

std::string completeBmpPalette(Io::SeekableBinaryInputStream& stream, const ImageHeaderClaim& claim) {
    const std::int64_t start = stream.tellg();
    stream.seekg(0, Io::SeekOrigin::END);
    const std::int64_t size = stream.tellg() - start;
    stream.seekg(start, Io::SeekOrigin::BEGINNING);
    std::string bytes(std::size_t(size), '\0');
    if (stream.read(bytes.data(), size) != size) {
        throw Exception(u"Failed to read the image file.");
    }
    const std::int64_t added = 4 * claim.missingPaletteEntries;
    // A palette said to end past the file: the decoder fails on it as it is.
    if (claim.paletteEnd > size || size < 54) {
        return bytes;
    }
    const auto put32 = [&bytes](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + std::size_t(i)] = char(std::uint8_t(value >> (8 * i)));
        }
    };
    // Where the decoder seeks from the palette's end to the offset, the offset moves with the
    // pixels (bmpClaim checked that it stays in range); otherwise they follow the palette.
    if (claim.movesDataOffset) {
        const std::uint32_t dataOffset = le32(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 10);
        put32(10, std::uint32_t(dataOffset + std::uint64_t(added)));
    }
    put32(46, 0);
    bytes.insert(std::size_t(claim.paletteEnd), std::size_t(added), '\0');
    return bytes;
}

Optional<ImageHeaderClaim> readImageHeaderClaim(Io::SeekableBinaryInputStream& stream, ImageFormat format) {
    try {
        HeaderBytes file(stream);
        switch (format) {
        case ImageFormat::BMP:
            return bmpClaim(file);
        case ImageFormat::PNG:
            return pngClaim(file);
        case ImageFormat::JPEG:
            return jpegClaim(file);
        default:
            return std::nullopt;
        }
    } catch (const Exception&) {
        // A stream that cannot seek leaves the verdict to the decoder.
        return std::nullopt;
    }
}

} // namespace Velmix::Detail
