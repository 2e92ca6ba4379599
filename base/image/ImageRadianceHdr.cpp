// Radiance HDR reader: text header, resolution line with axis orientation, and scanlines in the
// three encodings (flat, flat with old-style repeat records, per-component run-length).
// Pixels stay RGBE in memory.

#include "base/common/Exception.h"
#include "base/image/Image.h"
#include "base/image/StreamByteReader.h"
#include "base/io/StreamReaders.h"
#include "base/io/SeekableBinaryInputStream.h"

#include <charconv>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace Velmix {

namespace {

using PixelRgbe = Image::PixelRgbe;

[[noreturn]] void throwCorrupted() { throw Exception(u"Not a Radiance HDR file. Corrupted data."); }

/// A leading decimal number of the text (after blanks, with an optional sign); 0 when there is none.
float leadingNumber(const String& text) {
    const std::string narrow = text.toUtf8();
    const char* begin = narrow.c_str();
    while (*begin == ' ' || (*begin >= '\t' && *begin <= '\r')) {
        ++begin;
    }
    if (*begin == '+') {
        ++begin;
    }
    double value = 0.0;
    if (std::from_chars(begin, narrow.c_str() + narrow.size(), value).ec != std::errc()) {
        return 0.f;
    }
    return float(value);
}

/// New run-length scanline, after its two leading bytes 2, 2.
void readRleScanline(Detail::StreamByteReader& in, int length, PixelRgbe* pixels) {
    const int hi = in.next();
    const int lo = in.next();
    if (hi * 256 + lo != length) {
        throwCorrupted();
    }
    for (int component = 0; component < 4; ++component) {
        std::uint8_t* base = &pixels[0].r + component;
        int i = 0;
        while (i != length) {
            const int code = in.next();
            if (code > 128) {
                const int n = code - 128;
                if (i + n > length) {
                    throwCorrupted();
                }
                const std::uint8_t value = in.next();
                for (int k = i; k < i + n; ++k) {
                    base[k * 4] = value;
                }
                i += n;
            } else {
                if (i + code > length) {
                    throwCorrupted();
                }
                for (int k = i; k < i + code; ++k) {
                    base[k * 4] = in.next();
                }
                i += code;
            }
        }
    }
}

/// Flat scanline; a pixel 1, 1, 1, n repeats the previous one n << s times, s growing by 8 with
/// each consecutive repeat record.
void readFlatScanline(Detail::StreamByteReader& in, int length, PixelRgbe* pixels) {
    int i = 0;
    unsigned shift = 0;
    while (i < length) {
        PixelRgbe p;
        p.r = in.next();
        p.g = in.next();
        p.b = in.next();
        p.e = in.next();
        if (p.r == 1 && p.g == 1 && p.b == 1) {
            if (i == 0) {
                throwCorrupted();
            }
            // From the fifth record in a row on, any count but 0 is beyond every scanline.
            const std::int64_t n = shift < 32 ? std::int64_t(std::uint32_t(p.e) << shift) : (p.e ? INT64_MAX / 2 : 0);
            if (i + n > length) {
                throwCorrupted();
            }
            for (std::int64_t k = i; k < i + n; ++k) {
                pixels[k] = pixels[i - 1];
            }
            i += int(n);
            shift += 8;
        } else {
            pixels[i++] = p;
            shift = 0;
        }
    }
}

} // namespace

