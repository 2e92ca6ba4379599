#include "base/image/ImageWriter.h"

#include "base/common/BadAllocation.h"
#include "base/common/Exception.h"
#include "base/common/Optional.h"
#include "base/image/BitmapIterator.h"
#include "base/image/WxImageHandlers.h"
#include "base/io/FileOutputStream.h"
#include "base/io/FileSystem.h"
#include "base/io/FilePath.h"
#include "base/io/SeekableBinaryOutputStream.h"
#include "base/system/Interruption.h"

#include <Iex.h>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfOutputFile.h>
#include <ImfThreading.h>

#include <wx/image.h>
#include <wx/log.h>
#include <wx/palette.h>
#include <wx/quantize.h>
#include <wx/stream.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

namespace Velmix {

namespace {

/// OpenEXR's view of our stream. OpenEXR writes the line offsets in its file object's destructor,
/// where an exception ends the program, so the adaptor never throws: it keeps the first failure,
/// ignores the writes after it, and the caller rethrows it once OpenEXR is done.
class SeekableBinaryOutputStreamAdaptor final : public Imf::OStream {
public:
    explicit SeekableBinaryOutputStreamAdaptor(Io::SeekableBinaryOutputStream& stream)
        : Imf::OStream(""), m_stream(stream), m_position(std::uint64_t(stream.tellp())) {}

    void write(const char c[], int n) override {
        guarded([&] { m_stream.write(c, n); });
        m_position += std::uint64_t(n > 0 ? n : 0);
    }
    std::uint64_t tellp() override { return m_position; }
    void seekp(std::uint64_t position) override {
        guarded([&] { m_stream.seekp(std::int64_t(position), Io::SeekOrigin::BEGINNING); });
        m_position = position;
    }

    /// Throws the first failure of the stream, if there was one.
    void rethrowFailure() const {
        if (m_failure) {
            throw *m_failure;
        }
    }

private:
    template <typename Call>
    void guarded(const Call& call) {
        if (m_failure) {
            return;
        }
        try {
            call();
        } catch (const Exception& e) {
            m_failure = e;
        }
    }

    Io::SeekableBinaryOutputStream& m_stream;
    Optional<Exception> m_failure;
    std::uint64_t m_position;
};

/// wxWidgets' view of our stream for its image handlers, some of which ignore failed writes:
/// the first failure is kept and the stream reports an error from then on.
class WxOutputStreamAdaptor final : public wxOutputStream {
public:
    explicit WxOutputStreamAdaptor(Io::SeekableBinaryOutputStream& stream) : m_stream(stream) {}

    bool IsSeekable() const override { return true; }
    const Optional<Exception>& failure() const { return m_failure; }

protected:
    size_t OnSysWrite(const void* buffer, size_t size) override {
        if (m_failure) {
            m_lasterror = wxSTREAM_WRITE_ERROR;
            return 0;
        }
        try {
            m_stream.write(buffer, std::int64_t(size));
            return size;
        } catch (const Exception& e) {
            m_failure = e;
            m_lasterror = wxSTREAM_WRITE_ERROR;
            return 0;
        }
    }
    wxFileOffset OnSysTell() const override {
        try {
            return wxFileOffset(m_stream.tellp());
        } catch (const Exception&) {
            return wxInvalidOffset;
        }
    }
    wxFileOffset OnSysSeek(wxFileOffset position, wxSeekMode mode) override {
        if (m_failure) {
            return wxInvalidOffset;
        }
        try {
            m_stream.seekp(std::int64_t(position), mode == wxFromStart     ? Io::SeekOrigin::BEGINNING
                                                   : mode == wxFromCurrent ? Io::SeekOrigin::CURRENT
                                                                           : Io::SeekOrigin::END);
            return wxFileOffset(m_stream.tellp());
        } catch (const Exception& e) {
            m_failure = e;
            m_lasterror = wxSTREAM_WRITE_ERROR;
            return wxInvalidOffset;
        }
    }

private:
    Io::SeekableBinaryOutputStream& m_stream;
    Optional<Exception> m_failure;
};

float signedGamma22(float c) { return c < 0.f ? -powf(-c, 2.2f) : powf(c, 2.2f); }

/// How many blocks of lines OpenEXR compresses at once for a picture of this height: one per
/// thread of its pool for a large picture, one per four blocks (of the 16 lines of a ZIP block)
/// for a small one, whose threads would otherwise spend the write faulting in their first memory
/// and queueing for the process's memory map rather than compressing. 0 without a pool (the
/// caller's thread does everything). The file is the same whatever the count.
int exrWriteThreads(int height) {
    const int pool = Imf::globalThreadCount();
    if (pool <= 0) {
        return 0;
    }
    const int blocks = (height + 15) / 16;
    return std::clamp(blocks / 4, 1, pool);
}

void saveOpenExr(Io::SeekableBinaryOutputStream& out, Abstract::BitmapIterator& pixels, bool linear, const Pixel& size,
                 const ExrAttributes& attributes) {
    using Alpha = Abstract::BitmapIterator::Alpha;
    const Alpha kind = pixels.alphaKind();
    const int channelCount = kind == Alpha::NONE ? 3 : 4;
    const int width = size.x;
    const int height = size.y;
    const std::size_t count = width > 0 && height > 0 ? std::size_t(width) * std::size_t(height) : 0;
    // Column after column, as frame buffers store their pixels: element (x, y) at x * height + y.
    std::vector<float> channels[4];
    for (int k = 0; k < channelCount; ++k) {
        channels[k].resize(count);
    }
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            float a = 0.f;
            Rgb c = pixels.getPixel(Pixel(x, y), a);
            float rgb[3] = {c.r(), c.g(), c.b()};
            for (float& v : rgb) {
                if (!linear) {
                    v = signedGamma22(v);
                }
                if (kind == Alpha::STRAIGHT && a > 1e-6f) {
                    v *= a;
                }
            }
            const std::size_t index = std::size_t(x) * height + y;
            channels[0][index] = rgb[0];
            channels[1][index] = rgb[1];
            channels[2][index] = rgb[2];
            if (channelCount == 4) {
                channels[3][index] = a;
            }
        }
    }

