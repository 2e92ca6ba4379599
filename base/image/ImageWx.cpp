// BMP, PNG and JPEG reader through wxImage, fed by a wxInputStream over the stream.
// Needs no display: wxImage's handlers work without a GUI.

#include "base/common/Exception.h"
#include "base/image/Image.h"
#include "base/image/ImageWxHeaders.h"
#include "base/image/WxImageHandlers.h"
#include "base/io/SeekableBinaryInputStream.h"

#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/stream.h>

#include <cstring>

namespace Velmix {

namespace {

// Implements the stream's system-level hooks, so wxInputStream's own put-back (Peek, Ungetch)
// keeps working on top. No exception leaves it: image libraries call it from C code.
class SeekableBinaryInputStreamAdaptor final : public wxInputStream {
public:
    // Keeps only a reference, so the stream has to outlive the adaptor; loadWxImage builds the
    // adaptor on its own stack for one decode.
    explicit SeekableBinaryInputStreamAdaptor(Io::SeekableBinaryInputStream& stream) : m_stream(stream) {}

    // Measures by seeking to the end and back. Being const doesn't prevent that, since m_stream is
    // a reference to an object that isn't const.
    wxFileOffset GetLength() const override {
        try {
            const std::int64_t position = m_stream.tellg();
            m_stream.seekg(0, Io::SeekOrigin::END);
            const std::int64_t size = m_stream.tellg();
            // The decoder may be halfway through the data, so its read position is put back before
            // the size is returned.
            m_stream.seekg(position, Io::SeekOrigin::BEGINNING);
            return wxFileOffset(size);
        } catch (const Exception&) {
            return wxInvalidOffset;
        }
    }

    bool IsSeekable() const override { return true; }

protected:
    size_t OnSysRead(void* buffer, size_t size) override {
        try {
            const std::int64_t got = m_stream.read(buffer, std::int64_t(size));
            // A read that reaches the end can still have delivered bytes, so the end is flagged
            // and the count is returned as well.
            if (m_stream.eof()) {
                m_lasterror = wxSTREAM_EOF;
            }
            return size_t(got);
        } catch (const Exception&) {
            m_lasterror = wxSTREAM_READ_ERROR;
            return 0;
        }
    }

    wxFileOffset OnSysSeek(wxFileOffset position, wxSeekMode mode) override {
        Io::SeekOrigin origin;
        switch (mode) {
        case wxFromStart:
            origin = Io::SeekOrigin::BEGINNING;
            break;
        case wxFromCurrent:
            origin = Io::SeekOrigin::CURRENT;
            break;
        case wxFromEnd:
            origin = Io::SeekOrigin::END;
            break;
        default:
            return wxInvalidOffset;
        }
        try {
            m_stream.seekg(std::int64_t(position), origin);
            // Clears an end-of-file or error state left by an earlier read, so that a decoder can
            // go back and read on.
            m_lasterror = wxSTREAM_NO_ERROR;
            return wxFileOffset(m_stream.tellg());
        } catch (const Exception&) {
            m_lasterror = wxSTREAM_READ_ERROR;
            return wxInvalidOffset;
        }
    }

