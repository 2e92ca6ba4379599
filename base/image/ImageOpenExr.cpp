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

} // namespace

void Image::loadOpenExr(Io::SeekableBinaryInputStream& stream) {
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