    SeekableBinaryOutputStreamAdaptor adaptor(out);
    try {
        Imf::Header header(width, height);
        insertExrAttributes(header, attributes);
        static const char* const NAMES[4] = {"R", "G", "B", "A"};
        Imf::FrameBuffer frameBuffer;
        for (int k = 0; k < channelCount; ++k) {
            header.channels().insert(NAMES[k], Imf::Channel(Imf::FLOAT));
            frameBuffer.insert(NAMES[k], Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(channels[k].data()),
                                                    std::size_t(height) * 4, 4, 1, 1, 0.0));
        }
        Imf::OutputFile output(adaptor, header, exrWriteThreads(height));
        output.setFrameBuffer(frameBuffer);
        output.writePixels(height);
    } catch (const Iex::BaseExc& e) {
        adaptor.rethrowFailure();
        throw Exception(String(u"The EXR image could not be written: ") + String::fromUtf8(e.what()));
    }
    // Failures in the file object's destructor (the line offsets) are kept by the adaptor.
    adaptor.rethrowFailure();
}

/// Limits to [0, 1] (not-a-number gives 0) and rounds to the nearest byte, ties to even.
std::uint8_t colourByte(float c) {
    c = c > 1.f ? 1.f : c;
    c = c >= 0.f ? c : 0.f;
    return std::uint8_t(std::nearbyint(c * 255.f));
}

/// Limits to [0, 1] and truncates.
std::uint8_t alphaByte(float a) {
    a = a > 1.f ? 1.f : a;
    a = a >= 0.f ? a : 0.f;
    return std::uint8_t(a * 255.f);
}

/// wxImage writes GIF only from a palette: the picture's own colours when there are at most 256,
/// otherwise a quantised palette. Returns false when no palette could be made.
bool prepareGif(wxImage& image) {
    const unsigned char* rgb = image.GetData();
    const std::size_t count = std::size_t(image.GetWidth()) * image.GetHeight();
    std::unordered_map<std::uint32_t, int> colours;
    for (std::size_t i = 0; i < count && colours.size() <= 256; ++i) {
        colours.emplace(std::uint32_t(rgb[i * 3]) << 16 | std::uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2], 0);
    }
    if (colours.size() <= 256) {
        std::vector<unsigned char> r, g, b;
        for (const auto& entry : colours) {
            r.push_back(std::uint8_t(entry.first >> 16));
            g.push_back(std::uint8_t(entry.first >> 8));
            b.push_back(std::uint8_t(entry.first));
        }
        image.SetPalette(wxPalette(int(r.size()), r.data(), g.data(), b.data()));
        return true;
    }
    wxImage quantised;
    wxPalette* palette = nullptr;
    if (!wxQuantize::Quantize(image, quantised, &palette, 256, nullptr, wxQUANTIZE_FILL_DESTINATION_IMAGE) ||
        !palette) {
        delete palette;
        return false;
    }
    quantised.SetPalette(*palette);
    delete palette;
    image = quantised;
    return true;
}

