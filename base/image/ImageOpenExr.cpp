// OpenEXR reader through the OpenEXR library, fed by an Imf::IStream over the stream.
//
// OpenEXR places data-window row min.y at the frame buffer's first row whatever order the file
// stores its lines or tiles in, so every file is flipped into bottom-up rows, whatever its line
// order says.

#include "base/common/Exception.h"
#include "base/image/Image.h"
#include "base/io/SeekableBinaryInputStream.h"

#include <Iex.h>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfThreading.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Velmix {

namespace {

class SeekableBinaryInputStreamAdaptor final : public Imf::IStream {
public:
    explicit SeekableBinaryInputStreamAdaptor(Io::SeekableBinaryInputStream& stream)
        : Imf::IStream(""), m_stream(stream) {}

    // OpenEXR expects a short read to throw; a false result only tells it the end was reached.
    bool read(char c[], int n) override {
        const std::int64_t got = m_stream.read(c, n);
        if (got != n) {
            throw Iex::InputExc("Early end of file: read " + std::to_string(got) + " out of " + std::to_string(n) +
                                " requested bytes.");
        }
        return !m_stream.eof();
    }
    std::uint64_t tellg() override { return std::uint64_t(m_stream.tellg()); }
    void seekg(std::uint64_t position) override { m_stream.seekg(std::int64_t(position), Io::SeekOrigin::BEGINNING); }

private:
    Io::SeekableBinaryInputStream& m_stream;
};

/// The bytes OpenEXR reads for a value of a fixed-size type, whatever size the file states for
/// it; 0 for types it reads by the stated size.
int fixedValueSize(const std::string& type) {
    static const struct {
        const char* type;
        int bytes;
    } TABLE[] = {
        {"box2i", 16},    {"box2f", 16}, {"chromaticities", 32}, {"compression", 1}, {"double", 8},
        {"envmap", 1},    {"float", 4},  {"int", 4},             {"keycode", 28},    {"lineOrder", 1},
        {"m33f", 36},     {"m33d", 72},  {"m44f", 64},           {"m44d", 128},      {"rational", 8},
        {"tiledesc", 9},  {"timecode", 8}, {"v2i", 8},           {"v2f", 8},         {"v2d", 16},
        {"v3i", 12},      {"v3f", 12},   {"v3d", 24},            {"deepImageState", 1},
    };
    for (const auto& entry : TABLE) {
        if (type == entry.type) {
            return entry.bytes;
        }
    }
    return 0;
}

/// A part's data window: the pixels OpenEXR sizes its tables for and the image holds.
struct DataWindow {
    std::int32_t minX, minY, maxX, maxY;
};

/// Follows the header attributes (every part's, for a multi-part file) as OpenEXR reads them,
/// handing each reserved size to claims (name, bytes) before it is skipped, and each part's data
/// window to windows.
template <typename Claims, typename Windows>
void walkAttributes(Io::SeekableBinaryInputStream& stream, const Claims& claims, const Windows& windows) {
    const auto readInt = [&](std::int32_t& value) { return stream.read(&value, 4) == 4; };
    // A name up to its zero byte (at most 255 characters); false when there is none.
    const auto readName = [&](std::string& name) {
        name.clear();
        for (char c = 0;;) {
            if (stream.read(&c, 1) != 1) {
                return false;
            }
            if (c == 0) {
                return true;
            }
            if (name.size() >= 255) {
                return false;
            }
            name += c;
        }
    };

    std::int32_t magic = 0, version = 0;
    if (!readInt(magic) || !readInt(version)) {
        return; // OpenEXR reports the short file itself.
    }
    const bool multiPart = (version & 0x1000) != 0;
    std::string name, type;
    for (;;) {
        int attributes = 0;
        for (;;) {
            if (!readName(name)) {
                return;
            }
            if (name.empty()) {
                break;
            }
            ++attributes;
            std::int32_t size = 0;
            if (!readName(type) || !readInt(size) || size < 0) {
                return;
            }
            if (type == "box2i" && name == "dataWindow") {
                DataWindow window{};
                if (!readInt(window.minX) || !readInt(window.minY) || !readInt(window.maxX) ||
                    !readInt(window.maxY)) {
                    return;
                }
                windows(window);
            } else if (const int fixed = fixedValueSize(type)) {
                stream.seekg(fixed, Io::SeekOrigin::CURRENT);
            } else if (type == "chlist") {
                // Channels up to an empty name, each with 16 bytes of description.
                std::string channel;
                while (readName(channel) && !channel.empty()) {
                    stream.seekg(16, Io::SeekOrigin::CURRENT);
                }
            } else if (type == "preview") {
                std::int32_t size2[2] = {};
                if (!readInt(size2[0]) || !readInt(size2[1])) {
                    return;
                }
                // Four bytes per pixel; sizes beyond any file are held at the largest count.
                const std::uint64_t pixels = std::uint64_t(std::uint32_t(size2[0])) * std::uint32_t(size2[1]);
                const std::int64_t bytes = pixels > std::uint64_t(INT64_MAX / 4) ? INT64_MAX : std::int64_t(pixels * 4);
                claims(name, bytes);
                stream.seekg(bytes, Io::SeekOrigin::CURRENT);
            } else if (type == "stringvector") {
                claims(name, size);
                const std::int64_t valueEnd = stream.tellg() + size;
                while (stream.tellg() < valueEnd) {
                    std::int32_t length = 0;
                    if (!readInt(length)) {
                        return;
                    }
                    claims(name, length);
                    stream.seekg(length, Io::SeekOrigin::CURRENT);
                }
            } else {
                // Strings, float vectors and the types OpenEXR does not know: the stated size.
                claims(name, size);
                stream.seekg(size, Io::SeekOrigin::CURRENT);
            }
        }
        // A multi-part file ends its list of headers with an empty one.
        if (!multiPart || attributes == 0) {
            return;
        }
    }
}

/// Walks the header attributes (every part's, for a multi-part file) as OpenEXR reads them and
/// refuses a value that claims more bytes than the file holds: OpenEXR reserves such a value
/// (an attribute of a type it does not know, a string, a preview image) before reading it, so a
/// few bytes could make it allocate gigabytes. Anything the walk cannot follow is left to
/// OpenEXR. Returns the parts' data windows, which OpenEXR sizes its tables by when the file is
/// opened. Leaves the stream where it was.
std::vector<DataWindow> checkAttributeSizes(Io::SeekableBinaryInputStream& stream) {
    const std::int64_t start = stream.tellg();
    stream.seekg(0, Io::SeekOrigin::END);
    const std::int64_t end = stream.tellg();
    stream.seekg(start, Io::SeekOrigin::BEGINNING);
    struct Restore {
        Io::SeekableBinaryInputStream& stream;
        std::int64_t start;
        ~Restore() {
            try {
                stream.seekg(start, Io::SeekOrigin::BEGINNING);
            } catch (...) {
            }
        }
    } restore{stream, start};

    struct Oversized {
        String message;
    };
    const auto claims = [&](const std::string& name, std::int64_t bytes) {
        const std::int64_t left = end - stream.tellg();
        if (bytes < 0 || bytes > left) {
            throw Oversized{String(u"Failed to load EXR (the header attribute '") + String::fromUtf8(name) +
                            u"' claims " + toString(bytes) + u" bytes; the file holds " + toString(left) + u" more)."};
        }
    };
    std::vector<DataWindow> windows;
    // A stream that cannot follow (a seek past the end) leaves the verdict to OpenEXR.
    try {
        walkAttributes(stream, claims, [&](const DataWindow& window) { windows.push_back(window); });
    } catch (const Oversized& oversized) {
        throw Exception(oversized.message);
    } catch (const Exception&) {
    }
    return windows;
}

} // namespace