void Image::loadRadianceHdr(Io::SeekableBinaryInputStream& stream) {
    auto readLine = [&stream]() { return Io::readLineUtf8(stream, '\n'); };

    // 1. Header.
    const Optional<String> first = readLine();
    if (!first || *first != String(u"#?RADIANCE")) {
        throw Exception(u"'#?RADIANCE' missing in the header");
    }
    float exposure = 1.f;
    while (!stream.eof()) {
        Optional<String> line = readLine();
        if (!line) {
            throw Exception(u"Not a Radiance HDR file. Eof reached while parsing the header.");
        }
        if (line->isEmpty()) {
            break;
        }
        const int equals = line->find(u'=');
        if (equals == String::nPos) {
            continue;
        }
        String key = line->substr(0, equals);
        String value = line->substr(equals + 1);
        key.trim();
        value.trim();
        if (key == String(u"FORMAT")) {
            if (value != String(u"32-bit_rle_rgbe")) {
                throw Exception(String(u"Unsupported Radiance HDR file format: ") + value);
            }
        } else if (key == String(u"GAMMA")) {
            m_descriptor.gamma = leadingNumber(value);
        } else if (key == String(u"EXPOSURE")) {
            exposure *= leadingNumber(value);
        }
    }

    // 2. Resolution and orientation.
    const Optional<String> resolution = readLine();
    if (!resolution || resolution->isEmpty()) {
        throw Exception(u"Not a Radiance HDR file. Invalid header.");
    }
    static const std::regex PATTERN("([+,-])([X,Y]) ([1-9][0-9]*) ([+,-])([X,Y]) ([1-9][0-9]*)",
                                    std::regex::ECMAScript);
    const std::string text = resolution->toUtf8();
    std::smatch match;
    if (!std::regex_match(text, match, PATTERN)) {
        throw Exception(u"Not a Radiance HDR file. Invalid header line that specifies the image resolution.");
    }
    // The digits may exceed every integer type; clamp so the size check below refuses them.
    auto size = [](const std::string& digits) {
        return digits.size() > 12 ? std::int64_t(1) << 40 : std::int64_t(std::stoll(digits));
    };
    const std::int64_t firstSize = size(match[3].str());
    const std::int64_t secondSize = size(match[6].str());
    const bool rowsAreScanlines = match[2].str() != "X";
    bool yDownwards;
    bool xLeftwards;
    std::int64_t width;
    std::int64_t height;
    if (rowsAreScanlines) {
        height = firstSize, width = secondSize;
        yDownwards = match[1].str() == "-";
        xLeftwards = match[4].str() == "-";
    } else {
        width = firstSize, height = secondSize;
        xLeftwards = match[1].str() == "-";
        yDownwards = match[4].str() == "-";
    }
    const std::int64_t scanlines = rowsAreScanlines ? height : width;

    // Every scanline holds at least four bytes: a file too short for its scanline count is refused
    // before the pixels are allocated, with the message its reading would end in.
    const std::int64_t position = stream.tellg();
    stream.seekg(0, Io::SeekOrigin::END);
    const std::int64_t remaining = stream.tellg() - position;
    stream.seekg(position, Io::SeekOrigin::BEGINNING);
    checkSize(width, height);
    if (remaining / 4 < scanlines) {
        throw Exception(u"Could not load object from the stream.");
    }
    allocate(width, height, PixelFormat::RGBE);

    // 3. Scanlines, placed as they come (6).
    const int w = m_descriptor.width;
    const int h = m_descriptor.height;
    const int length = rowsAreScanlines ? w : h;
    std::vector<PixelRgbe> line(static_cast<std::size_t>(length));
    PixelRgbe* out = reinterpret_cast<PixelRgbe*>(pixels());
    Detail::StreamByteReader in(stream);
    for (std::int64_t s = 0; s < scanlines; ++s) {
        const std::uint8_t* head = in.peek(2);
        if (head[0] == 2 && head[1] == 2) {
            in.skip(2);
            readRleScanline(in, length, line.data());
        } else {
            readFlatScanline(in, length, line.data());
        }
        for (int i = 0; i < length; ++i) {
            int x = rowsAreScanlines ? i : int(s);
            int y = rowsAreScanlines ? int(s) : i;
            if (yDownwards) {
                y = h - 1 - y;
            }
            if (xLeftwards) {
                x = w - 1 - x;
            }
            out[std::int64_t(y) * w + x] = line[std::size_t(i)];
        }
    }

    // 7. Exposure.
    if (exposure > 0.f && exposure != 1.f) {
        const float scale = 1.f / exposure;
        const std::int64_t count = std::int64_t(w) * h;
        for (std::int64_t i = 0; i < count; ++i) {
            const PixelRgb<float> c = out[i].toRgb();
            out[i] = PixelRgbe::fromRgb(c.r * scale, c.g * scale, c.b * scale);
        }
    }
}

} // namespace Velmix
