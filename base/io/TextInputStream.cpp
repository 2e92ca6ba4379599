#include "base/io/TextInputStream.h"

#include "base/common/Exception.h"
#include "base/io/FileInputStream.h"
#include "base/io/StreamReaders.h"

#include <locale>
#include <sstream>
#include <string>

namespace Velmix::Io {

namespace {

constexpr Flags<ReadCharFlag> LINE_FLAGS = ReadCharFlag::CRLF_AS_LF;
constexpr Flags<ReadCharFlag> LINE_FLAGS_BE = ReadCharFlag::CRLF_AS_LF | ReadCharFlag::SWAP_BYTES;

/// Parses the leading number of a token with the classic "C" rules; false when nothing parses.
template <typename T> bool parseNumber(const String& token, T& value) {
    std::string narrow;
    narrow.reserve(std::size_t(token.length()));
    for (char16_t c : token) {
        // Units outside ASCII are never part of a number.
        narrow += c < 0x80 ? char(c) : '?';
    }
    std::istringstream in(narrow);
    in.imbue(std::locale::classic());
    T parsed{};
    in >> parsed;
    if (in.fail() || in.bad()) {
        return false;
    }
    value = parsed;
    return true;
}

} // namespace

TextInputStream::TextInputStream(AutoPtr<BinaryInputStream> stream, TextEncoding encoding)
    : m_stream(std::move(stream)), m_encoding(encoding) {
    checkStream();
    if (m_encoding == TextEncoding::DETECT) {
        detectEncoding();
    }
}

TextInputStream::TextInputStream(const FilePath& path, unsigned flags)
    : TextInputStream(AutoPtr<BinaryInputStream>(new FileInputStream(path, flags)), TextEncoding::DETECT) {}

void TextInputStream::checkStream() const {
    if (!m_stream) {
        throw Exception(u"Using unitialized TextInputStream");
    }
}

void TextInputStream::detectEncoding() {
    unsigned char mark[3] = {};
    std::int64_t count = m_stream->read(mark, 2);
    if (count == 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
        m_encoding = TextEncoding::UTF16_LE;
        return;
    }
    if (count == 2 && mark[0] == 0xFE && mark[1] == 0xFF) {
        m_encoding = TextEncoding::UTF16_BE;
        return;
    }
    m_stream->putBack(mark, count);
    count = m_stream->read(mark, 3);
    if (count == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) {
        m_encoding = TextEncoding::UTF8;
        return;
    }
    m_stream->putBack(mark, count);
    m_encoding = TextEncoding::ASCII;
}

TextEncoding TextInputStream::encoding() const {
    checkStream();
    return m_encoding;
}

Optional<String> TextInputStream::readLine() {
    checkStream();
    switch (m_encoding) {
    case TextEncoding::ASCII:
        return readLineAscii(*m_stream, '\n', LINE_FLAGS);
    case TextEncoding::UTF8:
        return readLineUtf8(*m_stream, '\n', LINE_FLAGS);
    case TextEncoding::UTF16_LE:
        return readLineUtf16(*m_stream, u'\n', LINE_FLAGS);
    case TextEncoding::UTF16_BE:
        return readLineUtf16(*m_stream, u'\n', LINE_FLAGS_BE);
    default:
        VELMIX_STOP();
    }
}

String TextInputStream::readAll() {
    checkStream();
    switch (m_encoding) {
    case TextEncoding::ASCII:
    case TextEncoding::UTF8: {
        std::string bytes;
        while (Optional<char> c = readChar<char>(*m_stream, LINE_FLAGS)) {
            bytes += *c;
        }
        return m_encoding == TextEncoding::ASCII ? Detail::asciiToString(bytes.data(), bytes.size())
                                                 : String::fromUtf8(bytes);
    }
    case TextEncoding::UTF16_LE:
    case TextEncoding::UTF16_BE: {
        const Flags<ReadCharFlag> flags = m_encoding == TextEncoding::UTF16_LE ? LINE_FLAGS : LINE_FLAGS_BE;
        std::u16string units;
        while (Optional<char16_t> c = readChar<char16_t>(*m_stream, flags)) {
            units += *c;
        }
        return Detail::utf16ToString(units.data(), units.size());
    }
    default:
        VELMIX_STOP();
    }
}

Optional<String> TextInputStream::readToken() {
    checkStream();
    switch (m_encoding) {
    case TextEncoding::ASCII:
        return readSpanAscii(*m_stream);
    case TextEncoding::UTF8:
        return readSpanUtf8(*m_stream);
    case TextEncoding::UTF16_LE:
        return readSpanUtf16(*m_stream);
    case TextEncoding::UTF16_BE:
        return readSpanUtf16(*m_stream, ReadCharFlag::SWAP_BYTES);
    default:
        VELMIX_STOP();
    }
}

TextInputStream& TextInputStream::operator>>(int& value) {
    const Optional<String> token = readToken();
    if (!token || !parseNumber(*token, value)) {
        throw Exception(u"Failed to read int from the TextInputStream.");
    }
    return *this;
}

TextInputStream& TextInputStream::operator>>(float& value) {
    const Optional<String> token = readToken();
    if (!token || !parseNumber(*token, value)) {
        throw Exception(u"Failed to read float from the TextInputStream.");
    }
    return *this;
}

} // namespace Velmix::Io