void saveEightBit(Io::SeekableBinaryOutputStream& out, Abstract::BitmapIterator& pixels, bool linear, const Pixel& size,
                  ImageFormat format) {
    const wxBitmapType type = Detail::wxBitmapTypeOf(format);
    if (type == wxBITMAP_TYPE_INVALID) {
        VELMIX_STOP();
    }
    const bool withAlpha = pixels.alphaKind() != Abstract::BitmapIterator::Alpha::NONE &&
                           (format == ImageFormat::PNG || format == ImageFormat::TGA || format == ImageFormat::TIFF);
    const int width = size.x;
    const int height = size.y;
    // wxImage takes the buffers over and frees them with free().
    const std::size_t count = std::size_t(width) * std::size_t(height);
    unsigned char* rgb = static_cast<unsigned char*>(std::malloc(count * 3));
    unsigned char* alpha = withAlpha ? static_cast<unsigned char*>(std::malloc(count)) : nullptr;
    if (!rgb || (withAlpha && !alpha)) {
        std::free(rgb);
        std::free(alpha);
        throw BadAllocation(rgb ? count : count * 3);
    }
    wxImage image;
    image.Create(width, height, rgb, false);
    if (alpha) {
        image.SetAlpha(alpha, false);
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float a = 0.f;
            const Rgb c = pixels.getPixel(Pixel(x, y), a);
            float v[3] = {c.r(), c.g(), c.b()};
            unsigned char* p = rgb + (std::size_t(y) * width + x) * 3;
            for (int k = 0; k < 3; ++k) {
                p[k] = colourByte(linear ? powf(v[k], 0.45454544f) : v[k]);
            }
            if (alpha) {
                alpha[std::size_t(y) * width + x] = alphaByte(a);
            }
        }
    }
    Detail::ensureWxImageHandlers();
    const Detail::QuietWxLog quiet;
    image.SetOption(wxIMAGE_OPTION_QUALITY, 95);
    if (type == wxBITMAP_TYPE_GIF && !prepareGif(image)) {
        throw Exception(u"No palette could be made for the GIF image");
    }
    WxOutputStreamAdaptor adaptor(out);
    const bool saved = image.SaveFile(adaptor, type);
    // Some handlers report success after failed writes: the stream's own record decides.
    if (adaptor.failure()) {
        throw adaptor.failure().get();
    }
    if (!saved) {
        throw Exception(u"The image could not be encoded");
    }
}

} // namespace

void saveImage(Io::SeekableBinaryOutputStream& out, Abstract::BitmapIterator& pixels, bool linear, ImageFormat format,
               const ExrAttributes& attributes) {
    const Pixel size = pixels.getSize();
    if (size.x <= 0 || size.y <= 0) {
        throw Exception(u"The picture to write is empty");
    }
    if (format == ImageFormat::EXR) {
        saveOpenExr(out, pixels, linear, size, attributes);
    } else {
        saveEightBit(out, pixels, linear, size, format);
    }
}

void saveImage(const FilePath& path, Abstract::BitmapIterator& pixels, bool linear, ImageFormat format,
               const ExrAttributes& attributes) {
    const Pixel size = pixels.getSize();
    if (format == ImageFormat::FROM_FILE_NAME) {
        format = imageFormatFromFileName(path);
    }
    if (format != ImageFormat::EXR && Detail::wxBitmapTypeOf(format) == wxBITMAP_TYPE_INVALID) {
        VELMIX_STOP();
    }
    if (size.x <= 0 || size.y <= 0) {
        throw Exception::fileAccess(path);
    }
    Io::FileOutputStream file(path, Io::FileOutputStream::SHARE_READ);
    saveImage(file, pixels, linear, format, attributes);
    // What the C library still buffers, and the close itself, can fail too (a full disk).
    file.flush();
    file.close();
}

void saveImageReplacing(const FilePath& path, Abstract::BitmapIterator& pixels, bool linear,
                        const ExrAttributes& attributes) {
    // The final name decides the format, and names the file in the error of an unknown one.
    const ImageFormat format = imageFormatFromFileName(path);
    const FilePath folder(path.parentDirectory());
    const FilePath partial = folder / FilePath(u"." + path.fileName() + u".partial-" + toString(int(getpid())) +
                                               u"." + path.extension());
    // Removed also when the program ends at a signal meanwhile.
    const Interruption::TemporaryFile temporary(partial);
    try {
        saveImage(partial, pixels, linear, format, attributes);
    } catch (const Exception& e) {
        Io::removeFile(partial);
        // The temporary name means nothing to the user: the message names the output, with the
        // system's reason kept.
        const String partialAccess = Exception::fileAccess(partial).getMessage();
        if (e.getMessage().startsWith(partialAccess)) {
            throw Exception(Exception::fileAccess(path).getMessage() + e.getMessage().substr(partialAccess.length()));
        }
        throw;
    } catch (...) {
        Io::removeFile(partial);
        throw;
    }
    if (!Io::moveFile(partial, path, Io::REPLACE_EXISTING)) {
        const int error = errno;
        Io::removeFile(partial);
        throw Exception::fileAccess(path, error);
    }
}

void checkImageOutput(const FilePath& path) {
    const ImageFormat format = imageFormatFromFileName(path);
    if (format != ImageFormat::EXR && Detail::wxBitmapTypeOf(format) == wxBITMAP_TYPE_INVALID) {
        throw Exception(u"Radiance HDR images cannot be written: \"" + path.genericStr() +
                        u"\" (name the output .exr for a linear image)");
    }
    struct stat info {};
    if (::stat(path.nativeUtf8().c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        throw Exception::fileAccess(path, EISDIR);
    }
    // The folder must take a new file (writers that replace a file write a temporary one beside
    // it first): make one and remove it.
    const FilePath folder(path.parentDirectory());
    const std::string probe = (folder.isEmpty() ? std::string(".") : folder.nativeUtf8()) + "/.velmix-probe-" +
                              std::to_string(getpid());
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw Exception::fileAccess(path, errno);
    }
    ::close(fd);
    ::unlink(probe.c_str());
}

} // namespace Velmix