    wxFileOffset OnSysTell() const override {
        try {
            return wxFileOffset(m_stream.tellg());
        } catch (const Exception&) {
            return wxInvalidOffset;
        }
    }

private:
    Io::SeekableBinaryInputStream& m_stream;
};

/// Why the decoder refused the data: the file does not start as one of the format's files do, or
/// it does and its data is damaged or cut short.
String undecodableReason(Io::SeekableBinaryInputStream& stream, std::int64_t start, ImageFormat format) {
    // Reads the signature again from start and compares it. The stream is left wherever that read
    // ends, which suits loadWxImage because it throws straight afterwards.
    struct Signature {
        ImageFormat format;
        const char* name;
        const char* bytes;
        int length;
    };
    // The lengths are stated because these are raw bytes compared with memcmp, not text.
    static const Signature SIGNATURES[] = {
        {ImageFormat::PNG, "PNG", "\x89PNG\r\n\x1a\n", 8},
        {ImageFormat::JPEG, "JPEG", "\xff\xd8\xff", 3},
        {ImageFormat::BMP, "BMP", "BM", 2},
    };
    for (const Signature& signature : SIGNATURES) {
        if (signature.format != format) {
            continue;
        }
        // Eight bytes hold the longest signature in the table, PNG's.
        char head[8] = {};
        std::int64_t got = 0;
        try {
            stream.seekg(start, Io::SeekOrigin::BEGINNING);
            got = stream.read(head, signature.length);
        } catch (const Exception&) {
        }
        const String name = String::fromUtf8(signature.name);
        // got stays 0 if seeking or reading throws, so that counts as a wrong file type. So does a
        // short file: 5 bytes loaded as PNG give 5 < 8.
        if (got < signature.length || std::memcmp(head, signature.bytes, std::size_t(signature.length)) != 0) {
            return u"it is not a " + name + u" file";
        }
        return u"its " + name + u" data is damaged or cut short";
    }
    return String(u"its data cannot be decoded");
}

} // namespace

void Image::loadWxImage(Io::SeekableBinaryInputStream& stream, ImageFormat format) {
    // Image::load reads TGA and TIFF itself; the other formats wxImage knows come here.
    const wxBitmapType type = Detail::wxBitmapTypeOf(format);
    if (type == wxBITMAP_TYPE_INVALID) {
        VELMIX_STOP();
    }
    Detail::ensureWxImageHandlers();
    const Detail::QuietWxLog quiet;
    // Remembered because the message for a failed decode needs the signature again, after the
    // decoder has moved the stream.
    std::int64_t start = 0;
    try {
        start = stream.tellg();
    } catch (const Exception&) {
    }
    // The header's size is checked before the decoder reserves the picture.
    const Optional<Detail::ImageHeaderClaim> claim = Detail::readImageHeaderClaim(stream, format);
    // Without a claim nothing is refused here, and the decoder gives the verdict.
    if (claim) {
        // A PNG claim can be cut short without a valid size chunk; its width and height were then
        // never read.
        if (claim->sized) {
            checkSize(claim->width, claim->height);
        }
        if (claim->cutShort) {
            throw Exception(u"Failed to load image: " + undecodableReason(stream, start, format));
        }
    }
    wxImage source;
    // Palette entries the file leaves out are added as zeros in a memory copy. An 8-bit BMP
    // stating 16 colours lacks 256 - 16 = 240 entries, so 960 bytes are inserted.
    if (claim && claim->missingPaletteEntries > 0) {
        const std::string completed = Detail::completeBmpPalette(stream, *claim);
        // The memory stream reads from completed without copying it, so the string is declared
        // first and outlives it.
        wxMemoryInputStream memory(completed.data(), completed.size());
        source.LoadFile(memory, type, -1);
    } else {
        SeekableBinaryInputStreamAdaptor adaptor(stream);
        source.LoadFile(adaptor, type, -1);
    }
    if (!source.IsOk()) {
        throw Exception(u"Failed to load image: " + undecodableReason(stream, start, format));
    }
    storeEightBit(source.GetWidth(), source.GetHeight(), source.GetData(),
                  source.HasAlpha() ? source.GetAlpha() : nullptr);
}

// Takes three bytes per pixel in rgb and, unless alpha is null, one byte per pixel in a separate
// plane.
void Image::storeEightBit(int w, int h, const unsigned char* rgb, const unsigned char* alpha) {
    m_descriptor.gamma = 2.2f;
    const std::int64_t count = std::int64_t(w) * h;
    // A picture with alpha is never stored as grey, since GREY8 would lose the alpha.
    bool grey = !alpha;
    // Stops at the first pixel whose three channels differ.
    for (std::int64_t i = 0; grey && i < count; ++i) {
        grey = rgb[i * 3] == rgb[i * 3 + 1] && rgb[i * 3 + 2] == rgb[i * 3 + 1];
    }
    allocate(w, h, grey ? PixelFormat::GREY8 : alpha ? PixelFormat::RGBA8 : PixelFormat::RGB8);
    const int bytes = m_descriptor.pixelFormatNumberOfBytes();
    std::uint8_t* out = pixels();
    for (int i = 0; i < h; ++i) {
        // Rows are stored bottom up. With h = 3 and w = 4, output row 0 starts at source pixel 8,
        // the last row.
        const std::int64_t sourceRow = std::int64_t(h - 1 - i) * w;
        std::uint8_t* row = out + std::int64_t(i) * w * bytes;
        for (int x = 0; x < w; ++x) {
            const unsigned char* s = rgb + (sourceRow + x) * 3;
            std::uint8_t* p = row + std::int64_t(x) * bytes;
            if (grey) {
                p[0] = s[0];
            } else {
                p[0] = s[0], p[1] = s[1], p[2] = s[2];
                if (alpha) {
                    p[3] = alpha[sourceRow + x];
                }
            }
        }
    }
}

} // namespace Velmix