void Image::loadOpenExr(Io::SeekableBinaryInputStream& stream) {
    // Every part's size is checked before OpenEXR reserves its tables.
    for (const DataWindow& window : checkAttributeSizes(stream)) {
        checkSize(std::int64_t(window.maxX) - window.minX + 1, std::int64_t(window.maxY) - window.minY + 1);
    }
    try {
        SeekableBinaryInputStreamAdaptor adaptor(stream);
        Imf::InputFile file(adaptor, Imf::globalThreadCount());
        const Imf::Header& header = file.header();
        const Imf::ChannelList& channelList = header.channels();

        std::vector<std::string> names;
        for (auto it = channelList.begin(); it != channelList.end(); ++it) {
            names.emplace_back(it.name());
        }
        std::vector<std::string> toRead;
        PixelFormat format;
        const bool rgb = channelList.findChannel("R") && channelList.findChannel("G") && channelList.findChannel("B");
        const bool hasAlpha = channelList.findChannel("A") != nullptr;
        if (rgb) {
            toRead = {"R", "G", "B"};
            if (hasAlpha) {
                toRead.emplace_back("A");
            }
            format = hasAlpha ? PixelFormat::RGBA32F : PixelFormat::RGB32F;
        } else if (names.size() == 1) {
            toRead = names;
            format = PixelFormat::GREY32F;
        } else {
            throw Exception(u"Unsupported EXR channel set.");
        }

        const Imath::Box2i& window = header.dataWindow();
        allocate(std::int64_t(window.max.x) - window.min.x + 1, std::int64_t(window.max.y) - window.min.y + 1,
                 format);
        const std::size_t xStride = std::size_t(m_descriptor.pixelFormatNumberOfBytes());
        const std::size_t yStride = xStride * std::size_t(m_descriptor.width);
        // One pass for all channels; OpenEXR converts every pixel type to float.
        Imf::FrameBuffer frameBuffer;
        for (std::size_t k = 0; k < toRead.size(); ++k) {
            frameBuffer.insert(toRead[k], Imf::Slice::Make(Imf::FLOAT, pixels() + 4 * k, window, xStride, yStride,
                                                           1, 1, 0.0));
        }
        file.setFrameBuffer(frameBuffer);
        file.readPixels(window.min.y, window.max.y);
    } catch (const Iex::BaseExc& e) {
        throw Exception(String(u"Failed to load EXR (") + String::fromUtf8(e.what()) + u").");
    }

    // The file's colours are premultiplied; the image keeps them straight.
    if (m_descriptor.format == PixelFormat::RGBA32F) {
        float* p = reinterpret_cast<float*>(pixels());
        const std::int64_t count = std::int64_t(m_descriptor.width) * m_descriptor.height;
        for (std::int64_t i = 0; i < count; ++i, p += 4) {
            if (p[3] > 1e-6f) {
                const float inverse = 1.f / p[3];
                p[0] *= inverse, p[1] *= inverse, p[2] *= inverse;
            }
        }
    }
    flipVertically();
}

} // namespace Velmix
